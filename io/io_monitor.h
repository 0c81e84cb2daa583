// The rules of the I/O monitor and the manual outputs, without widgets or
// link: which indicators a new reading changes, which outputs a status word
// marks on, the output families with their texts, and the paging of the
// jog/teaching page's output groups.
#pragma once

#include <QString>

#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace io_monitor {

// The two most recent readings of a group of inputs, filled in turn. Before
// the first reading both hold characters that match neither "0" nor "1", so
// the first reading changes every input.
class InputBuffers {
public:
    explicit InputBuffers(int width);
    // Stores `reading` in the buffer whose turn it is and returns the other
    // one, the reading before.
    QString step(const QString &reading);
    int count() const; // which buffer the next reading goes into (0 or 1)

private:
    mutable std::mutex mutex_;
    QString buffers_[2];
    int count_ = 0;
};

// Inputs whose character differs between `before` and `now`, as (input
// number, on), input 1 first. A digital-input reading holds input 1 last
// (highest address first); an arm-input text holds input 1 first. A
// character other than "0" or "1" in `now` paints nothing.
enum class Order { HighestFirst, LowestFirst };
std::vector<std::pair<int, bool>> changedInputs(const QString &before, const QString &now, Order order);

// The arm-input text of the arm I/O word: entry i is bit i, 8 entries.
QString armInputText(long long armWord);

// Digital outputs in an output word, DO1 first: with the external I/O block
// bits 0-31 of its output word (a negative word read as unsigned 32 bits),
// otherwise bits 16-31 of the standard I/O word (DO1 ... DO16).
std::vector<int> outputBits(long long word, bool externalIo);
// Arm outputs AO1 ... AO4: bits 16-19 of the arm I/O word.
std::array<int, 4> armOutputBits(long long armWord);

// The four families of output buttons and what their handlers show.
enum class Family { TeachDO, PageDO, TeachAO, PageAO };
struct FamilyRow {
    Family family;
    const char *button; // object name, %1 the output number
    int count;
    bool arm;           // arm outputs (AOArr) rather than digital outputs (DOArr)
    const char *status; // status-label text, %1 number, %2 ON/OFF
    const char *tag;    // history tag, %1 number
};
const std::array<FamilyRow, 4> &families();
const FamilyRow &family(Family f);
QString buttonName(Family f, int n);
QString statusText(Family f, int n, bool on);
QString historyTag(Family f, int n);

// Paging of the jog/teaching page's output groups: states 0-3 the digital
// output panels, 4 the arm outputs. Only a model with the external I/O block
// reaches panels 3 and 4 (outputs 17-32). Returns the new state, or the same one when the button
// does nothing there.
constexpr int kArmPanel = 4;
int pageDown(int state, bool externalIo);
int pageUp(int state, bool externalIo);
// Object name of the panel of a state.
QString panelName(int state);

} // namespace io_monitor
