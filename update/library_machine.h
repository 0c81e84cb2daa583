// Whether a shared library can be loaded on a machine: its ELF class (32 or
// 64 bits) and processor against the processor `uname -m` names there.
#pragma once

#include <QString>
#include <optional>

namespace library_machine {

struct Kind {
    int bits = 0;    // 32 or 64
    int machine = 0; // ELF e_machine
    bool operator==(const Kind &o) const { return bits == o.bits && machine == o.machine; }
};

// The kind of the ELF file at `path`; nothing (and `error` set) when it
// cannot be read or is no ELF file.
std::optional<Kind> ofFile(const QString &path, QString *error);
// The kind a program of machine `unameM` ("x86_64", "armv7l", ...) loads;
// nothing for a processor this list does not know.
std::optional<Kind> ofMachine(const QString &unameM);
// "64-bit x86-64", "32-bit ARM", ...
QString describe(const Kind &kind);
// Empty when the library at `path` suits machine `unameM`, else why not.
QString mismatch(const QString &path, const QString &unameM);

} // namespace library_machine
