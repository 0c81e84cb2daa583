/*
 * Runs the command-line tool inside the test process: the arguments go in as a list, two string
 * streams stand in for standard output and error, and the return value is the exit code. That code
 * is 0 on success, 1 when a file cannot be read, understood or written, and 2 when the command
 * line itself is wrong.
 */
#include "teach/teachfile_tool.h"

#include "teach_test_util.h"

#include <sstream>

using namespace teachtest;

namespace {

// Replaces both texts on each call, so nothing from an earlier run is left in them.
int run(std::vector<std::string> args, std::string &out, std::string &err) {
    std::ostringstream o, e;
    int rc = teachfileTool(args, o, e);
    out = o.str();
    err = e.str();
    return rc;
}

} // namespace

TEST(TeachfileTool, CopyKeepsTheLayoutAndMayOverwriteItsInput) {
    TempDir tmp;
    const std::string in = tmp.path("prog");
    spit(in, slurp(fixture("legacy_in.json")));
    std::string out, err;
    // With the same path twice, the input must be read to its end before the output replaces it.
    EXPECT_EQ(run({"copy", in, in}, out, err), 0) << err;
    EXPECT_EQ(slurp(in), slurp(fixture("legacy_out.json")));
    EXPECT_EQ(run({"copy", fixture("current_in.json"), tmp.path("cur")}, out, err), 0) << err;
    EXPECT_EQ(slurp(tmp.path("cur")), slurp(fixture("current_out.json")));
    // Holds the output of the latest run only: a successful copy prints nothing.
    EXPECT_TRUE(out.empty());
}

TEST(TeachfileTool, ShowPrintsMarkerAndAlignedTables) {
    std::string out, err;
    ASSERT_EQ(run({"show", fixture("legacy_in.json")}, out, err), 0) << err;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "version \"1.0\" (legacy layout)");
    // Passes over the line between the marker and the first heading.
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(line, "teach data: 8 rows");
    std::string header;
    std::getline(lines, header);
    ASSERT_EQ(header.rfind("idx  PositionName  Array  DataType", 0), 0u) << header;
    // Numbers are right-aligned under their heading: the last digit of each
    // DataType cell sits under the heading's last letter.
    const std::size_t end = header.find("DataType") + 7;
    const char types[] = {'1', '1', '1', '2', '5', '5', '0', '1'};
    for (char t : types) {
        std::getline(lines, line);
        ASSERT_GT(line.size(), end);
        EXPECT_EQ(line[end], t) << line;
    }
    EXPECT_NE(out.find("\nframe offsets: 1 rows\n"), std::string::npos);
    EXPECT_NE(out.find("\ntool offsets: 2 rows\n"), std::string::npos);
}

TEST(TeachfileTool, BadInputGivesAnErrorAndANonZeroExit) {
    TempDir tmp;
    spit(tmp.path("bad"), "{\"version\": \"x\"}");
    struct Case {
        std::vector<std::string> args;
        int rc;
        const char *err;
    } cases[] = {
        {{"show", tmp.path("bad")}, 1, "is not a number"},
        {{"show", tmp.path("none")}, 1, "cannot read"},
        {{"copy", tmp.path("bad"), tmp.path("out")}, 1, "is not a number"},
        {{"copy", fixture("legacy_in.json"), tmp.path("no/such/dir/out")}, 1, "cannot write"},
        {{"show"}, 2, "usage"},
        {{"move", "a", "b"}, 2, "usage"},
    };
    for (const Case &c : cases) {
        std::string out, err;
        EXPECT_EQ(run(c.args, out, err), c.rc) << c.args[0];
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
    // Neither failed copy may leave an output file, whether the input or the target was at fault.
    EXPECT_EQ(tmp.entries(), QStringList{"bad"});
}
