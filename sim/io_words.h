// The controller's I/O words and the motion-dependent outputs that switch
// output bits while the arm moves.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace sim {

class IoWords {
public:
    // Highest word number; every bit address of the words lies below (kLastWord + 1) * 32.
    static constexpr int kLastWord = 1023;

    std::uint32_t get(int word) const;
    void set(int word, std::uint32_t value);
    void setBit(long long address, bool on);
    // The bits set in `mask` keep their value, the others take `data`'s.
    std::uint32_t merge(int word, std::uint32_t data, std::uint32_t mask);

private:
    std::map<int, std::uint32_t> words_;
};

// One output the arm switches on its way: kind 0 once the tool centre has gone
// `distance` metres from the start, any other kind once it is within
// `distance` of the end.
struct MotionOutput {
    long long address = -1; // bit address; one outside the words is never switched
    bool value = false;
    long long kind = 0;
    double distance = 0;
};

// The outputs of one motion still to switch.
class PendingOutputs {
public:
    void arm(std::vector<MotionOutput> outputs, double length);
    // Switches those due at path parameter `s` (0 ... 1); at the end, one the
    // way never reached is dropped.
    void switchDue(double s, IoWords &io);
    double length() const { return length_; }

private:
    std::vector<MotionOutput> outputs_;
    double length_ = 0; // tool-centre way in metres
};

// The table of motion-dependent outputs (ids 0 ... 31) and which are enabled.
class MotionOutputs {
public:
    static constexpr int kCount = 32;

    void define(int id, const MotionOutput &o) { table_[id] = o; }
    void enable(std::uint32_t bits) { enabled_ |= bits; }
    void disable(std::uint32_t bits) { enabled_ &= ~bits; }
    // The enabled ones, for a motion that starts now.
    std::vector<MotionOutput> armed() const;

private:
    std::map<int, MotionOutput> table_;
    std::uint32_t enabled_ = 0;
};

} // namespace sim
