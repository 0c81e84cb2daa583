/*
 * Runs tempTeachData against teach files on disk: loading and filling columns, display texts,
 * storing the live position in a row, saving, and sharing that position between threads. A typical
 * test builds records, writes them as a file, constructs the object from its path, then checks the
 * table in memory or a second read of the file. The clock text comes from one source outside the
 * object, so tests that check stamps replace it for their own duration. The current row's values
 * are a snapshot taken by setCurIndex, so the order of calls matters wherever they are checked.
 */
#include "teach/hrk_exception.h"
#include "teach/teach_clock.h"
#include "teach/temp_teach_data.h"

#include "teach_test_util.h"

#include <QDir>

#include <atomic>
#include <cmath>
#include <thread>

using pyjson::Value;
using namespace teachtest;

namespace {

const char *const kStamp = "2021-03-04 09:05:07";

// Installs a fixed clock text for one test.
struct FixedClock {
    // The lambda keeps its own copy of the text, so the source stays valid after the constructor
    // has returned.
    explicit FixedClock(std::string text = kStamp) {
        teachclock::setTextSource([text] { return text; });
    }
    // Runs on an early return too, so no later test in the same process sees this fixed text.
    ~FixedClock() { teachclock::setTextSource(nullptr); }
};

} // namespace

TEST(TempTeachData, EmptyTeachDataNamesTheFileAsGiven) {
    TempDir tmp;
    QDir(QString::fromStdString(tmp.path())).mkdir("sub");
    spit(tmp.path("sub/empty"), currentFile(Value::array()));
    // The relative name resolves only from inside the temporary folder, and the error message has
    // to repeat exactly that name, not a full path.
    ChangeDir cd(tmp.path());
    try {
        tempTeachData td("sub/empty");
        FAIL() << "an empty teach table was accepted";
    } catch (const HRK_Error &e) {
        EXPECT_EQ(std::string(e.what()), "Teaching file format is incorrect.\n  file : sub/empty");
    }
}

TEST(TempTeachData, NormalisesColumnsAndNamesRecords) {
    FixedClock clock;
    Value recs = Value::array();
    Value r = fullRecord(1, "pick", 2, 1); // array element
    recs.push_back(r);
    r = fullRecord(2, "pick", -1, 1); // plain variable
    recs.push_back(r);
    r = fullRecord(3, "bare", 0, 2); // lacks almost every key
    // The keys go from this record alone. The other three still supply them, so the columns exist
    // and only this row has gaps to fill; a key absent from every record fails the load instead,
    // as the RobotNo test shows.
    for (const char *k : {"Array", "DataType", "Replace", "PosPosture", "PosMulti", "Pls1", "VarInt",
                          "FrameNo", "ToolNo", "RobotNo", "Description", "PosX"})
        removeKey(r, k);
    recs.push_back(r);
    r = fullRecord(4, "wide", 0, 1);
    // This is 2^32 - 1, all 32 bits set, so the signed 32-bit column reads it back as -1. The 2^40
    // on the next line goes to a 64-bit column and comes back unchanged.
    r.set("PosMulti", 4294967295LL); // does not fit 32 bits
    r.set("Pls1", 1099511627776LL);  // fits 64 bits
    // Marks the row as replaced, which is what makes loading overwrite "old" with the clock text.
    r.set("Replace", 1);
    r.set("DateTime", "old");
    // A display name already in the file is not kept: it is rebuilt from the name and the index,
    // here "wide [0]".
    r.set("Position Name", "stale");
    recs.push_back(r);
    TempDir tmp;
    spit(tmp.path("prog"), currentFile(recs));
    tempTeachData td(tmp.path("prog"));
    const TeachTable &t = *td.get_dataFrame();

    EXPECT_EQ(td.get_NameList(), (std::vector<std::string>{"pick", "pick", "bare", "wide"}));
    // Index 2 gives brackets and -1 gives none. "bare" lost its Array key, gets the default -1 and
    // so shows no brackets either, while 0 is a real index and is shown.
    const char *display[] = {"pick [2]", "pick", "bare", "wide [0]"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t.textValue(i, "Position Name"), display[i]);

    struct Default {
        const char *col;
        long long value;
        TeachTable::Type type;
    } defaults[] = {{"Array", -1, TeachTable::Type::Int32},   {"DataType", 0, TeachTable::Type::Int32},
                    {"Replace", 0, TeachTable::Type::Int32},  {"PosPosture", 0, TeachTable::Type::Int32},
                    {"PosMulti", 0, TeachTable::Type::Int32}, {"Pls1", 0, TeachTable::Type::Int64},
                    {"VarInt", 0, TeachTable::Type::Int64},   {"FrameNo", 0, TeachTable::Type::Int32},
                    {"ToolNo", 0, TeachTable::Type::Int32},   {"RobotNo", 0, TeachTable::Type::Int32}};
    for (const Default &d : defaults) {
        EXPECT_FALSE(t.isMissing(2, d.col)) << d.col;
        // The fallback 99 differs from every expected default, so a cell still missing could not
        // pass as a filled one.
        EXPECT_EQ(t.intValue(2, d.col, 99), d.value) << d.col;
        EXPECT_EQ(t.columnType(d.col), d.type) << d.col;
    }
    EXPECT_EQ(t.value(2, "Description"), Value(""));
    EXPECT_TRUE(t.isMissing(2, "PosX")); // a missing real stays missing
    EXPECT_EQ(t.intValue(3, "PosMulti"), -1);
    EXPECT_EQ(t.intValue(3, "Pls1"), 1099511627776LL);
    // Replaced rows show the load time; the others keep their text.
    EXPECT_EQ(t.textValue(3, "DateTime"), kStamp);
    EXPECT_EQ(t.textValue(0, "DateTime"), "");
    EXPECT_EQ(td.get_DataTypeList(), (std::vector<int>{1, 1, 0, 1}));
    EXPECT_EQ(td.get_ReplaceList(), (std::vector<int>{0, 0, 0, 1}));

    EXPECT_EQ(td.get_dispDataFrame().columns(), td.get_dispLabels());
    EXPECT_EQ(td.get_dispLabels().size(), 19u);
    EXPECT_EQ(td.get_dispLabels()[1], "Position Name");
    // One flag per display label, in the same order: columns 0, 3, 11 and 12 are centred, the
    // other fifteen are not.
    EXPECT_EQ(td.get_centering(),
              (std::vector<bool>{true, false, false, true, false, false, false, false, false, false, false,
                                 true, true, false, false, false, false, false, false}));
    auto rows = td.get_dispDataFrameList();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][1], Value("pick [2]"));
    // Display rows carry values, not finished texts: the wrapped multi-turn number is still the
    // integer -1 here.
    EXPECT_EQ(rows[3][12], Value(-1));
}

TEST(TempTeachData, ColumnAbsentFromEveryRecordFailsConstruction) {
    Value r = fullRecord(1, "a", -1, 1);
    // With a single record, removing the key removes the whole column, so there is no row to take
    // its type from and no default is filled in.
    removeKey(r, "RobotNo");
    TempDir tmp;
    spit(tmp.path("prog"), currentFile(Value::array({r})));
    try {
        tempTeachData td(tmp.path("prog"));
        FAIL() << "constructed without a RobotNo column";
    } catch (const HRK_Error &e) {
        EXPECT_NE(std::string(e.what()).find("\"RobotNo\""), std::string::npos) << e.what();
    }
}

TEST(TempTeachData, DisplayTexts) {
    // The columns treat text differently: DataType turns "3" into 3 and shows Pulse, while Replace
    // does not convert, so "1" shows a question mark. A missing DateTime and a NaN both show as
    // empty.
    struct Case {
        const char *column;
        Value value;
        const char *text;
    } cases[] = {
        {"Array", Value(-1), ""},
        {"Array", Value(3), "[3]"},
        {"DataType", Value(0), "-"},
        {"DataType", Value(1), "Position"},
        {"DataType", Value(2), "Joint"},
        {"DataType", Value(3), "Pulse"},
        {"DataType", Value(4), "Integer"},
        {"DataType", Value(5), "Float"},
        {"DataType", Value(6), "Frame"},
        {"DataType", Value(7), "Tool"},
        {"DataType", Value(9), "?"},
        {"DataType", Value(-1), "?"},
        {"DataType", Value("3"), "Pulse"},
        {"DataType", Value("x"), "?"},
        {"Replace", Value(0), "-"},
        {"Replace", Value(1), "Finish"},
        {"Replace", Value(2), "?"},
        {"Replace", Value("1"), "?"},
        {"DateTime", Value(), ""},
        {"DateTime", Value(std::nan("")), ""},
        {"DateTime", Value(kStamp), kStamp},
        {"PosX", Value(150.0), "150.0"},
        {"PosMulti", Value(61697), "61697"},
        {"Description", Value("Greifer"), "Greifer"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tempTeachData::_getDataFrameStrings(c.column, c.value), c.text)
            << c.column << " " << pyjson::dumps(c.value);
    EXPECT_EQ(tempTeachData::_fn_PositionName("pick", Value(2)), "pick [2]");
    EXPECT_EQ(tempTeachData::_fn_PositionName("pick", Value(-1)), "pick");
    // A null index counts as no array, just like -1.
    EXPECT_EQ(tempTeachData::_fn_PositionName("pick", Value()), "pick");
}

TEST(TempTeachData, ReplaceWritesTheLivePositionIntoTheCurrentRow) {
    FixedClock clock;
    Value recs = Value::array({fullRecord(1, "p", -1, 1), fullRecord(2, "j", -1, 2)});
    // These differ from the live values set below, so old and new contents of the row can be told
    // apart. All fractions used here are exact in binary, which lets plain equality hold after
    // saving and reading.
    recs[1].set("Jnt1", 11.5);
    recs[1].set("PosX", 7.25);
    recs[1].set("ToolNo", 1);
    recs[1].set("Description", "joint set");
    TempDir tmp;
    spit(tmp.path("prog"), currentFile(recs));
    tempTeachData td(tmp.path("prog"));

    // Zero until the status feed has polled.
    LivePosition zero = td.getCurPositionList_all();
    EXPECT_EQ(zero.pose, (std::array<double, 6>{}));
    EXPECT_EQ(zero.joints, (JointList{}));
    EXPECT_EQ(zero.posture, 0);
    EXPECT_EQ(zero.multi, 0);

    LivePosition live;
    live.pose = {100.5, -20.25, 300.0, 90.0, -0.5, 180.0};
    live.posture = 5;
    // 61697 in decimal.
    live.multi = 0xF101;
    live.joints = {1.0, 2.0, 3.0, 4.0, 5.0, 6.5};
    td.setCurPositionList(live);
    EXPECT_EQ(td.getCurPositionList().pose, live.pose);
    EXPECT_EQ(td.getCurPositionList().multi, 0xF101);
    EXPECT_EQ(td.getCurJointList(), live.joints);

    // Selects the row and takes the snapshot that the getCurTD_ calls read.
    td.setCurIndex(1);
    EXPECT_EQ(td.getCurTD_PositionName(), "j");
    EXPECT_EQ(td.getCurTD_DataType(), tempTeachData::TYPE_JOINT);
    // Writes pose, posture, multi and joints together, although this is a joint record, then
    // stamps and saves the row. The argument becomes its ToolNo, so 1 turns into 3; the data type,
    // description and Replace flag stay as they were.
    td.replace(3);

    // The snapshot keeps the old values until the row is made current again.
    EXPECT_EQ(td.getCurTD_PositionList().pose[0], 7.25);
    EXPECT_EQ(td.getCurTD_JointList()[0], 11.5);
    EXPECT_EQ(td.getCurTD_DateTime(), "");
    td.setCurIndex(1);
    EXPECT_EQ(td.getCurTD_PositionList().pose, live.pose);
    EXPECT_EQ(td.getCurTD_PositionList().posture, 5);
    EXPECT_EQ(td.getCurTD_PositionList().multi, 0xF101);
    EXPECT_EQ(td.getCurTD_JointList(), live.joints);
    EXPECT_EQ(td.getCurTD_DateTime(), kStamp);
    EXPECT_EQ(td.getCurTD_Replace(), 0);
    EXPECT_EQ(td.getCurTD_DataType(), tempTeachData::TYPE_JOINT);
    // Row 1 reports 2, the number given to fullRecord, so this is not the row index.
    EXPECT_EQ(td.getCurTD_SourceIndex(), 2);

    // Saved: the file read afresh holds the same record.
    TolvarTeachFile reread(tmp.path("prog"));
    auto t = reread.readDataFrame().teach;
    EXPECT_EQ(t->realValue(1, "PosX"), 100.5);
    EXPECT_EQ(t->realValue(1, "Jnt6"), 6.5);
    EXPECT_EQ(t->intValue(1, "PosMulti"), 0xF101);
    EXPECT_EQ(t->intValue(1, "ToolNo"), 3);
    EXPECT_EQ(t->textValue(1, "DateTime"), kStamp);
    EXPECT_EQ(t->textValue(1, "Description"), "joint set");
    EXPECT_EQ(t->textValue(1, "Position Name"), "j");
    EXPECT_EQ(t->realValue(0, "PosX"), 0.0); // other rows untouched

    // Two records make 0 and 1 the only valid rows; an index outside them throws and is not
    // clamped.
    EXPECT_THROW(td.setCurIndex(2), HRK_Error);
    EXPECT_THROW(td.setCurIndex(-1), HRK_Error);
}

TEST(TempTeachData, FailedReplaceSaveReachesTheCaller) {
    TempDir tmp;
    QDir(QString::fromStdString(tmp.path())).mkdir("d");
    spit(tmp.path("d/prog"), currentFile(Value::array({fullRecord(1, "p", -1, 1)})));
    tempTeachData td(tmp.path("d/prog"));
    td.setCurPositionList(LivePosition{{1, 2, 3, 4, 5, 6}, 0, 0, {}});
    // The object still holds the path through "d", which no longer exists, so the save must fail
    // while the table in memory is intact.
    ASSERT_TRUE(QDir(QString::fromStdString(tmp.path())).rename("d", "gone"));
    // The row is changed before the save is tried, and a failed save does not undo it. The
    // viewer's saveCell behaves differently and puts its record back.
    EXPECT_THROW(td.replace(0), HRK_Error);
    EXPECT_EQ(td.get_dataFrame()->realValue(0, "PosX"), 1.0); // the table keeps the new values
}

TEST(TempTeachData, ToolTableHandedBackIsSaved) {
    TempDir tmp;
    spit(tmp.path("prog"), currentFile(Value::array({fullRecord(1, "p", -1, 1)})));
    tempTeachData td(tmp.path("prog"));
    auto tool = std::make_shared<TeachTable>(*td.get_dfTool());
    tool->setValue(0, "OfsZ", Value(150.0));
    // The table has to be handed in before the write, which saves what the object holds at that
    // moment.
    td.set_dfTool(tool);
    td.ztf().writeDataFrame();
    TolvarTeachFile reread(tmp.path("prog"));
    EXPECT_EQ(reread.readDataFrame().tool->realValue(0, "OfsZ"), 150.0);
}

// The status feed writes all 14 values at once while the GUI thread reads:
// a reader never sees values of two different updates.
TEST(TempTeachData, LivePositionIsReadWhole) {
    TempDir tmp;
    spit(tmp.path("prog"), currentFile(Value::array({fullRecord(1, "p", -1, 1)})));
    tempTeachData td(tmp.path("prog"));
    std::atomic<bool> stop{false};
    std::thread feed([&] {
        // Runs through 1 to 1000 and starts again at 1: 1000 % 1000 + 1 is 1. Such small integers
        // are exact as double, so the comparisons below are too.
        for (int n = 1; !stop; n = n % 1000 + 1) {
            LivePosition l;
            l.pose.fill(n);
            l.joints.fill(n);
            l.posture = l.multi = n;
            td.setCurPositionList(l);
        }
    });
    // Each update fills all its values with one number, so any difference from pose[0] means a mix
    // of two updates. Reads before the first update see zeros throughout and count as whole.
    int torn = 0;
    for (int i = 0; i < 20000; ++i) {
        LivePosition l = td.getCurPositionList_all();
        for (double v : l.pose)
            torn += v != l.pose[0];
        for (double v : l.joints)
            torn += v != l.pose[0];
        torn += l.posture != l.pose[0] || l.multi != l.pose[0];
    }
    // Must be set before join, which would otherwise wait forever. Nothing between starting and
    // joining the thread may return early, since destroying a joinable std::thread ends the
    // program.
    stop = true;
    feed.join();
    EXPECT_EQ(torn, 0);
}

TEST(TempTeachData, TemplateFileIsUsable) {
    // Loads the template from the source tree, not a generated file, so the checks ask only for a
    // row in each table and a version that is not legacy.
    tempTeachData td(std::string(PENDANT_SOURCE_DIR) + "/teach/org");
    EXPECT_GE(td.get_dataFrame()->rowCount(), 1);
    EXPECT_FALSE(TolvarTeachFile::isLegacy(td.get_sVer()));
    EXPECT_GE(td.get_dfTool()->rowCount(), 1);
}
