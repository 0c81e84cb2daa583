/*
 * Stores the I/O words sparsely and switches output bits as a motion advances. The enabled table
 * entries from armed() are handed to PendingOutputs::arm(), and switchDue() then writes each one
 * into the words at most once.
 */
#include "sim/io_words.h"

namespace sim {

std::uint32_t IoWords::get(int word) const {
    auto it = words_.find(word);
    return it == words_.end() ? 0 : it->second;
}

void IoWords::set(int word, std::uint32_t value) { words_[word] = value; }

void IoWords::setBit(long long address, bool on) {
    // Checked before the narrowing cast below. Address 33 is bit 1 of word 1.
    if (address < 0 || address >= (kLastWord + 1) * 32LL) return;
    std::uint32_t bit = 1u << (address % 32);
    std::uint32_t &word = words_[static_cast<int>(address / 32)];
    word = on ? word | bit : word & ~bit;
}

std::uint32_t IoWords::merge(int word, std::uint32_t data, std::uint32_t mask) {
    std::uint32_t &w = words_[word];
    w = (w & mask) | (data & ~mask);
    return w;
}

void PendingOutputs::arm(std::vector<MotionOutput> outputs, double length) {
    outputs_ = std::move(outputs);
    length_ = length;
}

void PendingOutputs::switchDue(double s, IoWords &io) {
    const double gone = s * length_;
    for (auto it = outputs_.begin(); it != outputs_.end();) {
        // With a length of 0.5 m and a distance of 0.1 m, kind 0 is due from s = 0.2, other kinds
        // from s = 0.8.
        bool due = it->kind == 0 ? gone >= it->distance - 1e-12 : length_ - gone <= it->distance + 1e-12;
        if (!due && s < 1) {
            ++it;
            continue;
        }
        if (due) io.setBit(it->address, it->value);
        it = outputs_.erase(it);
    }
}

std::vector<MotionOutput> MotionOutputs::armed() const {
    std::vector<MotionOutput> out;
    // Walks the definitions, so an enabled id without one yields nothing.
    for (const auto &[id, o] : table_)
        if (enabled_ & (1u << id)) out.push_back(o);
    return out;
}

} // namespace sim
