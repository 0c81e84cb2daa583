// I/O word access and the monitor's rules as plain data: ioctrl arguments of
// output patterns, reply decoding, address maps, input change detection,
// output words and the paging of the output groups.
#include "io/io_bits.h"
#include "io/io_monitor.h"
#include "platform/pyjson.h"

#include <gtest/gtest.h>

namespace io_bits {
// gtest prints the arguments of a failed comparison with this.
void PrintTo(const IoctrlArgs &a, std::ostream *os) {
    *os << a.word << ", " << a.dataL << ", " << a.maskL << ", " << a.dataH << ", " << a.maskH;
}
} // namespace io_bits

namespace {

using io_bits::IoctrlArgs;
using pyjson::Value;

// A mask bit of 1 keeps the controller's bit and 0 lets the data bit replace it, so this value, 32
// ones, leaves a whole word unchanged.
constexpr long long kAll = 4294967295ll;

// The last pattern character belongs to the given address and those before it to rising addresses.
// With "1*01" at 30, bit 30 is set, bit 31 cleared, bit 32 kept and bit 33 set. That gives low
// data 1073741824 with mask 1073741823, and high data 2 with mask 4294967293.
TEST(IoWordAccess, PatternsBecomeIoctrlArguments) {
    struct Case {
        int address;
        const char *pattern;
        IoctrlArgs args;
    } cases[] = {
        {16, "1", {0, 65536, 4294901759, 0, kAll}},               // DO1 on
        {16, "0", {0, 0, 4294901759, 0, kAll}},                   // DO1 off
        {16, "  1 ", {0, 65536, 4294901759, 0, kAll}},            // spaces do not count
        {31, "1", {0, 2147483648, 2147483647, 0, kAll}},          // bit 31, last of the low word
        {32, "1", {1, 1, 4294967294, 0, kAll}},                   // bit 32 starts the next pair
        {48, "1", {1, 65536, 4294901759, 0, kAll}},               // AO1
        {768, "1", {24, 1, 4294967294, 0, kAll}},                 // TWU DO1
        {799, "1", {24, 2147483648, 2147483647, 0, kAll}},        // TWU DO32
        {30, "1*01", {0, 1073741824, 1073741823, 2, 4294967293}}, // spills into the high word
        {0, "1a0", {0, 4, 4294967290, 0, kAll}},                  // unknown character left alone
        {0, "", {0, 0, kAll, 0, kAll}},                           // changes nothing
        {0, "11", {0, 3, 4294967292, 0, kAll}},                   // word 0, bit 0
        {62, "111", {1, 3221225472, 1073741823, 1, 4294967294}},  // bits 30-32 of the pair at word 1
        {32766, "111", {1022, 0, kAll, 3221225472, 1073741823}},  // past the last bit is dropped
        {32736, "1", {1022, 0, kAll, 1, 4294967294}},             // word 1023 through the pair below
        {32767, "1", {1022, 0, kAll, 2147483648, 2147483647}},    // the last address
        {32766, "s1", {1022, 0, kAll, 1073741824, 3221225471}},   // "s" keeps bit 32767
    };
    for (const Case &c : cases) {
        const auto args = io_bits::doutArgs(c.address, QString::fromLatin1(c.pattern));
        // The assertion stops the test on a refused pattern, because the next line dereferences
        // the optional result.
        ASSERT_TRUE(args) << c.address << " " << c.pattern;
        EXPECT_EQ(*args, c.args) << c.address << " \"" << c.pattern << "\"";
    }
}

// The limits are tested one step outside: 33 characters against 32, and addresses -1 and 32768
// against 0 to 32767. A refusal gives an empty result and puts its reason in the optional third
// argument.
TEST(IoWordAccess, RefusedPatternsAndAddressesSendNothing) {
    struct Case {
        int address;
        QString pattern;
        const char *message;
    } cases[] = {
        {16, QString(33, '1'), "IO Data Type ERR: Data length is too long"},
        {16, "0x1", "IO Data Type ERR: Data Type is hexadecimal number"},
        {16, "0X1", "IO Data Type ERR: Data Type is hexadecimal number"},
        {16, "0b1", "IO Data Type ERR: Data Type is Binary number"},
        {-1, "1", "I/O address -1 is outside 0 ... 32767"},
        {32768, "1", "I/O address 32768 is outside 0 ... 32767"},
    };
    for (const Case &c : cases) {
        // A fresh string for each case keeps an earlier message from passing for this one.
        QString why;
        EXPECT_FALSE(io_bits::doutArgs(c.address, c.pattern, &why)) << c.pattern.toStdString();
        EXPECT_EQ(why, c.message);
    }
    // 32 characters is still a pattern.
    EXPECT_TRUE(io_bits::doutArgs(0, QString(32, '1')));
}

TEST(IoWordAccess, ParsAndRepl) {
    // The unknown "a" is normalised to "*". A kept position gets data 0 and mask 1, while a
    // written one gets its own digit and mask 0.
    const auto p = io_bits::pars("1a0");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->normalised, "1*0");
    EXPECT_EQ(p->data, "100");
    EXPECT_EQ(p->mask, "010");
    // The letters n, s and d keep their bits just as "*" does.
    const auto keep = io_bits::pars("nsd*");
    ASSERT_TRUE(keep);
    EXPECT_EQ(keep->data, "0000");
    EXPECT_EQ(keep->mask, "1111");

    // The number counts the characters left untouched at the right end. With 2, "gh" stays and
    // WXYZ covers "cdef". With 6, only YZ still fits on the left, and from 8 on nothing is
    // replaced, so the length never grows.
    for (auto [n, want] : {std::pair<int, const char *>{0, "abcdWXYZ"},
                           {6, "YZcdefgh"},
                           {8, "abcdefgh"},
                           {9, "abcdefgh"},
                           {2, "abWXYZgh"}})
        EXPECT_EQ(io_bits::repl("abcdefgh", "WXYZ", n), want) << n;
    // The text is padded to 32 digits; positions in a joined image depend on that fixed width.
    EXPECT_EQ(io_bits::i2bs(5), QString(29, '0') + "101");
}

// A reply is a success flag, the low word and the high word. The decoded text has 64 characters
// with the high word first, so the low word's bit 0 is the last character.
TEST(IoWordAccess, ReadRepliesDecodeOrSayWhyNot) {
    const auto image = io_bits::decodeReply(Value::array({true, 5, 2147483648ll}));
    ASSERT_TRUE(image.bits);
    EXPECT_EQ(*image.bits, "1" + QString(31, '0') + QString(29, '0') + "101");
    // A signed reading of a full word is the same word.
    EXPECT_EQ(*io_bits::decodeReply(Value::array({true, -1, 0})).bits, QString(32, '0') + QString(32, '1'));

    // The flag linkLost separates a controller that answered badly from one that could not be
    // reached. The two range rows lie just outside 32 bits: 4294967296 is 2^32, and -2147483649 is
    // one below the smallest signed word.
    struct Bad {
        const char *name;
        Value reply;
        bool linkLost;
    } bad[] = {
        {"refused", Value::array({false, 3, 2}), false},
        {"too short", Value::array({true, 5}), false},
        {"too long", Value::array({true, 5, 0, 0}), false},
        {"over 32 bits", Value::array({true, 4294967296ll, 0}), false},
        {"below 32 bits", Value::array({true, 0, -2147483649ll}), false},
        {"not whole", Value::array({true, 1.5, 0}), false},
        {"not a list", Value("x"), false},
        {"not sent", Value(false), true},
        {"no answer", Value::array({false, 99, 1}), true},
    };
    for (const Bad &b : bad) {
        const auto r = io_bits::decodeReply(b.reply);
        EXPECT_FALSE(r.bits) << b.name;
        EXPECT_FALSE(r.why.isEmpty()) << b.name;
        EXPECT_EQ(r.linkLost, b.linkLost) << b.name;
    }
    // A write reply is judged by its flag, and a refusal must also fill in the reason.
    QString why;
    EXPECT_TRUE(io_bits::writeAccepted(Value::array({true, 0, 0}), &why));
    EXPECT_FALSE(io_bits::writeAccepted(Value::array({false, 3, 2}), &why));
    EXPECT_FALSE(why.isEmpty());
}

// The pair begins at the word holding the first address, so the same image layout serves any start
// word.
TEST(IoWordAccess, SlicesPickAddressesHighestFirst) {
    // Word 1 holds 5: addresses 32 and 34 on, 33 off.
    const QString image = *io_bits::decodeReply(Value::array({true, 5, 0})).bits;
    EXPECT_EQ(io_bits::slice(image, 32, 32), "1");
    EXPECT_EQ(io_bits::slice(image, 33, 33), "0");
    EXPECT_EQ(io_bits::slice(image, 34, 34), "1");
    // Read from 35 down to 32 the bits are 0, 1, 0, 1, which is 5 in binary.
    EXPECT_EQ(io_bits::slice(image, 32, 35), "0101");
    // Word 0 with DI1 and DI16 on: 16 characters, DI16 first.
    const QString inputs = *io_bits::decodeReply(Value::array({true, 0x8001, 0})).bits;
    EXPECT_EQ(io_bits::slice(inputs, 0, 15), "1" + QString(14, '0') + "1");
    EXPECT_EQ(io_bits::slice(inputs, 0, 0), "1");
    // Addresses 0 to 64 are 65 bits, one more than the two words hold.
    EXPECT_FALSE(io_bits::slice(inputs, 0, 64));   // past the pair
    EXPECT_FALSE(io_bits::slice(inputs, 15, 0));   // backwards
    EXPECT_TRUE(io_bits::inOnePair(32736, 32767)); // the top word, read through the pair below
}

TEST(IoWordAccess, AddressMapsFollowTheModel) {
    const io_bits::AddressMap start = io_bits::startMap();
    EXPECT_EQ(start.DOArr[0], 16);
    EXPECT_EQ(start.DOArr[32], 48);
    EXPECT_EQ(start.DIStartAddr, 0);

    // For TWU the outputs start at word 24 (24 * 32 = 768) and the inputs at word 16 (16 * 32 =
    // 512). Entry 32, the first past the 32 outputs, stays at 48.
    const auto twu = io_bits::match_IOType("TWU", start);
    EXPECT_EQ(twu.DOArr[0], 768);
    EXPECT_EQ(twu.DOArr[31], 799);
    EXPECT_EQ(twu.DOArr[32], 48);
    EXPECT_EQ(twu.DIStartAddr, 512);
    EXPECT_EQ(twu.DIEndAddr, 527);
    EXPECT_EQ(twu.AOArr, start.AOArr);

    // Another model moves outputs 1-16 back; 17-32 keep what they held.
    const auto back = io_bits::match_IOType("QMH", twu);
    EXPECT_EQ(back.DOArr[0], 16);
    EXPECT_EQ(back.DOArr[15], 31);
    EXPECT_EQ(back.DOArr[16], 784);
    EXPECT_EQ(back.DIStartAddr, 0);
    EXPECT_EQ(back.DIEndAddr, 15);
}

// Each step takes the new reading and returns what changedInputs must compare it with. The first
// comparison has to report all inputs, off ones included, so that indicators start from a known
// state.
TEST(IoMonitor, InputBuffersReportTheFirstReadingWholeThenOnlyChanges) {
    io_monitor::InputBuffers buffers(4);
    const QString first = "0101"; // inputs 1 and 3 on (input 1 last)
    auto changes = io_monitor::changedInputs(buffers.step(first), first, io_monitor::Order::HighestFirst);
    using C = std::vector<std::pair<int, bool>>;
    EXPECT_EQ(changes, (C{{1, true}, {2, false}, {3, true}, {4, false}}));
    EXPECT_EQ(buffers.count(), 1);
    EXPECT_TRUE(
        io_monitor::changedInputs(buffers.step(first), first, io_monitor::Order::HighestFirst).empty());
    // Against "0101", only the first and last characters differ, which are inputs 4 and 1. Inputs
    // 2 and 3 are not reported again.
    const QString next = "1100";
    EXPECT_EQ(io_monitor::changedInputs(buffers.step(next), next, io_monitor::Order::HighestFirst),
              (C{{1, false}, {4, true}}));
    EXPECT_EQ(buffers.count(), 1);

    // Arm inputs: the word's bit i is entry i, input 1 first.
    EXPECT_EQ(io_monitor::armInputText(65537), "10000000");
    EXPECT_EQ(io_monitor::changedInputs("10000000", "10000001", io_monitor::Order::LowestFirst),
              (C{{8, true}}));
}

// Normal models take 16 outputs from bits 16 to 31, and TWU takes 32 from bits 0 to 31. So 65536
// marks the first output of a normal model, and 1 the first of a TWU.
TEST(IoMonitor, OutputWordsMarkTheModelsOutputs) {
    const auto normal = io_monitor::outputBits(65536, false);
    ASSERT_EQ(normal.size(), 16u);
    EXPECT_EQ(normal[0], 1);
    for (std::size_t i = 1; i < 16; ++i)
        EXPECT_EQ(normal[i], 0) << i;
    // A word read as signed -1 has all its bits set and must survive the shifts as such.
    const auto twu = io_monitor::outputBits(-1, true);
    ASSERT_EQ(twu.size(), 32u);
    for (int b : twu)
        EXPECT_EQ(b, 1);
    EXPECT_EQ(io_monitor::outputBits(1, true)[0], 1);
    // Arm outputs are bits 16 to 19, so the added 1, an arm input, is ignored.
    EXPECT_EQ(io_monitor::armOutputBits(65536 + 1), (std::array<int, 4>{1, 0, 0, 0}));
    EXPECT_EQ(io_monitor::armOutputBits(0x80000), (std::array<int, 4>{0, 0, 0, 1}));
}

// States 0 to 3 are the digital output pages and 4 is the arm output page. Models with 16 outputs
// fill only two pages, so they jump from 1 to 4 and back. Both ends hold their state instead of
// wrapping round.
TEST(IoMonitor, PagingWalksTheModelsOutputGroups) {
    auto walk = [](bool twu, const char *moves) {
        std::vector<int> states;
        int s = 0;
        for (const char *m = moves; *m; ++m) {
            s = *m == 'd' ? io_monitor::pageDown(s, twu) : io_monitor::pageUp(s, twu);
            states.push_back(s);
        }
        return states;
    };
    EXPECT_EQ(walk(false, "ddduuu"), (std::vector<int>{1, 4, 4, 1, 0, 0}));
    EXPECT_EQ(walk(true, "dddddu"), (std::vector<int>{1, 2, 3, 4, 4, 3}));
    EXPECT_EQ(walk(true, "ddddu"
                         "uuuu"),
              (std::vector<int>{1, 2, 3, 4, 3, 2, 1, 0, 0}));
    EXPECT_EQ(io_monitor::panelName(4), "tchAOPage1");
    EXPECT_EQ(io_monitor::panelName(0), "tchDOPage1");
}

// These texts reach the user, the history and the widget lookup, so the button names must equal
// the object names in the forms. The arm outputs read "AOUT" from one page and "Arm OUT" from the
// other.
TEST(IoMonitor, OutputFamilyTexts) {
    using io_monitor::Family;
    EXPECT_EQ(io_monitor::statusText(Family::TeachDO, 5, false), "DOUT 5 OFF");
    EXPECT_EQ(io_monitor::statusText(Family::PageDO, 32, true), "DOUT 32 ON");
    EXPECT_EQ(io_monitor::statusText(Family::TeachAO, 2, true), "AOUT 2 ON");
    EXPECT_EQ(io_monitor::statusText(Family::PageAO, 2, true), "Arm OUT 2 ON");
    EXPECT_EQ(io_monitor::historyTag(Family::PageAO, 2), "AO2");
    EXPECT_EQ(io_monitor::historyTag(Family::TeachDO, 7), "DO7");
    EXPECT_EQ(io_monitor::buttonName(Family::PageDO, 7), "DO7Btn");
    EXPECT_EQ(io_monitor::buttonName(Family::TeachAO, 3), "tchAOutBtn_3");
}

} // namespace
