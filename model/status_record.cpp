/*
 * Turns the controller's comma-separated status line into typed values and derives display texts
 * from them. Parsing splits the line, converts fields by fixed index and then cuts the I/O words
 * into small bit groups. A field that fails its conversion throws with its index and text, so a
 * caller gets a whole record or none. The remaining functions choose the digital I/O word to
 * publish and number the program list.
 */
#include "model/status_record.h"

#include "model/robot_models.h"

#include <algorithm>

namespace {

// Numbers read as Python's int()/float() would: surrounding blanks ignored.
long long toInt(const QString &field, int index) {
    bool ok = false;
    long long v = field.trimmed().toLongLong(&ok);
    if (!ok)
        throw StatusRecordError(
            QStringLiteral("field %1 is not an integer: '%2'").arg(index).arg(field).toStdString());
    return v;
}

double toReal(const QString &field, int index) {
    bool ok = false;
    double v = field.trimmed().toDouble(&ok);
    if (!ok)
        throw StatusRecordError(
            QStringLiteral("field %1 is not a number: '%2'").arg(index).arg(field).toStdString());
    return v;
}

// Looks at the first character alone, without trimming: "10" gives 1, while a leading blank
// throws.
int firstDigit(const QString &field, int index) {
    if (field.isEmpty() || !field[0].isDigit())
        throw StatusRecordError(
            QStringLiteral("field %1 does not start with a digit: '%2'").arg(index).arg(field).toStdString());
    return field[0].digitValue();
}

// Takes `count` bits starting at bit `lo`. With word 0x60, lo 5 and count 2, the shift gives 3 and
// the mask 3 keeps it, so the result is 3.
int field(long long word, int lo, int count) { return static_cast<int>((word >> lo) & ((1LL << count) - 1)); }

} // namespace

QString mcsVersionOf(const QString &text) { return text.section('-', 0, 0).remove('.'); }

StatusRecord StatusRecord::parse(const QString &line) {
    const QStringList f = line.split(',');
    // Checked before any indexing, since the highest index read below is 32. Further fields are
    // ignored.
    if (f.size() < kMinFields)
        throw StatusRecordError(QStringLiteral("status record has %1 fields, expected at least %2")
                                    .arg(f.size())
                                    .arg(kMinFields)
                                    .toStdString());
    StatusRecord r;
    for (int i = 0; i < 6; ++i)
        r.pos[i] = toReal(f[i], i);
    r.posture = static_cast<int>(toInt(f[6], 6));
    r.postureText = f[6];
    r.multiturn = toInt(f[7], 7);
    for (int i = 0; i < 6; ++i)
        r.joints[i] = toReal(f[8 + i], 8 + i);
    for (int i = 0; i < 3; ++i)
        r.checkList[i] = firstDigit(f[14 + i], 14 + i);
    // Two flags share this field: a value of 2 gives svon 0 and emo 1.
    const long long state = toInt(f[17], 17);
    r.svon = state & 1;
    r.emo = (state >> 1) & 1;
    r.aio = toInt(f[19], 19);
    r.modelname = f[20];
    r.serial = f[21].section('\n', 0, 0);
    r.mcsVersionText = f[22];
    r.mcsVersion = mcsVersionOf(f[22]);
    r.mcsBuild = f[23];
    r.IN_RL = toInt(f[24], 24);
    r.IN_RH = toInt(f[25], 25);
    r.IN_X1 = toInt(f[26], 26);
    r.IN_X2 = toInt(f[27], 27);
    r.OUT_RL = toInt(f[28], 28);
    r.dioText = f[29];
    r.TEACHMODEFILE = f[30];
    r.externalIn = f[31];
    r.externalOut = f[32];

    // The groups are cut from words already converted above, so this block must stay after those
    // assignments.
    IoBits &b = r.bits;
    b.I_ID10 = field(r.IN_RL, 0, 2);
    b.I_ENABLE = field(r.IN_RH, 0, 1);
    b.I_SVON21 = field(r.IN_RH, 1, 2);
    b.I_EMS21 = field(r.IN_RH, 3, 2);
    b.I_CPU_MODE21 = field(r.IN_RH, 5, 2);
    b.I_JOG_REMOTE = field(r.IN_X2, 2, 1);
    b.I_JOG_TEACH = field(r.IN_X2, 3, 1);
    b.I_DOOR21 = field(r.IN_X2, 4, 2);
    b.I_MODE21 = field(r.IN_X2, 6, 2);
    b.O_HS_EN21 = field(r.OUT_RL, 0, 2);
    b.O_SVEN = field(r.OUT_RL, 2, 1);
    b.O_READY = field(r.OUT_RL, 3, 1);
    return r;
}

std::array<double, 14> StatusRecord::livePosition() const {
    std::array<double, 14> out{};
    std::copy(pos.begin(), pos.end(), out.begin());
    out[6] = posture;
    out[7] = static_cast<double>(multiturn);
    // Joints start at index 8, behind the six pose values, posture and multiturn, and fill the
    // list to index 13.
    std::copy(joints.begin(), joints.end(), out.begin() + 8);
    return out;
}

QString StatusRecord::multiturnText() const {
    // Upper-casing comes before the prefix is joined, so the "x" stays small: 0x1a2b is shown as
    // 0x001A2B.
    return QStringLiteral("0x") + QString::number(multiturn, 16).toUpper().rightJustified(6, '0');
}

QString StatusRecord::hardwareVersion() const {
    // With IN_X2 = 1, IN_X1 = 0 and IN_RL = 2 the text is "1010".
    auto bit = [](long long w, int b) { return QString::number((w >> b) & 1); };
    return bit(IN_X2, 0) + bit(IN_X1, 0) + bit(IN_RL, 1) + bit(IN_RL, 0);
}

long long matchDIOShmAddr(const QString &model, const QString &standard, const QString &externalIn,
                          const QString &externalOut, QString *diArr, QString *doArr) {
    // The numbers 32 and 29 serve the error text of toInt. For a model without external I/O the
    // two output texts are left untouched.
    if (robot_models::hasExternalIo(model)) {
        if (diArr) *diArr = externalIn;
        if (doArr) *doArr = externalOut;
        return toInt(externalOut, 32);
    }
    return toInt(standard, 29);
}

QList<QStringList> programListRows(const QStringList &lsLines) {
    int counter = 0;
    return programListRows(lsLines, counter);
}

QList<QStringList> programListRows(const QStringList &lsLines, int &counter) {
    QList<QStringList> rows;
    for (QString name : lsLines) {
        name.remove('\n');
        name.remove('\r');
        const int at = name.indexOf(".py");
        // The first ".py" must also be the end: "a.pyc" and "a.py.py" are both skipped and use up
        // no number.
        if (at < 0 || at + 3 != name.size()) continue;
        rows.append({QStringLiteral("%1.").arg(++counter, 2, 10, QChar('0')), name.left(name.size() - 3)});
    }
    // The rows are compared as text; the padding to two digits makes that agree with numeric order
    // up to 99.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QStringList &a, const QStringList &b) { return a[0] < b[0]; });
    return rows;
}
