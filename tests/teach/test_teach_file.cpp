/*
 * Takes teach files through a full read and write on disk and checks both the tables in between
 * and the text that comes out. A TolvarTeachFile is built on an input path and, optionally, a
 * separate output path; without one it writes over its input. readDataFrame has to come before
 * writeDataFrame, because the write sends out the tables that the read left in the object. Callers
 * share those tables, so a cell set through the returned Data is what the next write sees. Later
 * tests use broken text, records a layout cannot hold and blocked saves, where the old file must
 * survive.
 */
#include "teach/hrk_exception.h"
#include "teach/tolvarteach_HRK.h"

#include "teach_test_util.h"

#include <QProcess>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using pyjson::Value;
using namespace teachtest;

// Reading a file and writing it back gives exactly the text the controller's
// Python tools write for the same data (fixtures made with Python's json module).
TEST(TeachFile, WritesTheSameBytesAsPython) {
    struct Case {
        const char *in, *expected;
    } cases[] = {{"current_in.json", "current_out.json"}, {"legacy_in.json", "legacy_out.json"}};
    for (const Case &c : cases) {
        TempDir tmp;
        const std::string out = tmp.path("out");
        // With two paths the fixture is only read, so it stays intact for the other tests.
        TolvarTeachFile f(fixture(c.in), out);
        f.readDataFrame();
        f.writeDataFrame();
        const std::string expected = slurp(fixture(c.expected));
        EXPECT_EQ(slurp(out), expected) << c.in;
        // The written file reads and writes back to itself.
        TolvarTeachFile again(out);
        // One path this time: the object overwrites the file it has just read, so anything the
        // first pass normalised has to be stable by now.
        again.readDataFrame();
        again.writeDataFrame();
        EXPECT_EQ(slurp(out), expected) << c.in << " written twice";
        // The folder must hold the output alone; a temporary file left over from either save would
        // show up here.
        EXPECT_EQ(tmp.entries(), QStringList{"out"});
    }
}

TEST(TeachFile, MarkerChoosesTheLayoutAndIsKeptCharacterForCharacter) {
    // The two bodies use different key names for their lists, so a marker that picked the wrong
    // layout would make the read fail on an absent list.
    const std::string legacyBody =
        R"("teachdata": [{"index": 1, "name": "a", "data": [{"comment": "", "coord": -1,
        "hand": 0, "ax": ["1", "2", "3", "4", "5", "6", "0.0", "0.0"]}]}], "baseoffset": [], "tooloffset": []})";
    const std::string currentBody =
        R"("teach_data": [{"idx": 1, "PositionName": "a"}], "frame_offset": [], "tool_offset": []})";
    // The border is the number 100: 99.9 is still legacy and 100 is current. Text markers are read
    // as numbers with blanks, a sign or an exponent allowed, so " 42 " is legacy and "+1.5e2",
    // which is 150, is current.
    struct Case {
        const char *marker;
        bool legacy;
    } cases[] = {{R"("1.0")", true},  {R"("99.9")", true}, {"99", true},          {"-5", true},
                 {R"(" 42 ")", true}, {R"("100")", false}, {"100", false},        {R"("100.50")", false},
                 {"250.0", false},    {"1e2", false},      {R"("+1.5e2")", false}};
    for (const Case &c : cases) {
        TempDir tmp;
        const std::string path = tmp.path("t");
        spit(path, std::string("{\"version\": ") + c.marker + ", " + (c.legacy ? legacyBody : currentBody));
        TolvarTeachFile f(path);
        TolvarTeachFile::Data d = f.readDataFrame();
        EXPECT_EQ(TolvarTeachFile::isLegacy(d.version), c.legacy) << c.marker;
        EXPECT_EQ(d.teach->rowCount(), 1) << c.marker;
        f.writeDataFrame();
        const std::string text = slurp(path);
        // Numbers are kept as Python writes them (1e2 reads as the real 100.0).
        std::string marker = std::string(c.marker) == "1e2" ? "100.0" : c.marker;
        // The 18 is the 17 characters up to and including the blank after the colon, plus the
        // comma behind the marker. With the marker 100.0 the first 23 characters are compared.
        EXPECT_EQ(text.substr(0, 18 + marker.size()), "{\n    \"version\": " + marker + ",") << c.marker;
        // A kept marker is not enough: the list key has to be spelled as that layout spells it, or
        // the next read would look for the wrong name.
        EXPECT_NE(text.find(c.legacy ? "\"teachdata\"" : "\"teach_data\""), std::string::npos) << c.marker;
    }
}

// Each item of an entry's data list becomes one row. The first "pick" entry has three items and
// fills rows 0 to 2, told apart by Array, while the last row is a second "pick" entry that starts
// again at Array 0.
TEST(TeachFile, LegacyEntriesBecomeRecords) {
    TolvarTeachFile f(fixture("legacy_in.json"));
    TolvarTeachFile::Data d = f.readDataFrame();
    const TeachTable &t = *d.teach;
    ASSERT_EQ(t.rowCount(), 8);
    // Row 0 expects PosMulti 0, although the word written back for it below is FF00000000: the
    // last eight hexadecimal digits are all zero. Row 1 has the word 000000F101 and so the value
    // 0xF101.
    struct Row {
        const char *name;
        long long array, type, multi, posture;
    } rows[] = {{"pick", 0, 1, 0, 5}, {"pick", 1, 1, 0xF101, 1}, {"pick", 2, 1, 0x11, 0},
                {"home", 0, 2, 0, 0}, {"count", 0, 5, 0, 0},     {"neg", 0, 5, 0, 0},
                {"odd", 0, 0, 0, 3},  {"pick", 0, 1, 0, 0}};
    for (int r = 0; r < 8; ++r) {
        const Row &e = rows[r];
        // idx runs on from 1 over all rows and does not restart with each entry.
        EXPECT_EQ(t.intValue(r, "idx"), r + 1);
        EXPECT_EQ(t.textValue(r, "PositionName"), e.name) << r;
        EXPECT_EQ(t.intValue(r, "Array"), e.array) << r;
        EXPECT_EQ(t.intValue(r, "DataType"), e.type) << r;
        EXPECT_EQ(t.intValue(r, "PosMulti"), e.multi) << r;
        EXPECT_EQ(t.intValue(r, "PosPosture"), e.posture) << r;
        // The fallback is -9 so that a missing cell cannot pass for a stored 0.
        EXPECT_EQ(t.intValue(r, "Replace", -9), 0);
        EXPECT_EQ(t.intValue(r, "RobotNo"), 1);
    }
    EXPECT_EQ(t.realValue(0, "PosX"), 10.005); // full value; rounded only when written
    EXPECT_EQ(t.intValue(0, "FrameNo"), 2);
    EXPECT_EQ(t.intValue(0, "ToolNo"), 1);
    EXPECT_EQ(t.textValue(0, "Description"), "Ablage f\xc3\xbcr Teil");
    // "home" is of kind 2, and its numbers land in the Jnt columns instead of the Pos ones.
    EXPECT_EQ(t.realValue(3, "Jnt3"), -45.1234);
    EXPECT_EQ(t.realValue(4, "VarFloat"), 2.75);
    EXPECT_EQ(t.intValue(4, "VarInt"), 2);
    EXPECT_EQ(t.realValue(5, "VarFloat"), -2.75);
    // The fraction is cut toward zero: -2.75 gives -2, where rounding down would give -3.
    EXPECT_EQ(t.intValue(5, "VarInt"), -2);
    EXPECT_EQ(t.textValue(6, "Description"), "unknown kind");
    ASSERT_EQ(d.frame->rowCount(), 1);
    EXPECT_EQ(d.frame->realValue(0, "OfsX"), 1.111);
    EXPECT_EQ(d.frame->realValue(0, "OfsRx"), 45.0);
    ASSERT_EQ(d.tool->rowCount(), 2);
    EXPECT_EQ(d.tool->intValue(1, "idx"), 2);

    // Written back: adjacent rows of one name re-form one entry, the later
    // "pick" stays an entry of its own, and the multiturn word keeps its digits.
    TempDir tmp;
    // A second object with its own output path reads the fixture again, so the fixture itself is
    // not overwritten.
    TolvarTeachFile w(fixture("legacy_in.json"), tmp.path("out"));
    w.readDataFrame();
    w.writeDataFrame();
    Value out = pyjson::loads(slurp(tmp.path("out")));
    std::vector<std::string> names;
    std::vector<std::size_t> sizes;
    // Eight rows have to fold into six entries: 3 + 1 + 1 + 1 + 1 + 1. Grouping by name alone,
    // without regard to position, would give five and move the last row away from its place.
    for (const Value &var : out.at("teachdata").items()) {
        names.push_back(var.at("name").asString());
        sizes.push_back(var.at("data").size());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"pick", "home", "count", "neg", "odd", "pick"}));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 1, 1, 1, 1, 1}));
    const Value &pick = out.at("teachdata")[0].at("data");
    EXPECT_EQ(pick[0].at("mt"), Value("FF00000000"));
    // The word is ten digits wide with leading zeros, so 0xF101 stands as 000000F101.
    EXPECT_EQ(pick[1].at("mt"), Value("000000F101"));
}

// What the legacy layout cannot hold: an integer record goes as a number
// (with its integer value), an undefined record as a kind-0 entry, and a
// pulse record refuses the save without touching the file.
TEST(TeachFile, LegacyWriteOfRecordsItHasNoKindFor) {
    // Works on a copy, since this test saves over the file it reads.
    TempDir tmp;
    const std::string path = tmp.path("prog");
    spit(path, slurp(fixture("legacy_in.json")));
    {
        TolvarTeachFile f(path);
        auto t = f.readDataFrame().teach;
        // Row 4 is "count", read as kind 5. VarFloat is set to 0.0, so the 7.0 found after the
        // round trip can only have come from VarInt.
        t->setValue(4, "DataType", Value(4));
        t->setValue(4, "VarInt", Value(7));
        t->setValue(4, "VarFloat", Value(0.0));
        // Row 0 is the first element of "pick". It loses its kind but must keep its place, name,
        // description and posture, which the checks after the reload confirm.
        t->setValue(0, "DataType", Value(0));
        f.writeDataFrame();
    }
    // A new object reads the saved file, so the checks see what reached the disk and not the
    // tables still held in memory.
    TolvarTeachFile f(path);
    auto t = f.readDataFrame().teach;
    EXPECT_EQ(t->rowCount(), 8);
    EXPECT_EQ(t->intValue(4, "DataType"), 5);
    EXPECT_EQ(t->realValue(4, "VarFloat"), 7.0);
    EXPECT_EQ(t->intValue(4, "VarInt"), 7);
    EXPECT_EQ(t->intValue(0, "DataType"), 0);
    EXPECT_EQ(t->textValue(0, "PositionName"), "pick");
    EXPECT_EQ(t->textValue(0, "Description"), "Ablage f\xc3\xbcr Teil");
    EXPECT_EQ(t->intValue(0, "PosPosture"), 5);

    // Taken after the first save, so this is the text that the refused save has to leave alone.
    const std::string before = slurp(path);
    t->setValue(3, "DataType", Value(3));
    try {
        f.writeDataFrame();
        // FAIL returns from the test, so the comparison at the end is reached only when the save
        // was refused.
        FAIL() << "a pulse record was written to a legacy file";
    } catch (const HRK_Error &e) {
        // Row 3 is "home"; the message has to name the record, so that a user can find it among
        // many.
        EXPECT_NE(std::string(e.what()).find("\"home\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(slurp(path), before);
}

TEST(TeachFile, CurrentLayoutValuesComeBack) {
    TolvarTeachFile f(fixture("current_in.json"));
    TolvarTeachFile::Data d = f.readDataFrame();
    const TeachTable &t = *d.teach;
    ASSERT_EQ(t.rowCount(), 3);
    EXPECT_EQ(d.version, Value("100"));
    // This is 2 to the power 53 plus 1. Passing through a double on the way would turn the final 3
    // into a 2.
    EXPECT_EQ(t.intValue(0, "Pls1"), 9007199254740993LL); // beyond a double's 53 bits
    EXPECT_TRUE(t.isMissing(1, "Replace"));               // absent key: missing cell
    EXPECT_TRUE(t.isMissing(1, "PosX"));                  // NaN token: missing real
    // The sign bit is tested because -0.0 compares equal to 0.0, and an ordinary comparison would
    // not notice a lost sign.
    EXPECT_TRUE(std::signbit(t.realValue(0, "PosY")));
    EXPECT_EQ(t.textValue(1, "Description"), "emoji \xf0\x9f\x98\x80");
    EXPECT_EQ(t.columnType("Jnt1"), TeachTable::Type::Real);
    EXPECT_TRUE(t.hasColumn("Extra"));
    EXPECT_FALSE(t.hasColumn("Position Name")); // absent from every record: no column
    // The literal is split because c is a hexadecimal digit: written in one piece, the escape
    // would run on into "ck" and no longer mean the byte BC.
    EXPECT_EQ(d.frame->textValue(0, "Description"), "Werkst\xc3\xbc"
                                                    "ck");
    // An empty list gives a table with no rows, not a null pointer.
    EXPECT_EQ(d.tool->rowCount(), 0);
}

// A long file, its lists read straight into tables and written back, gives
// the bytes Python's json module writes for the same file.
TEST(TeachFile, LongFileWritesTheSameBytesAsPython) {
    Value records = Value::array();
    for (int i = 0; i < 3000; ++i) {
        Value r = fullRecord(i + 1, "p" + std::to_string(i / 3), i % 3, 1 + i % 5);
        // Steps of 0.1 are rarely exact in binary, so the writer has to choose the same shortest
        // digits as Python.
        r.set("PosX", i * 0.1 - 150.0);
        // Crosses the point where Python changes notation: row 1 is written as 1e-07, while row
        // 2000 is about 0.0002 and is written without an exponent. Every seventh row is a negative
        // zero.
        r.set("PosY", i % 7 ? 1e-7 * i : -0.0);
        // Large values, from 16 digits before the point down to about 4e12 in the last row. Every
        // eleventh row, beginning with row 0, is NaN.
        r.set("PosZ", i % 11 ? 12345678901234567.0 / (i + 1) : std::nan(""));
        r.set("Description", "Punkt f\xc3\xbcr \"Teil\" " + std::to_string(i));
        records.push_back(r);
    }
    Value doc = Value::object();
    doc.set("version", "100");
    doc.set("teach_data", records);
    doc.set("frame_offset", Value::array());
    doc.set("tool_offset", Value::array());
    TempDir tmp;
    // Both writers start from this one text, so its own formatting does not matter; Python's
    // output alone decides what is right.
    spit(tmp.path("in"), pyjson::dumps(doc, 4));
    TolvarTeachFile f(tmp.path("in"), tmp.path("ours"));
    f.readDataFrame();
    f.writeDataFrame();
    QProcess py;
    py.start("python3", {"-c",
                         "import json, sys\n"
                         "with open(sys.argv[1], encoding='utf-8') as f: d = json.load(f)\n"
                         "with open(sys.argv[2], 'w') as f: f.write(json.dumps(d, indent=4))\n",
                         QString::fromStdString(tmp.path("in")), QString::fromStdString(tmp.path("py"))});
    // The wait is at most two minutes. A missing python3 or a failed script stops the test here,
    // before its output file is read.
    ASSERT_TRUE(py.waitForFinished(120000) && py.exitCode() == 0) << py.readAllStandardError().constData();
    // Compared as a plain truth value: EXPECT_EQ would print both long texts on a mismatch.
    EXPECT_TRUE(slurp(tmp.path("ours")) == slurp(tmp.path("py")));
}

// The tables are built while the text is read; they must be what the table
// of the whole JSON list gives: columns, their order, types and every cell.
TEST(TeachFile, TablesReadFromTheTextMatchTablesOfTheJsonLists) {
    std::string many; // long enough for the columns to grow; a column appears late
    // Row 120 holds 120.5 after 120 whole numbers, so an integer column has to turn real part way.
    // "Late" starts at row 100, which leaves a hundred earlier cells missing.
    for (int i = 0; i < 150; ++i)
        many += (i ? ", " : "") + std::string(R"({"idx": )") + (i == 120 ? "120.5" : std::to_string(i)) +
                (i >= 100 ? R"(, "Late": "t)" + std::to_string(i) + "\"" : "") + "}";
    // Gathers the awkward shapes: a whole number followed by a real in PosX, idx twice in one
    // record, an empty record, text then a number in Name, null and NaN cells, and a frame_offset
    // list that appears twice.
    const std::string text = R"({"teach_data": [{"idx": 1, "PosX": 1, "Name": "a", "L": [1, "x"]},
        {"PosX": 2.5, "idx": 2, "idx": 3, "New": NaN}, {}, {"Name": 4, "PosX": null, "Gone": null}],
        "version": "100", "frame_offset": [{"idx": 9}], "tool_offset": [)" +
                             many + R"(], "frame_offset": [{"idx": 1, "OfsX": 0.5}]})";
    const TolvarTeachFile::Data d = TolvarTeachFile::parse(text, "text");
    const Value doc = pyjson::loads(text);
    const std::pair<const TeachTable *, const char *> tables[] = {
        {d.teach.get(), "teach_data"}, {d.frame.get(), "frame_offset"}, {d.tool.get(), "tool_offset"}};
    for (const auto &[read, key] : tables) {
        const TeachTable whole = TeachTable::fromRecords(doc.at(key));
        // Stops on a mismatch, because the loop below looks up each column of one table in the
        // other.
        ASSERT_EQ(read->columns(), whole.columns()) << key;
        for (const std::string &c : whole.columns())
            EXPECT_EQ(read->columnType(c), whole.columnType(c)) << key << " " << c;
        std::string a, b;
        read->appendRecordsText(a, 1);
        whole.appendRecordsText(b, 1);
        EXPECT_EQ(a, b) << key;
    }
    EXPECT_EQ(d.tool->rowCount(), 150);
    EXPECT_EQ(d.frame->rowCount(), 1); // the later of the two lists
}

TEST(TeachFile, UnreadableFilesFailClearlyAndKeepNothing) {
    // Stops inside the first data item, so each case adds its own "ax" and closes the brackets
    // itself.
    const std::string legacyEntry = R"({"index": 1, "name": "a", "data": [{"coord": 1, "mt": "FF00000000", )";
    // Some cases fix which fault wins. A bad record in a list that a later list of the same name
    // replaces is not reported, so record 2 of the later list is named; and broken text is
    // reported ahead of a bad record found before it.
    struct Case {
        const char *what;
        std::string text;
        const char *message;
    } cases[] = {
        {"not JSON", R"({"version": "100", )", "not valid JSON"},
        {"not an object", R"(["version"])", "not a JSON object"},
        {"no marker", R"({"teach_data": [], "frame_offset": [], "tool_offset": []})", "no \"version\""},
        {"marker text", R"({"version": "v1", "teach_data": []})", "is not a number"},
        {"marker bool", R"({"version": true})", "is not a number"},
        {"marker NaN", R"({"version": NaN})", "is not a number"},
        {"no tool_offset", R"({"version": 100, "teach_data": [], "frame_offset": []})", "no \"tool_offset\""},
        {"record kind", R"({"version": 100, "teach_data": [1], "frame_offset": [], "tool_offset": []})",
         "record 1 is not a JSON object"},
        {"record kind, later list", R"({"version": 100, "teach_data": [1], "teach_data": [{"a": 1}, [2]],
            "frame_offset": [], "tool_offset": []})",
         "record 2 is not a JSON object"},
        {"record kind before broken text", R"({"version": 100, "teach_data": [1], "frame_offset": [})",
         "not valid JSON"},
        {"no tooloffset", R"({"version": 1, "teachdata": [], "baseoffset": []})", "no \"tooloffset\""},
        {"short ax", R"({"version": 1, "teachdata": [)" + legacyEntry + R"("ax": ["1","2","3","4","5"]}]}],
            "baseoffset": [], "tooloffset": []})",
         "at least six numbers"},
        {"ax text",
         R"({"version": 1, "teachdata": [)" + legacyEntry + R"("ax": ["1","2","x3","4","5","6"]}]}],
            "baseoffset": [], "tooloffset": []})",
         "item 3 is not a number"},
        {"short offset", R"({"version": 1, "teachdata": [], "baseoffset": [{"index": 1, "data": ["1"]}],
            "tooloffset": []})",
         "at least six numbers"},
        {"bad mt", R"({"version": 1, "teachdata": [{"index": 1, "name": "a", "data": [{"coord": 1, "mt": "0G",
            "ax": ["1","2","3","4","5","6"]}]}], "baseoffset": [], "tooloffset": []})",
         "hexadecimal"},
    };
    for (const Case &c : cases) {
        TempDir tmp;
        spit(tmp.path("bad"), c.text);
        TolvarTeachFile f(tmp.path("bad"));
        try {
            f.readDataFrame();
            ADD_FAILURE() << c.what << ": read without error";
        } catch (const HRK_Error &e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.message), std::string::npos) << c.what << ": " << m;
            // The path must be in the message too, as the fault alone would not tell which file to
            // look at.
            EXPECT_NE(m.find(tmp.path("bad")), std::string::npos) << c.what << ": " << m;
        }
        // No half-read state: even where the teach list itself was in order and only an offset
        // list failed, no table is handed out.
        EXPECT_EQ(f.get_dfTeachData(), nullptr) << c.what;
    }
    // Building the object on a path that does not exist is no error; the failure comes with the
    // read.
    TolvarTeachFile missing("/nonexistent/teach");
    EXPECT_THROW(missing.readDataFrame(), HRK_Error);
    EXPECT_THROW(missing.writeDataFrame(), HRK_Error); // nothing read, nothing to write
}

namespace {

// Reads `path` and fills its teach table with enough records that the new
// text is far longer than the old one.
TolvarTeachFile grownFile(const std::string &path) {
    TolvarTeachFile f(path);
    // t is the table that f holds, so the records appended through it are what f writes later.
    auto t = f.readDataFrame().teach;
    // Numbering goes on at 2, as the file already holds record 1; the table ends up with 201
    // records.
    for (int i = 0; i < 200; ++i)
        t->appendRecord(fullRecord(i + 2, "p" + std::to_string(i), -1, 1));
    return f;
}

} // namespace

// A save that cannot complete leaves the previous file exactly as it was and
// no temporary file behind.
TEST(TeachFile, FailedSaveKeepsTheOldFile) {
    TempDir tmp;
    const std::string path = tmp.path("prog");
    spit(path, currentFile(Value::array({fullRecord(1, "a", -1, 1)})));
    const std::string before = slurp(path);

    // A full disk: the file size limit stops the write part way.
    {
        // The file is read and filled before the limit is lowered, so only the save runs under it.
        TolvarTeachFile f = grownFile(path);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // The default action of SIGXFSZ ends the process. Once it is ignored, a write past the
        // limit fails with an error that the save can report.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered; a process may raise that again up to the unchanged hard
        // limit without special rights.
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        EXPECT_THROW(f.writeDataFrame(), HRK_Error);
        // Put back before the checks, so that no other output of the test run meets the small
        // limit.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(slurp(path), before);
        EXPECT_EQ(tmp.entries(), QStringList{"prog"});
    }
    // A cell the format cannot hold.
    {
        TolvarTeachFile f = grownFile(path);
        // A boolean set in a text column is accepted by the table and refused only when the file
        // is written.
        f.get_dfTeachData()->setValue(0, "Description", Value(true));
        EXPECT_THROW(f.writeDataFrame(), HRK_Error);
        EXPECT_EQ(slurp(path), before);
    }
    // A folder that cannot be written (the superuser writes anyway).
    if (geteuid() != 0) {
        TolvarTeachFile f = grownFile(path);
        // Without write permission on the folder no file can be created or renamed in it, even
        // though the old file itself is still writable.
        chmod(tmp.path().c_str(), 0555);
        EXPECT_THROW(f.writeDataFrame(), HRK_Error);
        // Write permission comes back before the checks, so the folder can be emptied afterwards.
        chmod(tmp.path().c_str(), 0755);
        EXPECT_EQ(slurp(path), before);
        EXPECT_EQ(tmp.entries(), QStringList{"prog"});
    }
}
