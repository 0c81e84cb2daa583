/*
 * Runs the teachfile subcommands and turns their outcome into an exit code. teachfileTool() first
 * tries the two that work on versions and differences, then checks for copy and show, which go
 * through TolvarTeachFile. Results go to `out`, usage and error messages to `err`. formatTable()
 * lays out the tables for show and can be called on its own.
 */
#include "teach/teachfile_tool.h"

#include "model/number_text.h"
#include "teach/hrk_exception.h"
#include "teach/teach_diff.h"
#include "teach/teach_table.h"
#include "teach/teach_versions.h"
#include "teach/tolvarteach_HRK.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

const char *const kUsage = "usage: teachfile copy IN OUT\n"
                           "       teachfile show IN\n"
                           "       teachfile versions DIR PROGRAM\n"
                           "       teachfile diff A B\n";

// A teach file's text, or the teach file inside a kept version.
std::string teachText(const std::string &path) {
    try {
        // read() acts as the test for a kept version: it throws unless the first line is a
        // description with the expected entries. content() alone would not do, since it just cuts
        // after the first newline and would drop the first line of a plain teach file.
        return TeachVersions::content(TeachVersions::read(path));
    } catch (const std::exception &) {
    }
    // Reached for plain teach files and also for paths that cannot be opened, which then fail here
    // with a message about the path.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string joined(const std::vector<std::string> &items) {
    std::string out;
    for (const std::string &i : items)
        out += (out.empty() ? "" : ", ") + i;
    return out;
}

int versionsTool(const std::string &dir, const std::string &program, std::ostream &out) {
    const std::vector<TeachVersions::Version> list = TeachVersions(dir).list(program);
    // A missing folder and one without readable versions look the same here, because list()
    // returns an empty list for both.
    if (list.empty()) {
        out << "no versions of " << program << " in " << dir << "\n";
        return 1;
    }
    for (const TeachVersions::Version &v : list)
        out << v.number << "  " << v.info.time << "  " << v.info.who << "  " << v.info.note << "  "
            << (v.info.changed.empty() ? "-" : joined(v.info.changed)) << "  " << v.path << "\n";
    return 0;
}

int diffTool(const std::string &a, const std::string &b, std::ostream &out) {
    // Exceptions from reading or comparing are left to teachfileTool(), which reports them and
    // returns 1, so 3 is kept for files that really differ.
    const std::vector<teachdiff::RecordChange> changes = teachdiff::diff(teachText(a), teachText(b));
    for (const teachdiff::RecordChange &c : changes)
        out << c.record << ": " << joined(c.fields) << "\n";
    return changes.empty() ? 0 : 3;
}

// Width on a terminal: one column per UTF-8 character.
std::size_t displayWidth(const std::string &s) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is the two bytes C3
    // A9, of which just C3 counts, giving 1.
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void pad(std::string &line, const std::string &text, std::size_t width, bool right) {
    // The min() keeps the unsigned subtraction from wrapping when the text is wider than the
    // column; the gap is then empty. Width 6 and "12" give four spaces.
    std::string gap(width - std::min(width, displayWidth(text)), ' ');
    line += right ? gap + text : text + gap;
}

} // namespace

std::string formatTable(const TeachTable &table) {
    const std::vector<std::string> cols = table.columns();
    if (cols.empty()) return "(no columns)\n";
    std::vector<std::vector<std::string>> cells(static_cast<std::size_t>(table.rowCount()));
    std::vector<std::size_t> width;
    std::vector<bool> right;
    for (const std::string &c : cols) {
        // Widths start at the header's and grow with the cells below, so the whole table has to be
        // read before the first line can be put out.
        width.push_back(displayWidth(c));
        TeachTable::Type t = table.columnType(c);
        // Alignment follows the column's type, not the single cell, so the header and a "NaN" in a
        // number column are right-aligned too.
        right.push_back(t == TeachTable::Type::Int32 || t == TeachTable::Type::Int64 ||
                        t == TeachTable::Type::Real);
    }
    for (int r = 0; r < table.rowCount(); ++r) {
        auto &row = cells[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < cols.size(); ++c) {
            pyjson::Value v = table.value(r, cols[c]);
            std::string text = v.isNull() ? "NaN" : teachtext::pyStr(v);
            width[c] = std::max(width[c], displayWidth(text));
            row.push_back(std::move(text));
        }
    }
    std::string out;
    auto emit = [&](const std::vector<std::string> &texts) {
        std::string line;
        for (std::size_t c = 0; c < texts.size(); ++c) {
            if (c) line += "  ";
            pad(line, texts[c], width[c], right[c]);
        }
        // Drops the padding after the last cell. For a line of spaces alone, npos + 1 is 0 and the
        // whole line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    };
    emit(cols);
    for (const auto &row : cells)
        emit(row);
    return out;
}

int teachfileTool(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    const bool copy = args.size() == 3 && args[0] == "copy";
    const bool show = args.size() == 2 && args[0] == "show";
    try {
        if (args.size() == 3 && args[0] == "versions") return versionsTool(args[1], args[2], out);
        if (args.size() == 3 && args[0] == "diff") return diffTool(args[1], args[2], out);
    } catch (const std::exception &e) {
        err << "teachfile: " << e.what() << "\n";
        return 1;
    }
    // A known subcommand with the wrong number of arguments ends up here as well, because the
    // count is part of each test above.
    if (!copy && !show) {
        err << kUsage;
        return 2;
    }
    try {
        // show passes an empty output path, as it never writes.
        TolvarTeachFile file(args[1], copy ? args[2] : std::string());
        TolvarTeachFile::Data d = file.readDataFrame();
        if (copy) {
            // Takes no table: the object writes what it holds, so readDataFrame() has to come
            // first.
            file.writeDataFrame();
            return 0;
        }
        const bool legacy = TolvarTeachFile::isLegacy(d.version);
        out << "version " << pyjson::dumps(d.version) << " (" << (legacy ? "legacy" : "current")
            << " layout)\n";
        // Borrowed pointers: `d` owns the tables and outlives this list.
        const std::pair<const char *, const TeachTable *> tables[] = {
            {"teach data", d.teach.get()}, {"frame offsets", d.frame.get()}, {"tool offsets", d.tool.get()}};
        for (const auto &t : tables) {
            out << "\n" << t.first << ": " << t.second->rowCount() << " rows\n";
            out << formatTable(*t.second);
        }
        return 0;
    } catch (const HRK_Error &e) {
        err << "teachfile: " << e.what() << "\n";
        return 1;
    }
}
