/*
 * Checks how one comma-separated status line becomes typed fields, and how successive records turn
 * into one-time actions. record() builds a well-formed line in which a test overrides fields by
 * index, and StatusRecord::parse decodes it or throws. StatusEdges::step compares each record with
 * what it kept from earlier ones, so the order of its calls is part of the test.
 */
#include "model/status_edges.h"
#include "model/status_record.h"

#include <gtest/gtest.h>

namespace {

// A well-formed record; `set` overrides single fields.
QString record(std::initializer_list<std::pair<int, QString>> set = {}, int fields = 33) {
    // Indexes count from 0: 17 holds the servo and e-stop state, 25 the word with the key-switch
    // bits, and 21 a serial number with its own newline, which parsing must strip.
    QStringList f = {"100.5",     "-20", "300", "90", "0", "180", "7", "0", "10", "20",         "30",
                     "40",        "50",  "60",  "0",  "0", "0",   "1", "0", "0",  "QMH-R-0650", "SN1234\n",
                     "V1.3.1-r2", "b42", "0",   "96", "0", "0",   "0", "5", "0",  "0",          "0"};
    while (f.size() < fields)
        f << "0";
    while (f.size() > fields)
        f.removeLast();
    // Overrides come after the length is settled and do not grow the list, so each index must be
    // below `fields`.
    for (const auto &s : set)
        f[s.first] = s.second;
    return f.join(',') + "\n";
}

} // namespace

TEST(StatusRecord, FieldsDecodeAsShown) {
    StatusRecord r = StatusRecord::parse(record({{7, "255"}, {24, "2"}, {26, "1"}, {27, "0"}}));
    EXPECT_EQ(r.multiturnText(), "0x0000FF");
    EXPECT_EQ(r.mcsVersion, "V131");
    EXPECT_EQ(r.hardwareVersion(), "0110");
    EXPECT_EQ(r.serial, "SN1234");
    EXPECT_EQ(r.postureText, "7");
    EXPECT_EQ(r.bits.I_CPU_MODE21, 3); // 96 = bits 5 and 6
    EXPECT_DOUBLE_EQ(r.livePosition()[0], 100.5);
    EXPECT_DOUBLE_EQ(r.livePosition()[13], 60.0);

    // State 3 is 1 + 2, so bit 0 (servo) and bit 1 (e-stop) are both set. Field 14 tolerates text
    // after its digit.
    StatusRecord s = StatusRecord::parse(record({{17, "3"}, {14, "1x"}}));
    EXPECT_EQ(s.svon, 1);
    EXPECT_EQ(s.emo, 1);
    EXPECT_EQ(s.checkList[0], 1);
}

TEST(StatusRecord, ShortOrUnreadableRecordsAreErrors) {
    EXPECT_THROW(StatusRecord::parse(record({}, 20)), StatusRecordError);
    EXPECT_THROW(StatusRecord::parse(record({{3, "abc"}})), StatusRecordError);
    // Surplus fields are accepted; 20 are too few.
    EXPECT_NO_THROW(StatusRecord::parse(record({}, 40)));
}

TEST(StatusRecord, DigitalWordFollowsTheModel) {
    QString di, dout;
    // TWU-2 yields the last two words, other models such as QMH-R the first; the output pointers
    // may be null.
    EXPECT_EQ(matchDIOShmAddr("TWU-2", "5", "17", "9\n", &di, &dout), 9);
    EXPECT_EQ(di, "17");
    EXPECT_EQ(matchDIOShmAddr("QMH-R", "5", "17", "9", nullptr, nullptr), 5);
}

TEST(StatusRecord, ProgramListKeepsNamesEndingInPy) {
    // Numbers count the kept rows, so "c" is 02 although it came third. A name that still holds
    // ".py" once its ending is cut is dropped.
    const auto rows = programListRows({"a.py\n", "b.txt\n", "c.py\n", "a.py.bak", "x.py.py", ".py"});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QStringList{"01.", "a"}));
    EXPECT_EQ(rows[1], (QStringList{"02.", "c"}));
    EXPECT_EQ(rows[2], (QStringList{"03.", ""}));
}

TEST(StatusEdges, LampEmergencyAndKeySwitchAreEdges) {
    StatusEdges e;
    auto step = [&](int state, int rh) {
        return e.step(StatusRecord::parse(record({{17, QString::number(state)}, {25, QString::number(rh)}})));
    };
    const int teach = 3 << 5, auto_ = 0, one = 1 << 5;

    RoundActions a = step(2, teach); // e-stop already on at start: not announced
    EXPECT_TRUE(a.identify);
    EXPECT_EQ(a.lamp, RoundActions::Lamp::Off);
    EXPECT_FALSE(a.emergencyStop);
    EXPECT_TRUE(a.keySwitchText.isEmpty()); // no notice for the first record

    a = step(0, auto_);
    EXPECT_FALSE(a.identify);
    EXPECT_EQ(a.lamp, RoundActions::Lamp::None);
    EXPECT_EQ(a.keySwitchText, "Turn to AUTO Mode");
    EXPECT_EQ(a.keySwitchLog, "Turn to Auto mode");

    a = step(3, teach); // servo on and e-stop rising together
    EXPECT_EQ(a.lamp, RoundActions::Lamp::On);
    EXPECT_TRUE(a.emergencyStop);
    EXPECT_EQ(a.keySwitchText, "Turn to TEACH Mode");

    EXPECT_FALSE(step(3, one).emergencyStop);            // still pressed: no new notice
    EXPECT_TRUE(step(1, auto_).keySwitchText.isEmpty()); // 3 -> 1 -> 0 is silent
    EXPECT_EQ(e.svonFlag(), 2);
}
