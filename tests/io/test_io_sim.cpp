// IOSet against the virtual controller over the real command link: writes
// that leave the other bits of the word pair alone, reads of the inputs,
// refused exchanges, and the output buttons, paging and panel switch of the
// real forms (offscreen).
#include "app/history.h"
#include "gui_wait.h"
#include "io/IO_Control.h"
#include "link/rblib3.h"
#include "sim_process.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "work_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <memory>

namespace {

using io_monitor::Family;
using simtest::waitFor;

// One simulator and one open link serve all tests of a suite. Controller words therefore carry
// over from test to test, and a test must set the words it relies on.
class IoSimTest : public ::testing::Test {
protected:
    // The robot needs the simulator's command port, so the process starts first. The derived
    // window suite runs this again and fills the same static members anew.
    static void SetUpTestSuite() {
        sim_ = std::make_unique<simtest::SimProcess>();
        rb_ = std::make_shared<rblib3::Robot>("127.0.0.1", sim_->commandPort());
        ASSERT_TRUE(rb_->open());
    }
    static void TearDownTestSuite() {
        // The client goes before the process it is connected to.
        rb_.reset();
        sim_.reset();
    }
    // A refusal that a failed test left armed would otherwise hit the next test's first matching
    // command.
    void TearDown() override { sim().control("faults clear"); }

    static simtest::SimProcess &sim() { return *sim_; }
    // Words are read and set through the simulator's control channel, not the command link, so the
    // checks do not depend on the IOSet code being tested.
    static long long word(int w) { return std::stoll(sim().controlOk("io " + std::to_string(w))); }
    static void setWord(int w, long long v) {
        sim().controlOk("io " + std::to_string(w) + " " + std::to_string(v));
    }
    // IOSet fetches its connection through a callable, and this static function fits that slot.
    // Tests can swap in another one, such as one that returns no connection.
    static std::shared_ptr<rblib3::Robot> client() { return rb_; }

    static std::unique_ptr<simtest::SimProcess> sim_;
    static std::shared_ptr<rblib3::Robot> rb_;
};
std::unique_ptr<simtest::SimProcess> IoSimTest::sim_;
std::shared_ptr<rblib3::Robot> IoSimTest::rb_;

// Both words of the pair start with known bits and are compared whole afterwards, so a stray write
// to a neighbouring bit shows. In the last row "0s1" turns bit 0 on, keeps bit 1 and turns bit 2
// off: 0xFFFFFFFE becomes 0xFFFFFFFB.
TEST_F(IoSimTest, WritesChangeOnlyThePatternsBits) {
    // Writing and reading need only the client, so the form, label and other pointer can be null
    // here.
    IOSet io(nullptr, nullptr, nullptr);
    io.client = client;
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
        // Word 1023 has no word after it, so its rows use 1022 as the low word and watch 1023 as
        // the high one.
        setWord(c.low, c.before[0]);
        setWord(c.low + 1, c.before[1]);
        QString why;
        EXPECT_TRUE(io.dout(c.address, c.pattern, &why)) << why.toStdString();
        EXPECT_EQ(word(c.low), c.after[0]);
        EXPECT_EQ(word(c.low + 1), c.after[1]);
    }
}

TEST_F(IoSimTest, ReadsReturnTheControllersBits) {
    IOSet io(nullptr, nullptr, nullptr);
    io.client = client;
    setWord(0, 0x8001);
    // 0x8001 sets bits 15 and 0, which become the first and last of the 16 characters.
    EXPECT_EQ(io.din(0, 15), "1" + QString(14, '0') + "1");
    EXPECT_EQ(io.din(0), "1");
    EXPECT_EQ(io.din(1), "0");
    setWord(1, 5);
    // Three single reads are joined lowest address first; 5 has bits 0 and 2 set, so addresses 32
    // and 34 are on.
    EXPECT_EQ(io.din(32) + io.din(33) + io.din(34), "101");
    setWord(16, 0x4000);
    // Bit 14 of word 16 is address 526, the second character when counting down from 527.
    EXPECT_EQ(io.din(512, 527), "01" + QString(14, '0'));
    setWord(1023, 0x80000000);
    EXPECT_EQ(io.din(32767), "1");
    // The range covers 71 addresses, more than a pair of words holds, and is rejected with an
    // exception instead of a shortened text.
    EXPECT_THROW(io.din(10, 80), std::invalid_argument);
}

// Three kinds of failure are kept apart: a refused exchange returns false, a bad pattern is
// stopped before sending, and a missing connection throws.
TEST_F(IoSimTest, RefusalsAndBadPatternsChangeNothingAndSaySo) {
    QLabel status;
    IOSet io(nullptr, &status, nullptr);
    io.client = client;
    setWord(0, 0x55);
    setWord(1, 0);

    // Refused read: no bits, a status text, and the next round reads again.
    sim().controlOk("refuse 3 2 cmd=15");
    EXPECT_FALSE(io.check_DI(0));
    EXPECT_TRUE(status.text().startsWith("I/O read failed")) << status.text().toStdString();
    // The armed refusal was used up by the read before, so this one succeeds without any reset.
    EXPECT_TRUE(io.check_DI(0));

    // Refused write: reported, nothing written.
    sim().controlOk("refuse 3 2 cmd=15");
    QString why;
    EXPECT_FALSE(io.dout(16, "1", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(word(0), 0x55);

    // Patterns refused before sending: had they gone out they would have set bits.
    for (const QString &pattern : {QString(33, '1'), QString("0x1"), QString("0b1")}) {
        // From address 16, 33 ones would reach bit 48, which is in word 1. That is why both words
        // are checked after the loop.
        EXPECT_FALSE(io.dout(16, pattern, &why)) << pattern.toStdString();
        // The variable still holds the refused write's reason at the first pass, so the prefix
        // shows that a new message replaced it.
        EXPECT_TRUE(why.startsWith("IO Data Type ERR")) << why.toStdString();
    }
    EXPECT_EQ(word(0), 0x55);
    EXPECT_EQ(word(1), 0);

    // A lost link ends the watch's loop rather than passing for a refusal.
    IOSet dead(nullptr, &status, nullptr);
    dead.client = [] { return std::shared_ptr<rblib3::Robot>(); };
    EXPECT_THROW(dead.check_DI(0), IoReadError);
}

// Here the real main window's buttons drive its own IOSet against the same simulator. Presses act
// on the output states last seen, so tests that change a word directly must call monitor() before
// they press.
class IoWindowTest : public IoSimTest {
protected:
    void SetUp() override {
        MsgBox::setDismissUnanswered(true);
        // The working directory comes before the window, because history files are looked up in
        // the current directory.
        wd_ = std::make_unique<simtest::WorkDir>();
        mw_ = std::make_unique<MainWindow>();
        ASSERT_TRUE(mw_->io);
        io().client = client;
        setModel("QMH0650P");
        // These are the output words of both address maps; bits left by an earlier test would turn
        // a first press into an OFF.
        for (int w : {0, 1, 24})
            setWord(w, 0);
        monitor(); // flags as the controller has them
    }
    void TearDown() override {
        // The model is put back while the window still exists, since io() reaches through it. The
        // window then goes before its working directory.
        setModel("QMH0650P");
        mw_.reset();
        wd_.reset();
        MsgBox::setDismissUnanswered(false);
        IoSimTest::TearDown();
    }
    IOSet &io() { return *mw_->io; }
    // As identification does.
    void setModel(const QString &model) {
        // The model must be set first, because match_IOType takes no argument and works from the
        // stored one. Three letters are enough to choose the family.
        io().setModel(model.left(3));
        io().match_IOType();
    }
    // One monitor cycle from the controller's words, as the I/O watch runs it
    // with the status record's words.
    void monitor() {
        // TWU outputs live in word 24 and the other models' in word 0, while arm outputs are in
        // word 1 for both.
        const bool twu = io().model() == "TWU";
        io().check_DO(word(twu ? 24 : 0));
        io().check_AO(word(1));
    }
    QAbstractButton *btn(const QString &name) { return mw_->findChild<QAbstractButton *>(name); }
    QString status() { return mw_->statusLbl->text(); }
    // Every history file of the working directory, joined.
    static QString historyFiles() {
        QString all;
        for (const QString &name : QDir().entryList({"history*.txt"}, QDir::Files)) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
    QString historyBox() {
        // A missing history widget gives an empty text, so a test waiting for a line fails instead
        // of crashing.
        auto *box = mw_->findChild<QTextEdit *>("historyLine");
        return box ? box->toPlainText() : QString();
    }

    std::unique_ptr<simtest::WorkDir> wd_;
    std::unique_ptr<MainWindow> mw_;
};

// Output 5 is bit 20 because outputs start at bit 16 (16 + 5 - 1), and arm output 2 is bit 17 of
// word 1. Buttons of both pages must switch the same bit and write the same history tag.
TEST_F(IoWindowTest, OutputButtonsToggleTheControllersBit) {
    struct Case {
        const char *button;
        int word, bit;
        const char *onText, *offText, *tag;
    } cases[] = {
        {"DO5Btn", 0, 20, "DOUT 5 ON", "DOUT 5 OFF", "DO5"},
        {"tchOutBtn_5", 0, 20, "DOUT 5 ON", "DOUT 5 OFF", "DO5"},
        {"tchOutBtn_16", 0, 31, "DOUT 16 ON", "DOUT 16 OFF", "DO16"},
        {"AO2Btn", 1, 17, "Arm OUT 2 ON", "Arm OUT 2 OFF", "AO2"},
        {"tchAOutBtn_2", 1, 17, "AOUT 2 ON", "AOUT 2 OFF", "AO2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        QAbstractButton *b = btn(c.button);
        ASSERT_NE(b, nullptr);
        // Two rows share the tag DO5, so lines left from the first would spoil the second row's
        // count.
        mw_->history->clear_historyFile();
        b->click();
        EXPECT_EQ((word(c.word) >> c.bit) & 1, 1);
        EXPECT_EQ(status(), c.onText);
        // History lines may arrive after the click returns, so the text is waited for.
        EXPECT_TRUE(waitFor([&] { return historyBox().contains(QString("io %1 ON").arg(c.tag)); }));
        // A second touch before the monitor's next cycle sends the opposite of
        // what the first one sent, and the history records each once.
        b->click();
        EXPECT_EQ((word(c.word) >> c.bit) & 1, 0);
        EXPECT_EQ(status(), c.offText);
        EXPECT_FALSE(b->isChecked());
        EXPECT_TRUE(waitFor([&] { return historyBox().contains(QString("io %1 OFF").arg(c.tag)); }));
        EXPECT_EQ(historyBox().count(QString("io %1 ON").arg(c.tag)), 1);
        b->click();
        EXPECT_EQ((word(c.word) >> c.bit) & 1, 1);
        EXPECT_TRUE(b->isChecked());
        // A monitor cycle that confirms the press must not flip the button back.
        monitor();
        EXPECT_TRUE(b->isChecked());
        b->click();
        EXPECT_EQ((word(c.word) >> c.bit) & 1, 0);
        // The row ends with the output off and the flags refreshed, so the next row's first press
        // sends ON again.
        monitor();
    }
    // DO5 was recorded before later rows cleared the history, so its line must still be found in
    // one of the files.
    EXPECT_TRUE(historyFiles().contains("io DO5 ON"));
    EXPECT_TRUE(historyFiles().contains("io AO2 OFF"));
}

TEST_F(IoWindowTest, TheMonitorSetsBothPagesOutputs) {
    setWord(0, 1 << 20); // DO5
    // Bit 16 is arm output 1; bit 0 is an arm input and must not disturb the output buttons.
    setWord(1, (1 << 16) | 1);
    monitor();
    EXPECT_TRUE(btn("DO5Btn")->isChecked());
    EXPECT_TRUE(btn("tchOutBtn_5")->isChecked());
    EXPECT_FALSE(btn("DO4Btn")->isChecked());
    EXPECT_TRUE(btn("AO1Btn")->isChecked());
    EXPECT_TRUE(btn("tchAOutBtn_1")->isChecked());
    // The status array counts from 0, so output 5 is entry 4.
    EXPECT_EQ(IO_Control::DO_Status[4].load(), 1);

    // DO5 on as last seen: the press sends it off.
    btn("tchOutBtn_5")->click();
    EXPECT_EQ(word(0), 0);
    EXPECT_EQ(status(), "DOUT 5 OFF");
    monitor();
    EXPECT_FALSE(btn("DO5Btn")->isChecked());
    EXPECT_FALSE(btn("tchOutBtn_5")->isChecked());
}

TEST_F(IoWindowTest, EachModelFamilyWritesItsOwnMap) {
    // TWU: outputs in word 24, all 32 of them.
    setModel("TWU0200A");
    monitor();
    btn("tchOutBtn_1")->click();
    btn("DO20Btn")->click();
    EXPECT_EQ(word(24), (1 << 0) | (1 << 19));
    // Under the other map output 1 would be bit 16 of this word, so zero shows that the TWU map
    // was used.
    EXPECT_EQ(word(0), 0);
    EXPECT_EQ(status(), "DOUT 20 ON");
    btn("DO20Btn")->click();
    EXPECT_EQ(word(24), 1 << 0);

    // Other models have 16 outputs; output 20's start address lies in the
    // arm inputs and must not be written.
    setModel("QMJ0600A");
    // Output 1 is still on in word 24. Without this cycle its flag would stay on and the next
    // press would send OFF; reading word 0 corrects it.
    monitor();
    btn("tchOutBtn_1")->click();
    EXPECT_EQ(word(0), 1 << 16);
    btn("DO20Btn")->click();
    EXPECT_EQ(word(1), 0);
    EXPECT_TRUE(status().startsWith("DOUT 20 ON failed")) << status().toStdString();
    EXPECT_FALSE(btn("DO20Btn")->isChecked());
}

TEST_F(IoWindowTest, ARefusedOutputIsReportedAndTheButtonKeepsItsState) {
    sim().controlOk("refuse 3 2 cmd=15");
    btn("DO3Btn")->click();
    EXPECT_EQ(word(0), 0);
    EXPECT_TRUE(status().startsWith("DOUT 3 ON failed")) << status().toStdString();
    // A click toggles a checkable button by itself, so the failed write has to set it back.
    EXPECT_FALSE(btn("DO3Btn")->isChecked());
    // Queued history updates run first; otherwise a wrongly written line could arrive after the
    // check and go unnoticed.
    QApplication::processEvents();
    EXPECT_FALSE(historyBox().contains("io DO3"));
}

TEST_F(IoWindowTest, OutputGroupsPageByModel) {
    auto *stack = mw_->findChild<QStackedWidget *>("Tch_IO_Control");
    ASSERT_NE(stack, nullptr);
    auto shown = [&] { return stack->currentWidget()->objectName(); };
    auto press = [&](const char *name, int times = 1) {
        for (int i = 0; i < times; ++i)
            btn(name)->click();
        return shown();
    };
    ASSERT_EQ(shown(), "tchDOPage1");
    EXPECT_EQ(press("tchGrprOutBtn_Down"), "tchDOPage2");
    EXPECT_EQ(press("tchGrprOutBtn_Down"), "tchAOPage1");
    EXPECT_EQ(press("tchGrprOutBtn_Up"), "tchDOPage2");
    EXPECT_EQ(press("tchGrprOutBtn_Up"), "tchDOPage1");
    // The page state is static, so it has to be back at 0 for the TWU walk to begin at the first
    // page.
    EXPECT_EQ(IO_Control::tchOutPage_CHECK.load(), 0);

    setModel("TWU0200A");
    // Three presses from state 0 reach state 3, the fourth output page, which the 16-output models
    // skip.
    EXPECT_EQ(press("tchGrprOutBtn_Down", 3), "tchDOPage4");
    EXPECT_EQ(press("tchGrprOutBtn_Down"), "tchAOPage1");
    EXPECT_EQ(press("tchGrprOutBtn_Down"), "tchAOPage1");
    EXPECT_EQ(press("tchGrprOutBtn_Up", 4), "tchDOPage1");
}

TEST_F(IoWindowTest, PanelSwitchTogglesTheUpperOutputs) {
    auto *stack = mw_->findChild<QStackedWidget *>("DOStackedWidget");
    QAbstractButton *sw = btn("DOExtendOutputPushBtn");
    ASSERT_TRUE(stack && sw);
    EXPECT_FALSE(sw->isEnabled()); // until the TWU environment enables it
    EXPECT_EQ(stack->currentWidget()->objectName(), "DO1to16Widget");
    // Qt ignores click() on a disabled button, so it is enabled by hand.
    sw->setEnabled(true);
    sw->click();
    EXPECT_EQ(stack->currentWidget()->objectName(), "DO17to32Widget");
    EXPECT_EQ(sw->text(), "Extended Output 17~32");
    sw->click();
    EXPECT_EQ(stack->currentWidget()->objectName(), "DO1to16Widget");
    EXPECT_EQ(sw->text(), "Extended Output 1~16");
}

TEST_F(IoWindowTest, InputIndicatorsRepaintOnlyWhatChanged) {
    // Disabled keeps the user from pressing an indicator, while checkable still lets the program
    // show its state.
    for (const char *name : {"DI1Btn", "AI8Btn"}) {
        EXPECT_FALSE(btn(name)->isEnabled()) << name;
        EXPECT_TRUE(btn(name)->isCheckable()) << name;
    }
    // The buffers are the program's: fill both with the opposite reading first,
    // so that the next one changes every input.
    setWord(0, 0x7FFE);
    // Two readings are needed because there are two buffers. 0x7FFE is the 16-bit opposite of
    // 0x8001, so the next reading differs at all 16 inputs.
    ASSERT_TRUE(io().check_DI(0));
    ASSERT_TRUE(io().check_DI(0));
    setWord(0, 0x8001);
    ASSERT_TRUE(io().check_DI(0));
    EXPECT_TRUE(btn("DI1Btn")->isChecked());
    EXPECT_TRUE(btn("DI16Btn")->isChecked());
    EXPECT_FALSE(btn("DI2Btn")->isChecked());
    // An indicator changed by hand stays as it is while its input does not change.
    btn("DI2Btn")->setChecked(true);
    // Going from 0x8001 to 0x8000 changes only input 1. Input 2 stays off at the controller, so
    // its hand-set mark survives, which shows that unchanged inputs are not repainted.
    setWord(0, 0x8000);
    ASSERT_TRUE(io().check_DI(0));
    EXPECT_FALSE(btn("DI1Btn")->isChecked());
    EXPECT_TRUE(btn("DI2Btn")->isChecked());

    // The arm inputs follow the same scheme with eight bits: 0x7E is the opposite of 0x81, given
    // twice to fill both buffers.
    io().check_AI(0x7E);
    io().check_AI(0x7E);
    io().check_AI(0x81);
    EXPECT_TRUE(btn("AI1Btn")->isChecked());
    EXPECT_TRUE(btn("AI8Btn")->isChecked());
    EXPECT_FALSE(btn("AI2Btn")->isChecked());
}

} // namespace
