// Uploads of saved teach files that are never lost: a file is remembered as
// pending in the working directory (a small file written whole, so it
// survives a restart) before its upload starts and until the controller has
// it; a failed upload is told to the caller and sent again later. At start a
// file that differs from the copy the controller last confirmed is pending
// whatever the list says, so a damaged list loses nothing. A pending
// file is not sent over a controller copy that changed since the pendant last
// had it without asking. Before every upload the file being replaced and the
// new one are kept as versions.
#pragma once

#include "teach/teach_versions.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class TeachFileLink;

class TeachUploads {
public:
    struct Hooks {
        std::function<std::string()> now; // pendant clock text
        std::function<std::string()> who; // login level and name
    };
    // Files it keeps in `workDir`: the pending list, the folder of the copies
    // the controller is known to hold, the versions folder.
    static constexpr const char *kPendingFile = "pending_uploads.json";
    static constexpr const char *kSentFolder = "teach_sent";
    static constexpr const char *kVersionsFolder = "versions";
    // A pending list larger than this is damaged, not read.
    static constexpr qint64 kPendingFileLimit = 64 * 1024;

    TeachUploads(TeachFileLink &link, QString workDir, Hooks hooks);

    // The download of `name` into the working directory has landed: it is
    // what the controller holds now.
    void downloaded(const QString &name);

    // Sends the saved local file `name` (in the working directory). Returns ""
    // when it arrived, else why not; the file is then pending.
    QString send(const QString &name, const std::string &note = "saved");

    enum class Outcome {
        Sent,           // the pendant's copy is on the controller now
        ControllerKept, // the controller's newer copy was chosen; it is the local file now
        Failed,         // still pending
    };
    struct Retried {
        QString name;
        Outcome outcome;
        QString error;
    };
    // Sends every pending file again. When the controller's copy changed
    // since the pendant last had it, `overwrite(name)` decides: true sends the
    // pendant's copy, false takes the controller's; both are kept as versions.
    std::vector<Retried> retryPending(const std::function<bool(const QString &name)> &overwrite);

    // Makes kept version `v` the local file `name` again and sends it; itself
    // kept as a version, so it can be undone. Returns "" when it reached the
    // controller, else why not (the file is then pending, or, when the local
    // file could not be written, unchanged).
    QString restore(const QString &name, const TeachVersions::Version &v);

    // What the operator must be told once about the start: files found not
    // confirmed that the pending list did not name (empty when none); empty
    // after the first call.
    QString takeNotice();

    bool isPending(const QString &name) const { return pending_.contains(name); }
    const QStringList &pending() const { return pending_; }
    TeachVersions &versions() { return versions_; }
    Hooks &hooks() { return hooks_; }

private:
    QString local(const QString &name) const;
    QString sentCopy(const QString &name) const;
    void setPending(const QString &name, bool pending);
    // False when the list exists but cannot be read.
    bool loadPending();
    QStringList unconfirmed() const;
    void recoverPending();
    void savePending() const;
    void remember(const QString &name, const std::string &content);
    void keepVersion(const QString &name, const std::string &content, const std::string &note);

    TeachFileLink &link_;
    QString workDir_;
    Hooks hooks_;
    TeachVersions versions_;
    QStringList pending_;
    QString notice_;
};
