// The numbers and decisions of the jog engine, free of widgets and of the
// command link: speeds and pitches from the slider, segment and pitch
// targets, the status text an alarm gate calls for, arrival tests, the target
// fields and target-list rows, the path worker's choice per pass and the
// arming ticker of the hold buttons. The engine's slots and workers read the
// widgets, call these and talk to the controller.
#pragma once

#include "model/number_text.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

namespace jogcore {

using Vec6 = std::array<double, 6>;

// Shared with the teach data: rounding, the multiturn and crossover counter texts.
using teachtext::CcDigits;
using teachtext::ccDigitsFromText;
using teachtext::ccTextFromDigits;
using teachtext::multiturnText;
using teachtext::parseMultiturn;
using teachtext::roundTo;

// --- Speeds and pitches -------------------------------------------------------------

// What the slider's percentage means in speed mode.
struct Speeds {
    double jog_cp_spd, jog_cp_spd_rot, move_cp_spd, move_pose_spd, jnt_spd;
};
Speeds speedsAt(int percent);
// The pitch of slider value v: 0.01 x 10^v (Cartesian) or 0.001 x 10^v (joint).
double pitchAt(bool cartesian, int v);
// The slider value that shows `pitch` again.
int sliderForPitch(bool cartesian, double pitch);
// The pitch as its label shows it: shortest decimal, at least one decimal digit.
QString pitchText(double pitch);

// --- Alarm gates and status texts -----------------------------------------------------

// true = no alarm
struct Gates {
    bool singular = true, anglimit = true, spdlimit = true;
};
// 0.4 while any gate is down, else 1.
double lowSpeedFactor(const Gates &g);

// Which ladder of texts a motion uses after the controller accepted it.
enum class Motion {
    Jog,        // a continuous jog segment
    JointPitch, // a joint pitch move
    Move,       // Cartesian pitch, move to, back, path check
    Special,    // home and encoder reset
};
struct Status {
    QString text;
    bool clear; // no gate down: the motion counts as running normally
};
Status statusAfterAccept(Motion m, const Gates &g);

// --- Segment and pitch targets ----------------------------------------------------------

// The absolute target of segment `count` of a continuous jog.
Vec6 segmentTarget(const Vec6 &base, const Vec6 &offset, int count);
bool hasRotation(const Vec6 &offset);
// Joint pitch: exactly +-pitch on the pressed joint, rounded to 2 decimals.
Vec6 jointPitchTarget(const Vec6 &joints, const Vec6 &offset, double pitch);
// Cartesian pitch step: +-pitch on the pressed axis (mm or degrees).
Vec6 cartesianPitchStep(const Vec6 &offset, double pitch);
// The absolute pose after `step`, each value rounded to 2 decimals.
Vec6 cartesianPitchTarget(const Vec6 &pose, const Vec6 &step);

// --- Arrival --------------------------------------------------------------------------------

// Equal at one decimal; an angle also matches with the current value +-360.
bool valueMatches(double current, double goal, bool angle);
// Cartesian pose or joints: places 3 to 5 (rz, ry, rx or J4, J5, J6) are angles.
bool poseMatches(const Vec6 &current, const Vec6 &goal);
// Joints equal at one decimal, no +-360 alternative (home, encoder reset).
bool jointsAt(const Vec6 &current, const Vec6 &goal);
// The nearest multiple of 90 after rounding the magnitude up; a remainder of
// exactly 45 goes down.
int align_val(double val);
// ry and rx at their aligned angles; `wrap` also lets the value +-360 match.
bool aligned(double ry, double rx, bool wrap);

// --- Target fields ----------------------------------------------------------------------------

// A number as the operator may type it ("nan" and "inf" included).
std::optional<double> parseNumber(const QString &text);

struct TargetFields {
    enum Result { Ok, Invalid, NotANumber } result = NotANumber;
    Vec6 pose{};
    Vec6 joints{};
    int posture = 0;
    long long multiturn = 0;
};
// `numbers`: X, Y, Z, Rz, Ry, Rx, J1 ... J6. Invalid: a value that is NaN or
// infinite, or a posture that is not a whole number 0 ... 7. NotANumber: a
// text that is no number at all, or a multiturn word that is not hexadecimal.
TargetFields parseTargetFields(const std::array<QString, 12> &numbers, const QString &posture,
                               const QString &multiturn);
QString fieldText(double value); // "%0.3f", never "-0.000"

// --- Target list ----------------------------------------------------------------------------

enum Column {
    RECORD_NAME_IDX = 0,
    RECORD_TYPE_IDX,
    RECORD_PATH_IDX,
    RECORD_X_J1_IDX,
    RECORD_Y_J2_IDX,
    RECORD_Z_J3_IDX,
    RECORD_RZ_J4_IDX,
    RECORD_RY_J5_IDX,
    RECORD_RX_J6_IDX,
    RECORD_POSTURE_IDX,
    RECORD_CC_IDX,
    RECORD_COLUMNS
};
constexpr int kMaxTargets = 1000;

// A row as the path worker sends it.
struct TargetRow {
    bool joint = false;  // "Joint"; else "Position"
    bool linear = false; // "Linear"; else "PTP"
    Vec6 values{};
    long long posture = 0;
    long long multiturn = 0;
};
// Empty when a cell cannot be read (unknown type or path, a value that is no
// finite number, a posture that is not whole, a multiturn word that is not hex).
std::optional<TargetRow> parseRow(const QStringList &cells);
// The name of a row added from the target fields: the record's name unless it
// carries the unsaved marker "*", then "Target" and the new row count.
QString addedRowName(const QString &recordName, int rowCountAfter);
QStringList makeRow(const QString &name, bool joint, bool linear, const Vec6 &values, const QString &posture,
                    const QString &multiturn);

// Remove row r: the rows below move up one place by their contents, the
// names stay with the places, the last place goes.
void removeRow(QVector<QStringList> &rows, int r);
// The row an arrival check compares: cycle -> the last row; step -> the row
// before `pathIndex`, the last row when it is 0. -1 for an empty list.
int arrivalRow(bool cycle, int pathIndex, int rowCount);

// What one path-worker pass does, from the queue count and the flags.
enum class PathAction {
    Wait,        // motion running while held: nothing
    AbortQueued, // released: abort what still runs, restart at row 0
    Send,        // send the row at the path index
    Finish,      // list done: back to armed, nothing more
};
PathAction pathAction(long long queued, bool held, int pathIndex, int rowCount);

// --- Hold buttons and their arming ----------------------------------------------------------

struct HoldButton {
    const char *name;
    int waitFlag; // 1 ... 5
    const char *idleText;
    const char *armedText;
};
// In counter order: Home, Encoder Reset, Cycle, Step, Hand Alignment.
extern const HoldButton kHoldButtons[5];
const HoldButton &holdButton(int waitFlag);

// One tick of the arming ticker each second. Returns the wait flags (1 ... 5)
// of the buttons that fall back to idle, in counter order.
class ArmingTicker {
public:
    std::vector<int> tick(int waitFlag, std::array<std::atomic<int>, 5> &counters);

private:
    int previous_ = 0;
};

} // namespace jogcore
