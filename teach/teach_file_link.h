// What the teaching page needs from the controller for teach files. The
// secure-shell/FTP link (Teaching_data) is the one implementation; pages see
// only this, so they never reach a socket.
#pragma once

#include "platform/pyjson.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The message for teach file `name` refused for being larger than `limit` bytes.
inline QString teachFileTooLarge(const QString &name, std::uint64_t limit) {
    return QStringLiteral(
               "The teach file %1 is larger than %2 bytes, the most the pendant reads: it is not loaded.")
        .arg(name)
        .arg(limit);
}

class TeachFileLink {
public:
    virtual ~TeachFileLink() = default;

    // The preprocessor's result code for program `name` (its file name without
    // ".py"); throws when no code can be read.
    virtual int pre_processor(const QString &name) = 0;
    // Downloads `name` into the working directory and returns it parsed;
    // throws when the transfer or the parse fails.
    virtual pyjson::Value Json_Store(const QString &name) = 0;
    // Uploads the local file `name`; a failure is printed on the console only.
    virtual void Json_Update(const QString &name) = 0;
    // Uploads the local file `name`; throws std::runtime_error saying why
    // when it did not arrive.
    virtual void upload(const QString &name) = 0;
    // Downloads the controller's file `name` into `localPath` (replaced whole
    // only when all of it arrived) without touching the working directory's
    // copy; throws std::runtime_error.
    virtual void fetch(const QString &name, const QString &localPath) = 0;
    virtual void TeachMode_on() = 0;
    virtual void TeachMode_off() = 0;
    // The lines "ls" prints in the user's home folder, read on a session of
    // its own that is closed again; throws when it cannot be opened.
    virtual QStringList listHome() = 0;
    // The largest teach file, in bytes, the pendant reads; 0 for no limit.
    // Larger files are refused before they are read, not read and then shown.
    virtual std::uint64_t fileLimit() const { return 0; }
};
