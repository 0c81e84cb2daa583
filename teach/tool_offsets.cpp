/*
 * Copies tool offsets between a table and a fixed array, and converts single offsets from and to
 * field text. Both copies pair row r with entry r + 1 and stop at the shorter side, so entry 0 is
 * never touched.
 */
#include "teach/tool_offsets.h"

#include "model/number_text.h"

#include <cmath>

namespace tooloffsets {

const char *const kColumns[6] = {"OfsX", "OfsY", "OfsZ", "OfsRz", "OfsRy", "OfsRx"};

void load(const TeachTable &table, Offsets &offsets) {
    for (int r = 0; r < table.rowCount() && r < kMaxTool; ++r)
        for (std::size_t i = 0; i < 6; ++i)
            offsets[static_cast<std::size_t>(r + 1)][i] = table.realValue(r, kColumns[i]);
}

// No rows are added: with three rows, entries 1 to 3 are written and 2 is returned.
int store(const Offsets &offsets, TeachTable &table) {
    int last = -1;
    for (int r = 0; r < table.rowCount() && r < kMaxTool; ++r) {
        for (std::size_t i = 0; i < 6; ++i)
            table.setValue(r, kColumns[i], pyjson::Value(offsets[static_cast<std::size_t>(r + 1)][i]));
        last = r;
    }
    return last;
}

// One bad field rejects all six, so no partial offset gets out.
std::optional<Offset> parseFields(const std::array<QString, 6> &texts) {
    Offset out{};
    for (std::size_t i = 0; i < 6; ++i) {
        // NaN or infinity would reach the controller as a tool definition.
        if (!teachtext::parseReal(texts[i].trimmed().toStdString(), out[i]) || !std::isfinite(out[i]))
            return std::nullopt;
    }
    return out;
}

QString fieldText(double value) { return QString::fromStdString(teachtext::pyStr(pyjson::Value(value))); }

} // namespace tooloffsets
