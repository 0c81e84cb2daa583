/*
 * Turns raw readings and status words into what the I/O displays show, and looks up button names,
 * texts and page moves in fixed tables. An input reading passes through InputBuffers::step(), and
 * the earlier reading it returns can serve as the `before` that changedInputs() compares with the
 * new one. Output words need no such memory: outputBits() and armOutputBits() simply unpack them.
 * Only InputBuffers holds state that changes, and a mutex guards it.
 */
#include "io/io_monitor.h"

namespace io_monitor {

namespace {

// Outside the range of states 0 to 4, so a table entry can hold it without naming a panel; step()
// turns it back into the current state.
constexpr int kStay = -1;

// Where Down and Up lead from each state, with the external I/O block and without.
struct PageStep {
    int downExternal, downOther, upExternal, upOther;
};
// Indexed by state. Without the external block, Down from 1 leads to 4 and Up from 4 back to 1, so
// states 2 and 3 are passed over.
constexpr std::array<PageStep, 5> kPaging{{
    {1, 1, kStay, kStay},
    {2, kArmPanel, 0, 0},
    {3, kStay, 1, 1},
    {kArmPanel, kStay, 2, kStay},
    {kStay, kStay, 3, 1},
}};
constexpr std::array<const char *, 5> kPanels{
    {"tchDOPage1", "tchDOPage2", "tchDOPage3", "tchDOPage4", "tchAOPage1"}};

// Rows must stand in the order of the Family enum: family() indexes by the enum's value and does
// not look at the `family` member.
const std::array<FamilyRow, 4> kFamilies{{
    {Family::TeachDO, "tchOutBtn_%1", 32, false, "DOUT %1 %2", "DO%1"},
    {Family::PageDO, "DO%1Btn", 32, false, "DOUT %1 %2", "DO%1"},
    {Family::TeachAO, "tchAOutBtn_%1", 4, true, "AOUT %1 %2", "AO%1"},
    {Family::PageAO, "AO%1Btn", 4, true, "Arm OUT %1 %2", "AO%1"},
}};

int step(int state, int PageStep::*move) {
    if (state < 0 || state >= static_cast<int>(kPaging.size())) return state;
    const int next = kPaging[static_cast<std::size_t>(state)].*move;
    return next == kStay ? state : next;
}

} // namespace

InputBuffers::InputBuffers(int width) {
    // '-' is neither reading of a bit.
    buffers_[0] = buffers_[1] = QString(width, QLatin1Char('-'));
}

QString InputBuffers::step(const QString &reading) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Overwrites the older reading, so the other buffer still holds the one just before this.
    buffers_[count_] = reading;
    const QString before = buffers_[1 - count_];
    count_ = 1 - count_;
    return before;
}

int InputBuffers::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

std::vector<std::pair<int, bool>> changedInputs(const QString &before, const QString &now, Order order) {
    std::vector<std::pair<int, bool>> out;
    const int n = now.size();
    for (int input = 1; input <= n; ++input) {
        // With 16 characters highest first, input 1 is at index 15 and input 16 at index 0.
        const int i = order == Order::HighestFirst ? n - input : input - 1;
        const QChar c = now[i];
        // Positions that a shorter `before` lacks count as changed and are not read.
        if (i < before.size() && before[i] == c) continue;
        if (c == QLatin1Char('1') || c == QLatin1Char('0')) out.emplace_back(input, c == QLatin1Char('1'));
    }
    return out;
}

QString armInputText(long long armWord) {
    QString text(8, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i)
        if ((armWord >> i) & 1) text[i] = QLatin1Char('1');
    return text;
}

std::vector<int> outputBits(long long word, bool externalIo) {
    // Masking keeps the low 32 bits whatever the sign: -1 becomes 0xFFFFFFFF, which gives 32 ones.
    const unsigned long long w = static_cast<unsigned long long>(word) & 0xFFFFFFFFull;
    const int first = externalIo ? 0 : 16;
    std::vector<int> bits;
    for (int b = first; b < 32; ++b)
        bits.push_back(static_cast<int>((w >> b) & 1));
    return bits;
}

std::array<int, 4> armOutputBits(long long armWord) {
    std::array<int, 4> bits{};
    for (int i = 0; i < 4; ++i)
        bits[static_cast<std::size_t>(i)] = static_cast<int>((armWord >> (16 + i)) & 1);
    return bits;
}

const std::array<FamilyRow, 4> &families() { return kFamilies; }

const FamilyRow &family(Family f) { return kFamilies[static_cast<std::size_t>(f)]; }

QString buttonName(Family f, int n) { return QString::fromLatin1(family(f).button).arg(n); }

QString statusText(Family f, int n, bool on) {
    return QString::fromLatin1(family(f).status).arg(n).arg(on ? QLatin1String("ON") : QLatin1String("OFF"));
}

QString historyTag(Family f, int n) { return QString::fromLatin1(family(f).tag).arg(n); }

int pageDown(int state, bool externalIo) {
    return step(state, externalIo ? &PageStep::downExternal : &PageStep::downOther);
}

int pageUp(int state, bool externalIo) {
    return step(state, externalIo ? &PageStep::upExternal : &PageStep::upOther);
}

QString panelName(int state) {
    if (state < 0 || state >= static_cast<int>(kPanels.size())) return {};
    return QLatin1String(kPanels[static_cast<std::size_t>(state)]);
}

} // namespace io_monitor
