/*
 * Decides from the first bytes of a library file whether a given machine can load it. mismatch()
 * drives the rest: it takes the word size and processor from the file, turns the `uname -m` name
 * into the same pair, and compares them. Both sides use ELF's own machine numbers, so plain
 * equality is enough. No state is kept between calls.
 */
#include "update/library_machine.h"

#include <QFile>
#include <elf.h>

namespace library_machine {

std::optional<Kind> ofFile(const QString &path, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    // e_machine sits at the same offset in both classes' headers.
    const QByteArray h = f.read(20);
    // Bytes up to index 19 are read below, so a shorter file is turned away here, even if it
    // starts with the ELF mark.
    if (h.size() < 20 || !h.startsWith(ELFMAG)) {
        *error = QStringLiteral("%1 is not an ELF file").arg(path);
        return std::nullopt;
    }
    const auto byte = [&](int i) { return static_cast<unsigned char>(h[i]); };
    Kind k;
    k.bits = byte(EI_CLASS) == ELFCLASS64 ? 64 : byte(EI_CLASS) == ELFCLASS32 ? 32 : 0;
    // The two bytes are joined in the file's own order, not the host's: 0x3E 0x00 in a
    // little-endian file gives 62, EM_X86_64. An unknown order leaves machine at 0, which is
    // refused below.
    if (byte(EI_DATA) == ELFDATA2LSB)
        k.machine = byte(18) | byte(19) << 8;
    else if (byte(EI_DATA) == ELFDATA2MSB)
        k.machine = byte(18) << 8 | byte(19);
    if (k.bits == 0 || k.machine == 0) {
        *error = QStringLiteral("%1 has an ELF header of no known class or byte order").arg(path);
        return std::nullopt;
    }
    return k;
}

std::optional<Kind> ofMachine(const QString &unameM) {
    const QString m = unameM.trimmed();
    if (m == "x86_64" || m == "amd64") return Kind{64, EM_X86_64};
    if (m == "i386" || m == "i486" || m == "i586" || m == "i686") return Kind{32, EM_386};
    // Must stay ahead of the "arm" prefix test, which would otherwise take "arm64" for a 32-bit
    // machine.
    if (m == "aarch64" || m == "arm64") return Kind{64, EM_AARCH64};
    // armv6l, armv7l, and armv8l (a 32-bit system on a 64-bit processor).
    if (m.startsWith("arm")) return Kind{32, EM_ARM};
    if (m == "riscv64") return Kind{64, EM_RISCV};
    if (m == "ppc64le") return Kind{64, EM_PPC64};
    if (m == "s390x") return Kind{64, EM_S390};
    return std::nullopt;
}

QString describe(const Kind &kind) {
    QString name;
    switch (kind.machine) {
    case EM_X86_64: name = "x86-64"; break;
    case EM_386: name = "x86"; break;
    case EM_AARCH64: name = "AArch64"; break;
    case EM_ARM: name = "ARM"; break;
    case EM_RISCV: name = "RISC-V"; break;
    case EM_PPC64: name = "PowerPC64"; break;
    case EM_S390: name = "S/390"; break;
    default: name = QStringLiteral("machine %1").arg(kind.machine);
    }
    return QStringLiteral("%1-bit %2").arg(kind.bits).arg(name);
}

QString mismatch(const QString &path, const QString &unameM) {
    QString error;
    const std::optional<Kind> lib = ofFile(path, &error);
    if (!lib) return error;
    const std::optional<Kind> machine = ofMachine(unameM);
    if (!machine)
        return QStringLiteral("the controller's processor \"%1\" is not known").arg(unameM.trimmed());
    // Word size and processor must both agree. A 64-bit AArch64 library against "armv7l", which
    // maps to 32-bit ARM, falls through to the message below.
    if (*lib == *machine) return {};
    return QStringLiteral("%1 is for %2, the controller (%3) needs %4")
        .arg(path, describe(*lib), unameM.trimmed(), describe(*machine));
}

} // namespace library_machine
