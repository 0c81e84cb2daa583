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

#include "link/controller_paths.h"
#include "model/settings.h"
#include "sim_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

struct ControllerEnv {
    QTemporaryDir dir;
    std::unique_ptr<simtest::SimProcess> sim;
    Settings settings;

    // `user`: the controller user account's name.
    explicit ControllerEnv(std::vector<std::string> extra = {},
                           const QString &user = controller_paths::kDefaultUser) {
        if (!dir.isValid()) throw std::runtime_error("no temporary folder");
        QDir().mkpath(root());
        writeFile(dir.filePath("sim.json"),
                  QString(R"({"user_name": "%1", "user_password": "user-pw", "root_password": "root-pw"})")
                      .arg(user)
                      .toUtf8());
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
        settings.userName = user;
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
    QString path(const std::string &controllerPath) const {
        return path(QString::fromStdString(controllerPath));
    }
    QString path(const char *controllerPath) const { return path(QString(controllerPath)); }

    // What a version update installs, copied straight from the staged set.
    void installControllerSet() const {
        const QString wd = PENDANT_STAGE_DIR "/wd/";
        copyAll(wd + "opt_qx90_tools", path(controller_paths::kToolsDir));
        copyAll(wd + "usr_lib_python2.7_sitepackage", path(controller_paths::kSiteDir));
        copyAll(wd + "opt_qx90_lib", path(controller_paths::kLibDir));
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
