// The controller's status record: one comma-separated line of at least 33
// fields printed by the controller's status script each round.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <stdexcept>

class StatusRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct IoBits {
    int I_ID10 = 0, I_ENABLE = 0, I_SVON21 = 0, I_EMS21 = 0, I_CPU_MODE21 = 0;
    int I_JOG_REMOTE = 0, I_JOG_TEACH = 0, I_DOOR21 = 0, I_MODE21 = 0;
    int O_HS_EN21 = 0, O_SVEN = 0, O_READY = 0;
};

struct StatusRecord {
    static constexpr int kMinFields = 33;

    std::array<double, 6> pos{}; // X, Y, Z (mm), RZ, RY, RX (degrees)
    int posture = 0;
    QString postureText; // shown as received
    long long multiturn = 0;
    std::array<double, 6> joints{}; // J1..J6 in the pendant's joint units
    std::array<int, 3> checkList{}; // singular, speed limit, joint-angle limit; 0 = no alarm
    int svon = 0, emo = 0;
    long long aio = 0; // arm I/O word
    QString modelname, serial, mcsVersionText, mcsVersion, mcsBuild;
    long long IN_RL = 0, IN_RH = 0, IN_X1 = 0, IN_X2 = 0, OUT_RL = 0;
    QString dioText; // field 29, the standard digital I/O word
    QString TEACHMODEFILE;
    QString externalIn, externalOut; // fields 31 and 32 (the external I/O block)
    IoBits bits;

    // Parses one record; throws StatusRecordError for fewer than 33 fields or
    // a field that does not read as its number.
    static StatusRecord parse(const QString &line);

    // The 14-value live position list: 6 reals, posture, multiturn, 6 reals.
    std::array<double, 14> livePosition() const;
    // "0x" and at least six upper-case hex digits.
    QString multiturnText() const;
    // Four binary digits: field 27 bit 0, field 26 bit 0, field 24 bits 1 and 0.
    QString hardwareVersion() const;
};

// The version text before the first "-" with every "." removed (V1.3.1-r2 -> V131).
QString mcsVersionOf(const QString &text);

// The digital I/O word to publish: the external output word for a model with
// the external I/O block (its texts kept in `diArr`/`doArr`), the standard
// word for every other model.
long long matchDIOShmAddr(const QString &model, const QString &standard, const QString &externalIn,
                          const QString &externalOut, QString *diArr, QString *doArr);

// Robot programs in an "ls" listing: the names whose first ".py" ends them,
// as tree rows {"01.", "name"}, sorted by the number text. `counter` is the
// running number: each row takes the next one.
QList<QStringList> programListRows(const QStringList &lsLines, int &counter);
QList<QStringList> programListRows(const QStringList &lsLines);
