/*
 * Turns slider values, positions, alarm flags and typed text into speeds, move targets, status
 * texts and decisions, working from the arguments alone. Text input funnels through one number
 * reader, which lets NaN and infinity pass, so its callers reject them where a finite value is
 * needed. The arrival tests build on one comparison at one decimal. Rows are written and read as
 * lists of cells whose order is the Column enum. State between calls exists only in ArmingTicker,
 * which remembers the last wait flag while the caller owns the counters.
 */
#include "motion/jog_core.h"

#include "platform/pyjson.h"

#include <cmath>

namespace jogcore {

namespace {

// A number as the operator may type it; "nan" and "inf" are numbers too
// (the caller decides what they mean).
std::optional<double> number(const QString &text) {
    const QString t = text.trimmed().toLower();
    const bool neg = t.startsWith(QLatin1Char('-'));
    const QString body = neg || t.startsWith(QLatin1Char('+')) ? t.mid(1) : t;
    if (body == QLatin1String("nan")) return std::nan("");
    if (body == QLatin1String("inf") || body == QLatin1String("infinity")) return neg ? -HUGE_VAL : HUGE_VAL;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<long long> wholeNumber(const QString &text) {
    const auto v = number(text);
    // "3.0" and "1e3" pass, "2.5" does not. The 1e15 bound keeps the cast in range and stays where
    // a double still holds whole numbers exactly.
    if (!v || !std::isfinite(*v) || std::floor(*v) != *v || std::fabs(*v) > 1e15) return std::nullopt;
    return static_cast<long long>(*v);
}

} // namespace

// --- Speeds and pitches ---------------------------------------------------------------

Speeds speedsAt(int p) {
    return {50.0 * p / 100, 0.05 * p / 100, 100.0 * p / 100, 50.0 * p / 100, 6.0 * p / 100};
}

double pitchAt(bool cartesian, int v) { return (cartesian ? 0.01 : 0.001) * std::pow(10.0, v); }

int sliderForPitch(bool cartesian, double pitch) {
    // Inverse of pitchAt, for a pitch above zero: joint pitch 0.1 gives log10(0.1 / 0.001) = 2.
    // Rounding matters because the logarithm may land just below the whole number, which a bare
    // cast would cut to 1.
    return static_cast<int>(std::lround(roundTo(std::log10(pitch / (cartesian ? 0.01 : 0.001)), 3)));
}

QString pitchText(double pitch) { return QString::fromStdString(pyjson::formatReal(pitch)); }

// --- Gates and texts -----------------------------------------------------------------------

double lowSpeedFactor(const Gates &g) { return g.singular && g.anglimit && g.spdlimit ? 1.0 : 0.4; }

Status statusAfterAccept(Motion m, const Gates &g) {
    struct Ladder {
        const char *singular, *angle, *speed, *clear;
    };
    // Indexed by the Motion value, so the rows must stay in the order of that enum.
    static const Ladder ladders[] = {
        {"Close to Singular Point\n(low speed mode)", "Close to Angle Limit\n(low speed mode)",
         "Speed Limit\n(low speed mode)", "JOG MOVE"},
        {"Singular Point", "Angle Limit", "Speed Limit", "MOVE"},
        {"Close to Singular Point", "Angle Limit", "Speed Limit", "MOVE"},
        {"Close to Singular Point", "Angle Limit", "Speed Limit", "Home Position.."},
    };
    const Ladder &l = ladders[static_cast<int>(m)];
    // The first gate that is down decides the text: with singular and speed both down, only the
    // singular text shows.
    if (!g.singular) return {QString::fromLatin1(l.singular), false};
    if (!g.anglimit) return {QString::fromLatin1(l.angle), false};
    if (!g.spdlimit) return {QString::fromLatin1(l.speed), false};
    return {QString::fromLatin1(l.clear), true};
}

// --- Targets ---------------------------------------------------------------------------------

Vec6 segmentTarget(const Vec6 &base, const Vec6 &offset, int count) {
    Vec6 t{};
    for (std::size_t i = 0; i < 6; ++i)
        t[i] = base[i] + offset[i] * count;
    return t;
}

bool hasRotation(const Vec6 &o) { return o[3] != 0 || o[4] != 0 || o[5] != 0; }

Vec6 jointPitchTarget(const Vec6 &joints, const Vec6 &offset, double pitch) {
    Vec6 t{};
    // An offset of 0.2 times 5 gives the pitch itself. Only the step is rounded, so a joint at
    // 10.123 with pitch 0.1 goes to 10.223.
    for (std::size_t i = 0; i < 6; ++i)
        t[i] = joints[i] + roundTo(offset[i] * pitch * 5, 2);
    return t;
}

Vec6 cartesianPitchStep(const Vec6 &offset, double pitch) {
    Vec6 s{};
    for (std::size_t i = 0; i < 6; ++i)
        s[i] = offset[i] * pitch * (i < 3 ? 0.5 : 2.0);
    return s;
}

Vec6 cartesianPitchTarget(const Vec6 &pose, const Vec6 &step) {
    Vec6 t{};
    for (std::size_t i = 0; i < 6; ++i)
        t[i] = roundTo(pose[i] + step[i], 2);
    return t;
}

// --- Arrival ---------------------------------------------------------------------------------

bool valueMatches(double current, double goal, bool angle) {
    // Both sides are rounded, not compared by distance: 9.96 matches 10.04, yet 10.04 does not
    // match 10.06. The turn is added before rounding, so -180 matches a goal of 180.
    const double g = roundTo(goal, 1);
    if (roundTo(current, 1) == g) return true;
    return angle && (roundTo(current - 360, 1) == g || roundTo(current + 360, 1) == g);
}

bool poseMatches(const Vec6 &current, const Vec6 &goal) {
    for (std::size_t i = 0; i < 6; ++i)
        if (!valueMatches(current[i], goal[i], i >= 3)) return false;
    return true;
}

bool jointsAt(const Vec6 &current, const Vec6 &goal) {
    for (std::size_t i = 0; i < 6; ++i)
        if (!valueMatches(current[i], goal[i], false)) return false;
    return true;
}

int align_val(double val) {
    const int s = val >= 0 ? 1 : -1;
    // 45.1 becomes 46, remainder 46, so 90; 44.2 becomes 45 and goes down to 0. The sign returns
    // at the end: -100 gives -90.
    int a = static_cast<int>(std::ceil(std::fabs(val)));
    const int m = a % 90;
    a = a / 90 * 90;
    if (m > 45) a += 90;
    return s * a;
}

bool aligned(double ry, double rx, bool wrap) {
    return valueMatches(ry, align_val(ry), wrap) && valueMatches(rx, align_val(rx), wrap);
}

// --- Target fields ---------------------------------------------------------------------------

std::optional<double> parseNumber(const QString &text) { return number(text); }

QString fieldText(double value) { return QString::fromStdString(teachtext::shown(value, 3)); }

TargetFields parseTargetFields(const std::array<QString, 12> &numbers, const QString &posture,
                               const QString &multiturn) {
    TargetFields f;
    std::array<double, 12> v{};
    bool finite = true;
    // A non-finite value only clears the flag and the loop goes on, so "inf" in X with "abc" in J2
    // still reports NotANumber. Early returns leave all the fields at zero.
    for (std::size_t i = 0; i < 12; ++i) {
        const auto n = number(numbers[i]);
        if (!n) return f;
        v[i] = *n;
        finite = finite && std::isfinite(*n);
    }
    const auto p = number(posture);
    const auto mt = parseMultiturn(multiturn);
    if (!p || !mt) return f;
    for (std::size_t i = 0; i < 6; ++i) {
        f.pose[i] = v[i];
        f.joints[i] = v[i + 6];
    }
    f.multiturn = *mt;
    // "7.0" counts as whole. The range test also guards the cast below; a rejected posture is
    // stored as 0 while the other fields keep what was read.
    const bool wholePosture = std::isfinite(*p) && std::floor(*p) == *p && *p >= 0 && *p <= 7;
    // An infinite value is no place to move to either.
    f.result = finite && wholePosture ? TargetFields::Ok : TargetFields::Invalid;
    f.posture = wholePosture ? static_cast<int>(*p) : 0;
    return f;
}

// --- Target list -----------------------------------------------------------------------------

std::optional<TargetRow> parseRow(const QStringList &cells) {
    if (cells.size() < RECORD_COLUMNS) return std::nullopt;
    TargetRow r;
    const QString type = cells[RECORD_TYPE_IDX], path = cells[RECORD_PATH_IDX];
    if (type == QLatin1String("Joint"))
        r.joint = true;
    else if (type != QLatin1String("Position"))
        return std::nullopt;
    // An unknown path rejects a Position row only; a Joint row with such a path is read as not
    // linear.
    if (path == QLatin1String("Linear"))
        r.linear = true;
    else if (path != QLatin1String("PTP") && !r.joint)
        return std::nullopt;
    for (int i = 0; i < 6; ++i) {
        const auto v = number(cells[RECORD_X_J1_IDX + i]);
        if (!v || !std::isfinite(*v)) return std::nullopt;
        r.values[static_cast<std::size_t>(i)] = *v;
    }
    // A Joint row's posture and multiturn cells are not read, so they may hold anything and both
    // values stay 0.
    if (!r.joint) {
        const auto p = wholeNumber(cells[RECORD_POSTURE_IDX]);
        const auto mt = parseMultiturn(cells[RECORD_CC_IDX]);
        if (!p || !mt) return std::nullopt;
        r.posture = *p;
        r.multiturn = *mt;
    }
    return r;
}

QString addedRowName(const QString &recordName, int rowCountAfter) {
    if (recordName.endsWith(QLatin1Char('*'))) return QStringLiteral("Target%1").arg(rowCountAfter);
    return recordName;
}

QStringList makeRow(const QString &name, bool joint, bool linear, const Vec6 &values, const QString &posture,
                    const QString &multiturn) {
    QStringList row;
    // The cells must follow the Column order, because parseRow picks them by index.
    row << name << (joint ? QStringLiteral("Joint") : QStringLiteral("Position"))
        << (linear ? QStringLiteral("Linear") : QStringLiteral("PTP"));
    for (double v : values)
        row << fieldText(v);
    row << posture << multiturn;
    return row;
}

void removeRow(QVector<QStringList> &rows, int r) {
    if (r < 0 || r >= rows.size()) return;
    for (int i = r; i + 1 < rows.size(); ++i) {
        // The name is saved before the row below overwrites it. Removing the first of T1:a, T2:b,
        // T3:c leaves T1:b, T2:c.
        const QString name = rows[i].value(RECORD_NAME_IDX);
        rows[i] = rows[i + 1];
        if (!rows[i].isEmpty()) rows[i][RECORD_NAME_IDX] = name;
    }
    rows.removeLast();
}

int arrivalRow(bool cycle, int pathIndex, int rowCount) {
    if (rowCount <= 0) return -1;
    if (cycle || pathIndex <= 0) return rowCount - 1;
    // The index is one past the row to compare, and is capped if it exceeds the list: index 5 with
    // 3 rows gives row 2.
    return pathIndex - 1 < rowCount ? pathIndex - 1 : rowCount - 1;
}

PathAction pathAction(long long queued, bool held, int pathIndex, int rowCount) {
    // Release wins over everything else. The queue is tested before the index, so Finish comes
    // only once the last motion has left the queue; an empty list finishes at once.
    if (!held) return PathAction::AbortQueued;
    if (queued >= 1) return PathAction::Wait;
    return pathIndex < rowCount ? PathAction::Send : PathAction::Finish;
}

// --- Hold buttons ----------------------------------------------------------------------------

const HoldButton kHoldButtons[5] = {
    {"tchMoveToHome", 1, "\n\n\nHome\nPosition", "\n\n\nHome Position\n(Hold)"},
    {"tchMoveToEncReset", 2, "\n\n\nEncoder\nReset Position", "\n\n\nEncoder Reset\nPosition\n(Hold)"},
    {"tchRunTarget_Cycle", 3, "Cycle", "Cycle\n(Hold)"},
    {"tchRunTarget_Step", 4, "Step", "Step\n(Hold)"},
    {"tchMoveToHandAlign", 5, "\n\n\nHand\nAlignment", "\n\n\nHand Alignment\n(Hold)"},
};

// The flag must be 1 to 5; it is not checked here.
const HoldButton &holdButton(int waitFlag) { return kHoldButtons[waitFlag - 1]; }

std::vector<int> ArmingTicker::tick(int waitFlag, std::array<std::atomic<int>, 5> &counters) {
    if (waitFlag == 0) {
        for (auto &c : counters)
            c = 0;
    } else if (waitFlag >= 1 && waitFlag <= 5) {
        // With an unchanged flag the count reaches 6 on the sixth tick, passes the limit of 5
        // below, and the button is reported and restarts at 0.
        ++counters[static_cast<std::size_t>(waitFlag - 1)];
        // Arming or releasing one button lets every other one fall back.
        if (waitFlag != previous_)
            for (int k = 1; k <= 5; ++k)
                if (k != waitFlag) counters[static_cast<std::size_t>(k - 1)] = 11;
    }
    std::vector<int> idle;
    for (int k = 1; k <= 5; ++k) {
        // A counter set to 11 above is caught here in the same tick, so switching from flag 0 to 3
        // returns 1, 2, 4, 5 at once.
        auto &c = counters[static_cast<std::size_t>(k - 1)];
        if (c > 5) {
            c = 0;
            idle.push_back(k);
        }
    }
    // Stored for flag 0 as well, so arming the same button again after a tick at 0 counts as a
    // change.
    previous_ = waitFlag;
    return idle;
}

} // namespace jogcore
