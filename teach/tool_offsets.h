// Tool offsets between the teach file's tool offset table and the jog
// engine's nine entries (tool 0 ... 8; row r of the table is tool r + 1), and
// the six texts of the tool dialog.
#pragma once

#include "teach/teach_table.h"

#include <QString>

#include <array>
#include <optional>

namespace tooloffsets {

// Tools a teach file can define; tool 0 is "no tool".
constexpr int kMaxTool = 8;
// X, Y, Z in mm, Rz, Ry, Rx in degrees.
using Offset = std::array<double, 6>;
using Offsets = std::array<Offset, kMaxTool + 1>;
extern const char *const kColumns[6];

// Copies the table's rows into entries 1 ... 8. Rows past the eighth have no
// entry and are left out; entries without a row keep their values.
void load(const TeachTable &table, Offsets &offsets);
// Writes entries 1 ... 8 into the rows that exist (row r from entry r + 1);
// returns the last row written, -1 when the table has none.
int store(const Offsets &offsets, TeachTable &table);

// The six field texts as offsets: each must be a finite number.
std::optional<Offset> parseFields(const std::array<QString, 6> &texts);
// A value as its field shows it: 0.0, 25.0, 2.5, 0.125.
QString fieldText(double value);

} // namespace tooloffsets
