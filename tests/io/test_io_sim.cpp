// IOSet against the virtual controller over the real command link, without
// widgets: writes that leave the other bits of the word pair alone, reads of
// the inputs, refused exchanges, the monitor's signals and flags, and what a
// touch on an output sends.
#include "io/IO_Control.h"
#include "io_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace {

using io_monitor::Family;

using IoSimTest = IoControllerTest;

TEST_F(IoSimTest, WritesChangeOnlyThePatternsBits) {
    IOSet io(client);
    struct Case {
        const char *name;
        int address;
        const char *pattern;
        int low; // first word of the pair looked at
        long long before[2], after[2];
    } cases[] = {
        {"DO1 on beside the inputs", 16, "1", 0, {0xA5A5, 7}, {0x1A5A5, 7}},
        {"DO16 off", 31, "0", 0, {0xFFFFFFFF, 0xFFFFFFFF}, {0x7FFFFFFF, 0xFFFFFFFF}},
        {"DI1 off at word 0 bit 0", 0, "0", 0, {0xFFFFFFFF, 1}, {0xFFFFFFFE, 1}},
        {"across bits 31 and 32", 30, "1*01", 0, {0xFFFFFFFF, 0}, {0x7FFFFFFF, 2}},
        {"AO1 on", 48, "1", 1, {0xFF, 0}, {0x100FF, 0}},
        {"TWU DO32 on", 799, "1", 24, {1, 5}, {0x80000001, 5}},
        {"top bit of word 1023", 32767, "1", 1022, {0x12345678, 0}, {0x12345678, 0x80000000}},
        {"kept and forced bits of word 1023", 32736, "0s1", 1022, {9, 0xFFFFFFFE}, {9, 0xFFFFFFFB}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setWord(c.low, c.before[0]);
        setWord(c.low + 1, c.before[1]);
        QString why;
        EXPECT_TRUE(io.dout(c.address, c.pattern, &why)) << why.toStdString();
        EXPECT_EQ(word(c.low), c.after[0]);
        EXPECT_EQ(word(c.low + 1), c.after[1]);
    }
}

TEST_F(IoSimTest, ReadsReturnTheControllersBits) {
    IOSet io(client);
    setWord(0, 0x8001);
    EXPECT_EQ(io.din(0, 15), "1" + QString(14, '0') + "1");
    EXPECT_EQ(io.din(0), "1");
    EXPECT_EQ(io.din(1), "0");
    setWord(1, 5);
    EXPECT_EQ(io.din(32) + io.din(33) + io.din(34), "101");
    setWord(16, 0x4000);
    EXPECT_EQ(io.din(512, 527), "01" + QString(14, '0'));
    setWord(1023, 0x80000000);
    EXPECT_EQ(io.din(32767), "1");
    EXPECT_THROW(io.din(10, 80), std::invalid_argument);
}

TEST_F(IoSimTest, RefusalsAndBadPatternsChangeNothingAndSaySo) {
    IOSet io(client);
    QString status;
    QObject::connect(&io, &IOSet::readFailed, [&](const QString &text) { status = text; });
    setWord(0, 0x55);
    setWord(1, 0);

    // Refused read: no bits, a status text, and the next round reads again.
    sim().controlOk("refuse 3 2 cmd=15");
    EXPECT_FALSE(io.check_DI(0));
    EXPECT_TRUE(status.startsWith("I/O read failed")) << status.toStdString();
    EXPECT_TRUE(io.check_DI(0));

    // Refused write: reported, nothing written.
    sim().controlOk("refuse 3 2 cmd=15");
    QString why;
    EXPECT_FALSE(io.dout(16, "1", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(word(0), 0x55);

    // Patterns refused before sending: had they gone out they would have set bits.
    for (const QString &pattern : {QString(33, '1'), QString("0x1"), QString("0b1")}) {
        EXPECT_FALSE(io.dout(16, pattern, &why)) << pattern.toStdString();
        EXPECT_TRUE(why.startsWith("IO Data Type ERR")) << why.toStdString();
    }
    EXPECT_EQ(word(0), 0x55);
    EXPECT_EQ(word(1), 0);

    // A lost link ends the watch's loop rather than passing for a refusal.
    IOSet dead([] { return std::shared_ptr<rblib3::Robot>(); });
    EXPECT_THROW(dead.check_DI(0), IoReadError);
}

// What IOSet signals, in the order it signals it.
struct Signals {
    using Input = std::tuple<char, int, bool>; // 'D' digital or 'A' arm, input, on
    std::vector<Input> inputs;
    std::vector<std::pair<bool, QVector<int>>> seen;
    std::vector<std::tuple<bool, int, bool>> set;
    explicit Signals(IOSet &io) {
        QObject::connect(&io, &IOSet::inputChanged,
                         [this](int n, bool on) { inputs.emplace_back('D', n, on); });
        QObject::connect(&io, &IOSet::armInputChanged,
                         [this](int n, bool on) { inputs.emplace_back('A', n, on); });
        QObject::connect(&io, &IOSet::outputsSeen,
                         [this](bool arm, const QVector<int> &bits) { seen.emplace_back(arm, bits); });
        QObject::connect(&io, &IOSet::outputSet,
                         [this](bool arm, int n, bool on) { set.emplace_back(arm, n, on); });
    }
};

TEST_F(IoSimTest, TheMonitorSignalsTheFirstReadingWholeThenOnlyChanges) {
    IOSet io(client);
    Signals s(io);
    setWord(0, 0x8001); // DI1 and DI16
    ASSERT_TRUE(io.check_DI(0));
    ASSERT_EQ(s.inputs.size(), 16u);
    EXPECT_EQ(s.inputs[0], Signals::Input('D', 1, true));
    EXPECT_EQ(s.inputs[1], Signals::Input('D', 2, false));
    EXPECT_EQ(s.inputs[15], Signals::Input('D', 16, true));
    s.inputs.clear();
    ASSERT_TRUE(io.check_DI(0));
    EXPECT_TRUE(s.inputs.empty());
    setWord(0, 0x8004);
    ASSERT_TRUE(io.check_DI(0));
    EXPECT_EQ(s.inputs, (std::vector<Signals::Input>{{'D', 1, false}, {'D', 3, true}}));

    // The TWU inputs are read from their own word once the map follows the model.
    io.setModel("TWU");
    io.match_IOType();
    setWord(16, 0x0002);
    s.inputs.clear();
    ASSERT_TRUE(io.check_DI(0));
    EXPECT_EQ(s.inputs, (std::vector<Signals::Input>{{'D', 2, true}, {'D', 3, false}, {'D', 16, false}}));

    s.inputs.clear();
    io.check_AI(65536 + 1);
    EXPECT_EQ(s.inputs.size(), 8u);
    s.inputs.clear();
    io.check_AI(65536 + 0x80);
    EXPECT_EQ(s.inputs, (std::vector<Signals::Input>{{'A', 1, false}, {'A', 8, true}}));
}

TEST_F(IoSimTest, TheMonitorSetsTheOutputFlagsFromTheStatusWords) {
    IOSet io(client);
    Signals s(io);
    io.check_DO(65536, false); // DO1 of the standard word
    io.check_AO(65536 + 1);    // AO1 (and AI1, which is not an output)
    ASSERT_EQ(s.seen.size(), 2u);
    EXPECT_FALSE(s.seen[0].first);
    EXPECT_EQ(s.seen[0].second.size(), 16);
    EXPECT_EQ(s.seen[1], std::make_pair(true, QVector<int>{1, 0, 0, 0}));
    EXPECT_EQ(io.outputFlag(false, 1), 1);
    EXPECT_EQ(io.outputFlag(false, 2), 0);
    EXPECT_EQ(io.outputFlag(true, 1), 1);

    io.check_DO(-1, true); // the external block's word: all 32 on
    EXPECT_EQ(s.seen.back().second, QVector<int>(32, 1));
    EXPECT_EQ(io.outputFlag(false, 32), 1);
    // Without the block, outputs 17-32 keep what they held.
    io.check_DO(0, false);
    EXPECT_EQ(io.outputFlag(false, 16), 0);
    EXPECT_EQ(io.outputFlag(false, 17), 1);
}

TEST_F(IoSimTest, ATouchSendsTheOppositeOfTheFlag) {
    struct Case {
        const char *name;
        const char *model;
        Family family;
        int n;
        int word, bit;      // where the output lives on the controller
        bool sent;          // whether the touch reaches the controller
        const char *onText; // the status text of the first touch
    } cases[] = {
        {"DO5 from the I/O page", "QMH", Family::PageDO, 5, 0, 20, true, "DOUT 5 ON"},
        {"DO16 from the jog page", "QMH", Family::TeachDO, 16, 0, 31, true, "DOUT 16 ON"},
        {"AO2 from the I/O page", "QMH", Family::PageAO, 2, 1, 17, true, "Arm OUT 2 ON"},
        {"AO2 from the jog page", "QMH", Family::TeachAO, 2, 1, 17, true, "AOUT 2 ON"},
        {"TWU DO32", "TWU", Family::PageDO, 32, 24, 31, true, "DOUT 32 ON"},
        // The start map puts output 20 of a 16-output model on the arm inputs.
        {"QMJ has no DO20", "QMJ", Family::PageDO, 20, 1, 3, false, "DOUT 20 ON"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IOSet io(client);
        io.setModel(c.model);
        io.match_IOType();
        Signals s(io);
        const bool arm = io_monitor::family(c.family).arm;
        for (int w : {0, 1, 24})
            setWord(w, 0);
        auto bit = [&] { return (word(c.word) >> c.bit) & 1; };

        const auto first = io.toggle(c.family, c.n);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->sent, c.sent) << first->why.toStdString();
        EXPECT_TRUE(first->on);
        EXPECT_EQ(first->text, c.onText);
        if (!c.sent) {
            EXPECT_FALSE(first->why.isEmpty());
            EXPECT_EQ(bit(), 0);
            EXPECT_EQ(io.outputFlag(arm, c.n), 0);
            EXPECT_TRUE(s.set.empty());
            continue;
        }
        EXPECT_EQ(bit(), 1);
        // A second touch before the monitor's next cycle sends the opposite.
        const auto second = io.toggle(c.family, c.n);
        EXPECT_FALSE(second->on);
        EXPECT_EQ(bit(), 0);
        EXPECT_EQ(s.set, (std::vector<std::tuple<bool, int, bool>>{{arm, c.n, true}, {arm, c.n, false}}));
        // The monitor's word decides the next touch: it saw the output on.
        setWord(c.word, 1ll << c.bit);
        if (arm)
            io.check_AO(word(1));
        else
            io.check_DO(word(c.word), c.word == 24);
        EXPECT_FALSE(io.toggle(c.family, c.n)->on);
        EXPECT_EQ(bit(), 0);
    }
    IOSet io(client);
    EXPECT_FALSE(io.toggle(Family::PageAO, 5));
    EXPECT_FALSE(io.toggle(Family::TeachDO, 0));
}

TEST_F(IoSimTest, ARefusedTouchKeepsTheFlag) {
    IOSet io(client);
    setWord(0, 0);
    sim().controlOk("refuse 3 2 cmd=15");
    const auto t = io.toggle(Family::PageDO, 3);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->sent);
    EXPECT_FALSE(t->why.isEmpty());
    EXPECT_EQ(io.outputFlag(false, 3), 0);
    EXPECT_EQ(word(0), 0);
    // The next touch tries ON again.
    EXPECT_TRUE(io.toggle(Family::PageDO, 3)->on);
    EXPECT_EQ(word(0), 1 << 18);
}

} // namespace
