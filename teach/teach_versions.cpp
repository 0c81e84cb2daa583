/*
 * Stores numbered copies of a program's teach file in a folder of its own and reads them back.
 * keep() drives the writing side: it lists what is there, compares the content with the newest
 * copy, names the changed records, picks a number, saves, then removes the oldest. list(), read()
 * and content() lead back from folder to descriptions to the original bytes. Nothing is cached
 * between calls: the folder on disk is the state, and keep() and nextNumber() rely on list()
 * returning the newest first.
 */
#include "teach/teach_versions.h"

#include "platform/pyjson.h"
#include "platform/save_file.h"
#include "teach/teach_diff.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr const char *kSuffix = ".version";

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Owner-only: versions hold whatever the operator taught.
void makeFolder(const std::string &path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) throw std::runtime_error("cannot make " + path + ": " + ec.message());
    fs::permissions(path, fs::perms::owner_all, ec);
}

// Pads to eight digits, so 42 becomes "00000042.version" and names sort in number order; a longer
// number simply makes a longer name.
std::string fileName(long number) {
    char name[32];
    std::snprintf(name, sizeof name, "%08ld", number);
    return std::string(name) + kSuffix;
}

} // namespace

// Takes just the last path component of the program, so "jobs/a.json" gets the folder "a.json".
// Programs that differ only in their directory share one set of versions.
std::string TeachVersions::programFolder(const std::string &program) const {
    return (fs::path(folder_) / fs::path(program).filename()).string();
}

TeachVersions::Version TeachVersions::read(const std::string &path) {
    const std::string all = readAll(path);
    // The description ends at the first newline, so it has to stay on one line when written.
    const std::size_t nl = all.find('\n');
    if (nl == std::string::npos) throw std::runtime_error("no description in " + path);
    Version v;
    v.path = path;
    try {
        const pyjson::Value meta = pyjson::loads(all.substr(0, nl));
        // The number comes from the description, not from the file name.
        v.number = static_cast<long>(meta.at("number").asInt());
        v.info.time = meta.at("time").asString();
        v.info.who = meta.at("who").asString();
        v.info.note = meta.at("note").asString();
        for (const pyjson::Value &c : meta.at("changed").items())
            v.info.changed.push_back(c.asString());
    } catch (const std::exception &e) {
        throw std::runtime_error("bad description in " + path + ": " + e.what());
    }
    return v;
}

std::string TeachVersions::content(const Version &v) {
    const std::string all = readAll(v.path);
    const std::size_t nl = all.find('\n');
    if (nl == std::string::npos) throw std::runtime_error("no description in " + v.path);
    // Later newlines belong to the teach file: "{...}\nab\ncd" gives back "ab\ncd".
    return all.substr(nl + 1);
}

std::vector<TeachVersions::Version> TeachVersions::list(const std::string &program) const {
    std::vector<Version> out;
    std::error_code ec;
    // With an error code passed in, a program without a folder yet yields an empty list instead of
    // an exception.
    for (const auto &entry : fs::directory_iterator(programFolder(program), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= std::string(kSuffix).size() || name[0] == '.' ||
            name.compare(name.size() - std::string(kSuffix).size(), std::string::npos, kSuffix) != 0)
            continue;
        try {
            out.push_back(read(entry.path().string()));
        } catch (const std::exception &) {
            // A file that is not a version is none of ours to show.
        }
    }
    std::sort(out.begin(), out.end(), [](const Version &a, const Version &b) { return a.number > b.number; });
    return out;
}

// One past every version file's number, read from its name: a file that
// cannot be read still holds its number, so it is never overwritten.
long TeachVersions::nextNumber(const std::string &program, const std::vector<Version> &kept) const {
    long newest = kept.empty() ? 0 : kept.front().number;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(programFolder(program), ec)) {
        const std::string name = entry.path().filename().string();
        const std::size_t digits = name.size() - std::string(kSuffix).size();
        // The length test has to come first: for a name shorter than the suffix the subtraction
        // above wraps around, and `digits` must not be used.
        if (name.size() <= std::string(kSuffix).size() ||
            name.compare(digits, std::string::npos, kSuffix) != 0)
            continue;
        char *end = nullptr;
        const long n = std::strtol(name.c_str(), &end, 10);
        // The digits must reach right up to the suffix: "00000012.version" counts as 12, while
        // "12a.version" stops at the letter and is ignored.
        if (end == name.c_str() + digits && n > newest) newest = n;
    }
    return newest + 1;
}

bool TeachVersions::keep(const std::string &program, const std::string &content, Info info) {
    const std::vector<Version> kept = list(program);
    std::string newest;
    if (!kept.empty()) {
        try {
            newest = TeachVersions::content(kept.front());
        } catch (const std::exception &) {
        }
        if (newest == content) return false;
    }
    // Names given by the caller are kept as they are. The first version has nothing to be compared
    // with and gets none.
    if (info.changed.empty() && !newest.empty()) {
        try {
            info.changed = teachdiff::changedRecords(teachdiff::diff(newest, content));
        } catch (const std::exception &) {
            // Not JSON on one side: kept all the same, without the record names.
        }
    }
    const long number = nextNumber(program, kept);
    pyjson::Value meta = pyjson::Value::object();
    meta.set("number", pyjson::Value(static_cast<long long>(number)));
    meta.set("time", info.time);
    meta.set("who", info.who);
    meta.set("note", info.note);
    pyjson::Value::Array changed;
    for (const std::string &c : info.changed)
        changed.emplace_back(c);
    meta.set("changed", pyjson::Value(changed));

    // Made separately from the program's folder, so that the versions folder itself also gets the
    // owner-only permissions.
    makeFolder(folder_);
    const std::string dir = programFolder(program);
    makeFolder(dir);
    platform::saveFile(dir + "/" + fileName(number), pyjson::dumps(meta) + "\n" + content, 0600, false);

    // The oldest go once the new one is safely there.
    for (std::size_t i = static_cast<std::size_t>(kKeep) - 1; i < kept.size(); ++i) {
        // `kept` was listed before the save, so 49 old versions stay beside the new one: with 50
        // listed, just kept[49], the oldest, goes. A failed removal is ignored and comes up again
        // at the next keep().
        std::error_code ec;
        fs::remove(kept[i].path, ec);
    }
    return true;
}
