// The program-wide diagnostic log and the operator's operation history.
//
// Diagnostic log: installLogger() puts a Qt message handler in place that
// writes every record as "[time][file:line][LEVEL][message]" to a rotating
// file "Infolog" and to standard error. Debug records are dropped; the rest of
// the program logs through its modules' categories (platform/log.h).
//
// Operation history: what the operator did, kept in a ring of three text
// files and handed line by line to whoever shows this run's events (the
// setting page's history box, connected by ui/history_box.h).
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

// Installs the program-wide message handler writing to `dir`/Infolog and the
// console. The file rolls over once the next record would reach `maxBytes`;
// Infolog.1 ... Infolog.<backups> keep the older records. Calling it again
// replaces the previous log file. Returns false when the log file cannot be
// opened (records then still go to the console).
bool installLogger(const QString &dir = QStringLiteral("."), std::int64_t maxBytes = 104857600,
                   int backups = 10);

// Restores Qt's default handler and closes the log file.
void uninstallLogger();

class History : public QObject {
    Q_OBJECT
public:
    // The time stamp of an event, "YYYY-MM-DD hh:mm:ss".
    using Clock = std::function<QString()>;

    // `dir` is where the history files live (the working directory in the
    // program); `clock` stamps the events (the pendant clock in the program;
    // the host's local time when empty).
    explicit History(const QString &dir = QStringLiteral("."), Clock clock = {}, QObject *parent = nullptr);

    // Records one operator event: stamps it with the clock now, shows it and
    // saves it to the ring, with the same stamp. Every event of the program
    // goes through here. Safe from any thread.
    void record(const QString &log);

    // Shows "time event" as a new line (emits shown). Safe from any thread.
    void set_historyFile(const QString &log, const QString &time);
    // Appends "time serial<TAB>event" to the current file of the ring. Safe
    // from any thread; one append finishes before the next begins.
    void save_historyFile(const QString &log, const QString &time);
    // Reads the number of the current ring file into memory, creating the
    // number file with 1 when it is missing.
    void check_historyNum();
    // Empties what shows this run's events (emits cleared); the files are kept.
    void clear_historyFile();

    // Text between time stamp and event in the files: the robot's serial once known.
    void setControllerData(const QString &serial);
    QString controllerData() const;
    // The number of the ring file being written, "0" until first read.
    QString historyNum() const;

    static constexpr int kLinesPerFile = 10000;

    // Event texts shared by the pages that record events.
    // Three texts joined by single spaces ("jog +X Button Pressed", "crossover counter is enabled ").
    static QString eventText(const QString &first, const QString &second, const QString &third);
    // "io DO3 ON"
    static QString ioText(const QString &output, bool on);
    // "login ENGINEER kim", "logout ENGINEER kim"
    static QString loginText(const QString &level, const QString &user);
    static QString logoutText(const QString &level, const QString &user);
    // "version check Fail, TP version 1.0.3.7 doesn't support QMX model"
    static QString versionModelText(const QString &tpVersion, const QString &model);
    // "version check Fail, TP version 1.0.3.7 doesn't support 2.1 MCS version"
    static QString versionMcsText(const QString &tpVersion, const QString &mcsVersion);
    // "update [/media/usb/pkg.deb] Success" or "... Fail", or with why it
    // failed: "... Fail: not signed by a trusted key"
    static QString updateText(const QString &packagePath, bool success, const QString &why = {});

signals:
    // A new line to show, emitted on the thread that recorded the event: a
    // widget connected with itself as context gets it on its own thread.
    void shown(const QString &line);
    void cleared();

private:
    QString path(const QString &name) const;
    QString fileForNumber(const QString &number) const;
    void readNumberLocked();
    bool writeNumberLocked(const QString &number);
    void appendLocked(const QString &fileName, const QByteArray &line);

    QString dir_;
    Clock clock_;
    mutable QMutex mutex_;
    QString controllerData_;
    QString historyNum_ = QStringLiteral("0");
};
