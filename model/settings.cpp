#include "model/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

namespace {

struct Field {
    const char *key;
    QString Settings::*text = nullptr;
    int Settings::*number = nullptr;
    double Settings::*real = nullptr;
};

// One table serves loading and saving, so the two cannot drift apart.
const Field kFields[] = {
    {"controller/address", &Settings::controllerAddress},
    {"controller/command_port", nullptr, &Settings::commandPort},
    {"controller/ssh_port", nullptr, &Settings::sshPort},
    {"controller/ftp_port", nullptr, &Settings::ftpPort},
    {"controller/receive_timeout", nullptr, nullptr, &Settings::receiveTimeout},
    {"controller/user", &Settings::userName},
    {"controller/user_password", &Settings::userPassword},
    {"controller/root", &Settings::rootName},
    {"controller/root_password", &Settings::rootPassword},
    {"controller/known_hosts", &Settings::knownHosts},
    {"pendant/address", &Settings::pendantAddress},
    {"teach/file_limit", nullptr, &Settings::teachFileLimit},
    {"teach/transfer", &Settings::teachTransfer},
    {"jog/hold_limit_ms", nullptr, &Settings::holdLimitMs},
};

struct LoginField {
    const char *group;
    LoginAccount Settings::*account;
};
const LoginField kLogins[] = {
    {"login_user", &Settings::user},
    {"login_engineer", &Settings::engineer},
    {"login_expert", &Settings::expert},
};

} // namespace

QString Settings::location(const QString &systemFile) {
    return QFileInfo::exists(kFileName) ? QString(kFileName) : systemFile;
}

bool Settings::readableByOthers(const QString &path) {
    return QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther);
}

bool Settings::load(const QString &path, QString *error) {
    if (!QFileInfo(path).isReadable()) {
        if (error) *error = QStringLiteral("cannot read settings file %1").arg(path);
        return false;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        if (error) *error = QStringLiteral("settings file %1 is malformed").arg(path);
        return false;
    }
    for (const Field &f : kFields) {
        if (!ini.contains(f.key)) continue;
        QVariant v = ini.value(f.key);
        if (f.text) this->*f.text = v.toString();
        if (f.number) this->*f.number = v.toInt();
        if (f.real) this->*f.real = v.toDouble();
    }
    for (const LoginField &l : kLogins) {
        LoginAccount &a = this->*l.account;
        a.id = ini.value(QStringLiteral("%1/id").arg(l.group), a.id).toString();
        a.password = ini.value(QStringLiteral("%1/password").arg(l.group), a.password).toString();
    }
    if (ini.contains("service/card")) serviceCard = ini.value("service/card").toStringList();
    if (ini.contains("pendant/update_command"))
        updateCommand = ini.value("pendant/update_command").toStringList();
    const auto lowest = holdlimit::kHoldLimitRange[0].count(),
               highest = holdlimit::kHoldLimitRange[1].count();
    if (holdLimitMs < lowest || holdLimitMs > highest) {
        if (error)
            *error = QStringLiteral("jog/hold_limit_ms in %1 is %2; it takes %3 to %4")
                         .arg(path)
                         .arg(holdLimitMs)
                         .arg(lowest)
                         .arg(highest);
        return false;
    }
    if (teachTransfer != QLatin1String("ftp") && teachTransfer != QLatin1String("scp")) {
        if (error)
            *error = QStringLiteral("teach/transfer in %1 is \"%2\"; it takes ftp or scp")
                         .arg(path, teachTransfer);
        return false;
    }
    return true;
}

bool Settings::save(const QString &path, QString *error) const {
    // QSettings writes in place; build the text in a scratch file first and
    // move it into place whole, so a crash never leaves half a configuration.
    const QString scratch = path + ".new";
    QFile::remove(scratch);
    {
        QSettings ini(scratch, QSettings::IniFormat);
        for (const Field &f : kFields) {
            if (f.text) ini.setValue(f.key, this->*f.text);
            if (f.number) ini.setValue(f.key, this->*f.number);
            if (f.real) ini.setValue(f.key, this->*f.real);
        }
        for (const LoginField &l : kLogins) {
            ini.setValue(QStringLiteral("%1/id").arg(l.group), (this->*l.account).id);
            ini.setValue(QStringLiteral("%1/password").arg(l.group), (this->*l.account).password);
        }
        ini.setValue("service/card", serviceCard);
        if (!updateCommand.isEmpty()) ini.setValue("pendant/update_command", updateCommand);
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            if (error) *error = QStringLiteral("cannot write %1").arg(scratch);
            return false;
        }
    }
    QFile::setPermissions(scratch, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (std::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(scratch);
        if (error) *error = QStringLiteral("cannot replace %1").arg(path);
        return false;
    }
    return true;
}

QStringList Settings::missing() const {
    QStringList out;
    if (userPassword.isEmpty()) out << "controller/user_password";
    if (rootPassword.isEmpty()) out << "controller/root_password";
    for (const LoginField &l : kLogins) {
        if ((this->*l.account).id.isEmpty()) out << QStringLiteral("%1/id").arg(l.group);
        if ((this->*l.account).password.isEmpty()) out << QStringLiteral("%1/password").arg(l.group);
    }
    return out;
}

Settings &settings() {
    static Settings s;
    return s;
}
