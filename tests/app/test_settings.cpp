// Where the pendant's settings come from, and the template the package
// installs for the integrator.
#include "model/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The template parses, shows the program's own defaults, and leaves every
// secret and login ID for the integrator to fill in (no shipped password).
TEST(Settings, InstalledTemplateHoldsTheDefaultsAndNoSecrets) {
    Settings loaded;
    QString error;
    ASSERT_TRUE(loaded.load(PENDANT_SOURCE_DIR "/packaging/pendant.conf", &error)) << error.toStdString();
    const Settings defaults;
    EXPECT_EQ(loaded.controllerAddress, defaults.controllerAddress);
    EXPECT_EQ(loaded.commandPort, defaults.commandPort);
    EXPECT_EQ(loaded.sshPort, defaults.sshPort);
    EXPECT_EQ(loaded.ftpPort, defaults.ftpPort);
    EXPECT_EQ(loaded.receiveTimeout, defaults.receiveTimeout);
    EXPECT_EQ(loaded.userName, defaults.userName);
    EXPECT_EQ(loaded.rootName, defaults.rootName);
    EXPECT_EQ(loaded.knownHosts, defaults.knownHosts);
    EXPECT_EQ(loaded.pendantAddress, defaults.pendantAddress);
    EXPECT_EQ(loaded.updateCommand, defaults.updateCommand);
    EXPECT_EQ(loaded.teachTransfer, defaults.teachTransfer);
    EXPECT_EQ(loaded.teachFileLimit, defaults.teachFileLimit);
    EXPECT_EQ(loaded.missing(), defaults.missing());
    EXPECT_EQ(loaded.missing().size(), 8);
}

TEST(Settings, WorkingDirectoryFileComesBeforeTheSystemOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString system = dir.filePath("etc-pendant.conf");
    // Neither file exists yet, so the system path is returned without its existence being a
    // condition.
    EXPECT_EQ(Settings::location(system), system);
    // The unnamed QFile closes at the end of the statement and leaves an empty file; being present
    // is enough, its content plays no part.
    QFile(Settings::kFileName).open(QIODevice::WriteOnly);
    EXPECT_EQ(Settings::location(system), QString(Settings::kFileName));
    QDir::setCurrent(previous);
}

TEST(Settings, OwnerOnlyFileIsToldFromAReadableOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("pendant.conf");
    QFile(file).open(QIODevice::WriteOnly);
    // In octal the cases are 600, 640 and 604: one read bit for the group or for others is enough
    // to count as readable.
    const struct {
        QFile::Permissions perms;
        bool readable;
    } cases[] = {
        {QFile::ReadOwner | QFile::WriteOwner, false},
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, true},
        {QFile::ReadOwner | QFile::ReadOther, true},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(QFile::setPermissions(file, c.perms));
        EXPECT_EQ(Settings::readableByOthers(file), c.readable) << int(c.perms);
    }
}

// The update command is a list: a program path with spaces stays one item,
// and it comes back from a save as it went in.
TEST(Settings, UpdateCommandKeepsItsWords) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("pendant.conf");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[pendant]\nupdate_command=/run/my demo/install-update\n");
    f.close();
    Settings s;
    ASSERT_TRUE(s.load(file));
    EXPECT_EQ(s.updateCommand, QStringList{"/run/my demo/install-update"});
    s.updateCommand = QStringList{"sudo", "/usr/lib/qx90-pendant/install-update"};
    ASSERT_TRUE(s.save(file));
    Settings back;
    ASSERT_TRUE(back.load(file));
    EXPECT_EQ(back.updateCommand, s.updateCommand);
}

// The teach transfer takes its two words only: a mistyped one is an error at
// start, not a silent fall back to plain FTP.
// The hold guard's limit may be raised for a slow board, never so far that
// the guard is off, nor below what a busy screen can confirm.
TEST(Settings, HoldLimitStaysWithinItsRange) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(Settings().holdLimitMs, 250);
    for (const auto &[value, taken] :
         {std::pair{99, false}, {100, true}, {3000, true}, {5000, true}, {5001, false}}) {
        // A file of its own each: the settings reader keeps what it read of a file.
        const QString file = dir.filePath(QStringLiteral("pendant-%1.conf").arg(value));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[jog]\nhold_limit_ms=") + QByteArray::number(value) + "\n");
        f.close();
        Settings s;
        QString error;
        EXPECT_EQ(s.load(file, &error), taken) << value;
        if (taken)
            EXPECT_EQ(s.holdLimitMs, value);
        else
            EXPECT_TRUE(error.contains("takes 100 to 5000")) << error.toStdString();
    }
}

TEST(Settings, TeachTransferIsFtpOrScp) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("pendant.conf");
    for (const char *value : {"ftp", "scp", "sftp", "SCP"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[teach]\ntransfer=") + value + "\nfile_limit=4096\n");
        f.close();
        Settings s;
        QString error;
        const bool known = QByteArray(value) == "ftp" || QByteArray(value) == "scp";
        EXPECT_EQ(s.load(file, &error), known) << value;
        if (known)
            EXPECT_EQ(s.teachFileLimit, 4096);
        else
            EXPECT_TRUE(error.contains("takes ftp or scp")) << error.toStdString();
    }
}
