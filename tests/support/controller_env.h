// A virtual controller with its secure shell and FTP for one test, and the
// pendant settings that reach it:
//
//   ControllerEnv env;                 // qx90-sim on free ports, root in a temp folder
//   env.installControllerSet();       // the scripts a version update would install
//   Settings &s = env.settings;        // address, ports, passwords, known_hosts
//
// Needs pendant_add_test's PENDANT_BINARY_DIR / PENDANT_STAGE_DIR and the
// qx90-sim program built.
#pragma once

#include "app/settings.h"
#include "sim_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

struct ControllerEnv {
    QTemporaryDir dir;
    std::unique_ptr<simtest::SimProcess> sim;
    Settings settings;

    explicit ControllerEnv(std::vector<std::string> extra = {}) {
        if (!dir.isValid()) throw std::runtime_error("no temporary folder");
        QDir().mkpath(root());
        writeFile(dir.filePath("sim.json"), R"({"user_password": "user-pw", "root_password": "root-pw"})");
        QFile::setPermissions(dir.filePath("sim.json"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        std::vector<std::string> args = {
            "--root", root().toStdString(), "--config", dir.filePath("sim.json").toStdString(), "--ssh-port",
            "0",      "--ftp-port",         "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<simtest::SimProcess>(args);

        settings.controllerAddress = "127.0.0.1";
        settings.commandPort = sim->commandPort();
        settings.sshPort = sim->port("ssh");
        settings.ftpPort = sim->port("ftp");
        settings.userPassword = "user-pw";
        settings.rootPassword = "root-pw";
        settings.pendantAddress = "127.0.0.1";
        settings.knownHosts = dir.filePath("known_hosts");
        QFile key(root() + "/etc/ssh_host_ed25519_key.pub");
        if (!key.open(QIODevice::ReadOnly)) throw std::runtime_error("virtual controller wrote no host key");
        writeFile(settings.knownHosts,
                  QString("[127.0.0.1]:%1 ").arg(settings.sshPort).toUtf8() + key.readAll().trimmed() + "\n");
    }

    QString root() const { return dir.filePath("controller"); }
    // Host path of a controller path.
    QString path(const QString &controllerPath) const { return root() + controllerPath; }

    // What a version update installs, copied straight from the staged set.
    void installControllerSet() const {
        const QString wd = PENDANT_STAGE_DIR "/wd/";
        copyAll(wd + "opt_qx90_tools", path("/opt/qx90/tools"));
        copyAll(wd + "usr_lib_python2.7_sitepackage", path("/usr/lib/python2.7/site-packages"));
        copyAll(wd + "opt_qx90_lib", path("/opt/qx90/lib"));
    }

    static void writeFile(const QString &file, const QByteArray &text) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write test file");
        f.write(text);
    }
    static QByteArray readFile(const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    static void copyAll(const QString &from, const QString &to) {
        QDir().mkpath(to);
        for (const QFileInfo &fi : QDir(from).entryInfoList(QDir::Files)) {
            QFile::remove(to + "/" + fi.fileName());
            QFile::copy(fi.filePath(), to + "/" + fi.fileName());
            QFile::setPermissions(to + "/" + fi.fileName(), fi.permissions() | QFileDevice::ExeOwner);
        }
    }
};
