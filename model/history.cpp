#include "model/history.h"

#include "platform/log.h"
#include "platform/save_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRecursiveMutex>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

// ---------------------------------------------------------------------------
// Diagnostic log

namespace {

// Rolls over the way Python's RotatingFileHandler does: before a record that
// would bring the file to the limit, Infolog becomes Infolog.1 and the older
// backups move up by one, the last one dropping off. An empty file is never
// rolled over, so one oversized record cannot push real backups out.
class RotatingLog {
public:
    RotatingLog(const QString &fileName, std::int64_t maxBytes, int backups)
        : file_(fileName), maxBytes_(maxBytes), backups_(backups) {}

    bool open() { return file_.open(QIODevice::WriteOnly | QIODevice::Append); }

    void write(const QByteArray &record) {
        if (!file_.isOpen() && !open()) return;
        if (maxBytes_ > 0) {
            const qint64 size = file_.size();
            if (size > 0 && size + record.size() >= maxBytes_) rollover();
        }
        if (!file_.isOpen()) return;
        file_.write(record);
        file_.flush();
    }

private:
    void rollover() {
        file_.close();
        const QString base = file_.fileName();
        if (backups_ > 0) {
            for (int i = backups_ - 1; i >= 1; --i) {
                const QString from = base + QLatin1Char('.') + QString::number(i);
                const QString to = base + QLatin1Char('.') + QString::number(i + 1);
                if (QFile::exists(from)) {
                    QFile::remove(to);
                    QFile::rename(from, to);
                }
            }
            const QString first = base + QStringLiteral(".1");
            QFile::remove(first);
            QFile::rename(base, first);
        } else {
            // No backups kept: start the file afresh.
            QFile::remove(base);
        }
        open();
    }

    QFile file_;
    std::int64_t maxBytes_;
    int backups_;
};

// Recursive: a Qt call inside the handler that logs must not deadlock it.
QRecursiveMutex logMutex;
std::unique_ptr<RotatingLog> logFile;

const char *levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return "DEBUG";
    case QtInfoMsg: return "INFO";
    case QtWarningMsg: return "WARNING";
    case QtCriticalMsg: return "ERROR";
    case QtFatalMsg: return "CRITICAL";
    }
    return "INFO";
}

QByteArray formatRecord(QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
    QByteArray source = "unknown";
    if (ctx.file && *ctx.file) {
        source = QByteArray(ctx.file);
        const int slash = std::max(source.lastIndexOf('/'), source.lastIndexOf('\\'));
        if (slash >= 0) source = source.mid(slash + 1);
    }
    QByteArray line;
    line.reserve(64 + msg.size());
    line += '[';
    line += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")).toLatin1();
    line += "][";
    line += source;
    line += ':';
    line += QByteArray::number(ctx.line);
    line += "][";
    line += levelName(type);
    line += "][";
    line += msg.toUtf8();
    line += "]\n";
    return line;
}

void messageHandler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
    if (type == QtDebugMsg) return; // the log runs at INFO level
    const QByteArray record = formatRecord(type, ctx, msg);
    {
        QMutexLocker lock(&logMutex);
        if (logFile) logFile->write(record);
        std::fwrite(record.constData(), 1, static_cast<size_t>(record.size()), stderr);
        std::fflush(stderr);
    }
    if (type == QtFatalMsg) std::abort();
}

} // namespace

bool installLogger(const QString &dir, std::int64_t maxBytes, int backups) {
    auto log =
        std::make_unique<RotatingLog>(QDir(dir).filePath(QStringLiteral("Infolog")), maxBytes, backups);
    const bool opened = log->open();
    {
        QMutexLocker lock(&logMutex);
        logFile = opened ? std::move(log) : nullptr;
    }
    qInstallMessageHandler(messageHandler);
    return opened;
}

void uninstallLogger() {
    qInstallMessageHandler(nullptr);
    QMutexLocker lock(&logMutex);
    logFile.reset();
}

// ---------------------------------------------------------------------------
// Operation history

namespace {

const QString kNumberFile = QStringLiteral("historyNum.txt");

bool validNumber(const QString &n) {
    return n == QLatin1String("1") || n == QLatin1String("2") || n == QLatin1String("3");
}

QString nextNumber(const QString &n) {
    if (n == QLatin1String("1")) return QStringLiteral("2");
    if (n == QLatin1String("2")) return QStringLiteral("3");
    return QStringLiteral("1");
}

// Lines as a line-by-line reader sees them: a last line without a break counts.
int countLines(const QString &fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray all = f.readAll();
    int n = all.count('\n');
    if (!all.isEmpty() && !all.endsWith('\n')) ++n;
    return n;
}

bool writeWhole(const QString &fileName, const QByteArray &content) {
    try {
        platform::saveFile(QFile::encodeName(fileName).toStdString(), content.toStdString());
        return true;
    } catch (const std::runtime_error &) {
        return false;
    }
}

} // namespace

History::History(const QString &dir, Clock clock, QObject *parent)
    : QObject(parent), dir_(dir), clock_(std::move(clock)) {}

void History::record(const QString &log) {
    const QString time =
        clock_ ? clock_() : QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    set_historyFile(log, time);
    save_historyFile(log, time);
}

QString History::path(const QString &name) const { return QDir(dir_).filePath(name); }

QString History::fileForNumber(const QString &number) const {
    if (number == QLatin1String("2")) return path(QStringLiteral("history2.txt"));
    if (number == QLatin1String("3")) return path(QStringLiteral("history3.txt"));
    return path(QStringLiteral("history.txt"));
}

void History::set_historyFile(const QString &log, const QString &time) {
    emit shown(time + QLatin1Char(' ') + log);
}

void History::clear_historyFile() { emit cleared(); }

void History::setControllerData(const QString &serial) {
    QMutexLocker lock(&mutex_);
    controllerData_ = serial;
}

QString History::controllerData() const {
    QMutexLocker lock(&mutex_);
    return controllerData_;
}

QString History::historyNum() const {
    QMutexLocker lock(&mutex_);
    return historyNum_;
}

void History::check_historyNum() {
    QMutexLocker lock(&mutex_);
    readNumberLocked();
}

void History::readNumberLocked() {
    const QString name = path(kNumberFile);
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile f(name);
        if (f.open(QIODevice::ReadOnly)) {
            historyNum_ = QString::fromUtf8(f.readLine()).trimmed();
            return;
        }
        if (QFileInfo::exists(name)) {
            qCWarning(lcApp, "History number file %s cannot be read: %s", qUtf8Printable(name),
                      qUtf8Printable(f.errorString()));
            return;
        }
        if (!writeNumberLocked(QStringLiteral("1"))) return;
    }
}

bool History::writeNumberLocked(const QString &number) {
    const QString name = path(kNumberFile);
    if (writeWhole(name, number.toUtf8() + '\n')) return true;
    qCWarning(lcApp, "History number file %s cannot be written", qUtf8Printable(name));
    return false;
}

void History::appendLocked(const QString &fileName, const QByteArray &line) {
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(line) != line.size())
        qCWarning(lcApp, "History line not saved to %s: %s", qUtf8Printable(fileName),
                  qUtf8Printable(f.errorString()));
}

void History::save_historyFile(const QString &log, const QString &time) {
    QMutexLocker lock(&mutex_);
    const QByteArray line =
        (time + QLatin1Char(' ') + controllerData_ + QLatin1Char('\t') + log).toUtf8() + '\n';

    readNumberLocked();
    if (!validNumber(historyNum_)) {
        // A damaged number file matches no file of the ring: start it again at
        // the first file rather than lose the event.
        qCWarning(lcApp, "History number \"%s\" is not 1, 2 or 3; restarting the history ring at history.txt",
                  qUtf8Printable(historyNum_));
        historyNum_ = QStringLiteral("1");
        writeNumberLocked(historyNum_);
    }

    const QString current = fileForNumber(historyNum_);
    if (countLines(current) >= kLinesPerFile) {
        historyNum_ = nextNumber(historyNum_);
        writeNumberLocked(historyNum_);
        // The next file of the ring starts over with this event as its only line.
        const QString next = fileForNumber(historyNum_);
        if (!writeWhole(next, line)) qCWarning(lcApp, "History line not saved to %s", qUtf8Printable(next));
        return;
    }
    appendLocked(current, line);
}

QString History::eventText(const QString &first, const QString &second, const QString &third) {
    return first + QLatin1Char(' ') + second + QLatin1Char(' ') + third;
}

QString History::ioText(const QString &output, bool on) {
    return QStringLiteral("io ") + output + (on ? QStringLiteral(" ON") : QStringLiteral(" OFF"));
}

QString History::loginText(const QString &level, const QString &user) {
    return QStringLiteral("login ") + level + QLatin1Char(' ') + user;
}

QString History::logoutText(const QString &level, const QString &user) {
    return QStringLiteral("logout ") + level + QLatin1Char(' ') + user;
}

QString History::versionModelText(const QString &tpVersion, const QString &model) {
    return QStringLiteral("version check Fail, TP version ") + tpVersion +
           QStringLiteral(" doesn't support ") + model + QStringLiteral(" model");
}

QString History::versionMcsText(const QString &tpVersion, const QString &mcsVersion) {
    return QStringLiteral("version check Fail, TP version ") + tpVersion +
           QStringLiteral(" doesn't support ") + mcsVersion + QStringLiteral(" MCS version");
}

QString History::updateText(const QString &packagePath, bool success, const QString &why) {
    return QStringLiteral("update [") + packagePath +
           (success ? QStringLiteral("] Success") : QStringLiteral("] Fail")) +
           (success || why.isEmpty() ? QString() : QStringLiteral(": ") + why);
}
