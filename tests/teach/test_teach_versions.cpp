// Kept teach-file versions on real files: what changed, the ring of the newest
// ones, whole writes under kill -9, and the field engineers' tool lines.
#include "teach/teach_diff.h"
#include "teach/teach_versions.h"
#include "teach/teachfile_tool.h"

#include "teach_test_util.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace teachtest;

namespace {

// A teach file whose record "pick" element 1 has PosX `x`.
std::string teachFile(double x, const std::string &description = "") {
    // Only the third record varies, so two calls can differ only in PosX and Description of "pick"
    // element 1. std::to_string writes six decimals, so 2.0 becomes 2.000000. The description goes
    // in unescaped: a quote or backslash in it would break the JSON.
    return R"({"version": "100", "teach_data": [)"
           R"({"idx": 1, "PositionName": "home", "Array": -1, "PosX": 0.0, "Description": ""}, )"
           R"({"idx": 2, "PositionName": "pick", "Array": 0, "PosX": 1.0, "Description": ""}, )"
           R"({"idx": 3, "PositionName": "pick", "Array": 1, "PosX": )" +
           std::to_string(x) + R"(, "Description": ")" + description + R"("}]})";
}

// Time and user are fixed so that the tool's listing can be compared as text. The list of changed
// records is passed empty; the names that tests later find there are filled in by keep().
TeachVersions::Info info(const std::string &note) { return {"2026-12-15 10:00:00", "USER op", {}, note}; }

// Joins both streams, normal output first, so an empty `out` means that nothing was printed on
// either.
int tool(std::vector<std::string> args, std::string &out) {
    std::ostringstream o, e;
    const int rc = teachfileTool(args, o, e);
    out = o.str() + e.str();
    return rc;
}

} // namespace

TEST(TeachDiff, NamesTheChangedRecordsAndFieldsWhateverTheirOrder) {
    struct Case {
        const char *what;
        std::string before, after;
        std::vector<std::string> expected; // "record: fields"
    };
    // The same two records in opposite order: matching them by position would report both as
    // changed.
    const std::string a =
        R"({"teach_data": [{"PositionName": "a", "PosX": 1}, {"PositionName": "b", "PosX": 2}]})";
    const std::string reordered =
        R"({"teach_data": [{"PositionName": "b", "PosX": 2}, {"PositionName": "a", "PosX": 1}]})";
    // The expected texts also fix how a record is named: Array 1 gives "pick [1]", Array -1 just
    // "a", and a record outside teach_data gets its table and position, "tool_data: 0". The NaN
    // case needs its own rule, as NaN never equals itself in a plain comparison.
    const Case cases[] = {
        {"same", teachFile(2.0), teachFile(2.0), {}},
        {"reordered", a, reordered, {}},
        {"one field", teachFile(2.0), teachFile(3.5), {"pick [1]: PosX"}},
        {"two fields", teachFile(2.0), teachFile(3.5, "moved"), {"pick [1]: Description,PosX"}},
        {"added",
         R"({"teach_data": []})",
         R"({"teach_data": [{"PositionName": "a", "Array": -1}]})",
         {"a: (added)"}},
        {"0 is 0.0",
         R"({"teach_data": [{"PositionName": "a", "PosX": 0}]})",
         R"({"teach_data": [{"PositionName": "a", "PosX": 0.0}]})",
         {}},
        {"NaN is NaN",
         R"({"teach_data": [{"PositionName": "a", "PosX": NaN}]})",
         R"({"teach_data": [{"PositionName": "a", "PosX": NaN}]})",
         {}},
        {"other table",
         R"({"tool_data": [{"ToolNo": 1}]})",
         R"({"tool_data": [{"ToolNo": 2}]})",
         {"tool_data: 0: ToolNo"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> got;
        for (const auto &change : teachdiff::diff(c.before, c.after)) {
            std::string fields;
            // The comma goes in only once there is text before it. The order is checked too:
            // Description comes before PosX, although the file has them the other way round.
            for (const auto &f : change.fields)
                fields += (fields.empty() ? "" : ",") + f;
            got.push_back(change.record + ": " + fields);
        }
        EXPECT_EQ(got, c.expected);
    }
    // Text that does not parse must throw, not pass for an empty file in which everything was
    // added or removed.
    EXPECT_THROW(teachdiff::diff("{", "{}"), std::runtime_error);
}

TEST(TeachVersions, KeepsTheNewestFiftyOwnerOnlyWithWhatChanged) {
    TempDir tmp;
    TeachVersions versions(tmp.path("versions"));
    EXPECT_TRUE(versions.keep("pick", teachFile(0.0), info("downloaded")));
    // The refused call must not use up a number either: the numbers checked below count on the
    // next version being 2.
    EXPECT_FALSE(versions.keep("pick", teachFile(0.0), info("saved")))
        << "the same bytes again are no version";
    // Version 1 holds teachFile(0), so teachFile(i) becomes version i + 1 and the last one is 61.
    for (int i = 1; i <= 60; ++i)
        ASSERT_TRUE(versions.keep("pick", teachFile(i), info("saved")));
    const auto list = versions.list("pick");
    ASSERT_EQ(list.size(), static_cast<std::size_t>(TeachVersions::kKeep));
    EXPECT_EQ(list.front().number, 61);
    // 61 versions less the 50 kept leaves 12 as the oldest: 12 to 61 is 50 numbers.
    EXPECT_EQ(list.back().number, 12);
    EXPECT_EQ(TeachVersions::content(list.front()), teachFile(60));
    // The change is measured against the version before, here teachFile(59) against teachFile(60).
    EXPECT_EQ(list.front().info.changed, std::vector<std::string>{"pick [1]"});
    EXPECT_EQ(list.front().info.who, "USER op");
    EXPECT_TRUE(versions.list("other").empty());

    struct stat st {};
    ASSERT_EQ(::stat(versions.programFolder("pick").c_str(), &st), 0);
    // The mask drops the file type bits, leaving only the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(list.front().path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A version file that cannot be read still holds its number: the next
// version goes past it and it is left as it was.
TEST(TeachVersions, AnUnreadableNewestVersionIsNeverOverwritten) {
    TempDir tmp;
    TeachVersions versions(tmp.path("versions"));
    ASSERT_TRUE(versions.keep("pick", teachFile(1), info("saved")));
    // The name follows the store's own pattern, the number padded to eight digits, so this file
    // occupies number 2.
    const std::string damaged = versions.programFolder("pick") + "/00000002.version";
    std::ofstream(damaged) << "no description line";
    ASSERT_TRUE(versions.keep("pick", teachFile(2), info("saved")));
    const auto list = versions.list("pick");
    // The damaged file is left out of the list but still counts for numbering, hence two entries
    // with 3 as the newest.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().number, 3);
    EXPECT_EQ(TeachVersions::content(list.front()), teachFile(2));
    std::ifstream in(damaged);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "no description line");
}

// A pendant killed while it writes versions leaves whole versions only.
TEST(TeachVersions, AKillDuringAWriteLeavesNoPartialVersion) {
    TempDir tmp;
    const std::string dir = tmp.path("versions");
    // The long description makes each write take longer, so the kill is more likely to land inside
    // one.
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "x";
    // The child loops without end and never returns into the test framework; only the SIGKILL
    // below stops it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TeachVersions versions(dir);
        for (int i = 0;; ++i)
            versions.keep("pick", teachFile(i, big), info("saved"));
    }
    // Let it write a good many, then kill it wherever it is.
    for (int i = 0; i < 2000 && TeachVersions(dir).list("pick").size() < 20; ++i)
        ::usleep(5000);
    ::kill(child, SIGKILL);
    // Reaping the child first makes sure that nothing is still being written when the folder is
    // read.
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto list = TeachVersions(dir).list("pick");
    ASSERT_FALSE(list.empty());
    for (const auto &v : list) {
        const std::string content = TeachVersions::content(v);
        // The child counts from 0 and versions from 1, so version n must hold teachFile(n - 1),
        // even after older ones have been dropped.
        EXPECT_EQ(content, teachFile(v.number - 1, big)) << v.path;
    }
    // Only versions and the hidden leftovers of the killed write are there.
    for (const auto &e : std::filesystem::directory_iterator(TeachVersions(dir).programFolder("pick"))) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name[0] == '.' || name.size() > 8) << name;
    }
}

TEST(TeachfileTool, VersionsAndDiffForFieldEngineers) {
    TempDir tmp;
    TeachVersions versions(tmp.path("versions"));
    versions.keep("pick", teachFile(1.0), info("downloaded"));
    versions.keep("pick", teachFile(2.0), info("saved"));
    std::string out;
    ASSERT_EQ(tool({"versions", tmp.path("versions"), "pick"}, out), 0) << out;
    std::istringstream lines(out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    // rfind from position 0 only tests the start of the line, so whatever follows the changed
    // records is left open. The newest version comes first; the first one kept shows "-" as it has
    // no predecessor.
    EXPECT_EQ(first.rfind("2  2026-12-15 10:00:00  USER op  saved  pick [1]  ", 0), 0u) << first;
    EXPECT_EQ(second.rfind("1  2026-12-15 10:00:00  USER op  downloaded  -  ", 0), 0u) << second;
    EXPECT_EQ(tool({"versions", tmp.path("versions"), "none"}, out), 1);

    // A kept version and a plain teach file compare alike.
    const auto list = versions.list("pick");
    // list[1] is the older version with PosX 1.0, equal to this file; list[0] has 2.0. The exit
    // codes tell the outcomes apart: 0 for no difference, 3 for differences, 1 for a file that is
    // missing.
    spit(tmp.path("plain"), teachFile(1.0));
    EXPECT_EQ(tool({"diff", list[1].path, tmp.path("plain")}, out), 0) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(tool({"diff", tmp.path("plain"), list[0].path}, out), 3);
    EXPECT_EQ(out, "pick [1]: PosX\n");
    EXPECT_EQ(tool({"diff", tmp.path("plain"), tmp.path("missing")}, out), 1);
}
