// The I/O page and the jog/teaching page's output group on the real form
// (offscreen), each built from its own objects around one IOSet against the
// virtual controller: the output buttons of both pages, what the monitor
// paints, paging and the panel switch.
#include "gui_wait.h"
#include "io/IO_Control.h"
#include "io_controller.h"
#include "model/history.h"
#include "ui/forms.h"
#include "ui/history_box.h"
#include "ui/io_page.h"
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

using simtest::waitFor;

class IoPageTest : public IoControllerTest {
protected:
    void SetUp() override {
        MsgBox::setDismissUnanswered(true);
        wd_ = std::make_unique<simtest::WorkDir>();
        form_.reset(ui::loadForm("TP_9.ui"));
        ASSERT_TRUE(form_);
        history_ = std::make_unique<History>();
        ui::showHistoryIn(*history_, form_.get());
        io_ = std::make_unique<IOSet>(client);
        page_ = std::make_unique<IoPage>(form_.get(), *io_, &status_, history_.get());
        teach_ = std::make_unique<TeachOutputs>(form_.get(), *io_, &status_, history_.get());
        page_->wireIOPage();
        teach_->wireTeachOutputs();
        setModel("QMH0650P");
        for (int w : {0, 1, 24})
            setWord(w, 0);
        monitor(); // flags as the controller has them
    }
    void TearDown() override {
        teach_.reset();
        page_.reset();
        io_.reset();
        history_.reset();
        form_.reset();
        wd_.reset();
        MsgBox::setDismissUnanswered(false);
        IoControllerTest::TearDown();
    }
    IOSet &io() { return *io_; }
    // As identification does.
    void setModel(const QString &model) {
        io().setModel(model.left(3));
        io().match_IOType();
    }
    // One monitor cycle from the controller's words, as the I/O watch runs it
    // with the status record's words.
    void monitor() {
        const bool twu = io().model() == "TWU";
        io().check_DO(word(twu ? 24 : 0), twu);
        io().check_AO(word(1));
    }
    QAbstractButton *btn(const QString &name) { return form_->findChild<QAbstractButton *>(name); }
    QString status() { return status_.text(); }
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
        auto *box = form_->findChild<QTextEdit *>("historyLine");
        return box ? box->toPlainText() : QString();
    }

    std::unique_ptr<simtest::WorkDir> wd_;
    std::unique_ptr<QWidget> form_;
    QLabel status_;
    std::unique_ptr<History> history_;
    std::unique_ptr<IOSet> io_;
    std::unique_ptr<IoPage> page_;
    std::unique_ptr<TeachOutputs> teach_;
};

TEST_F(IoPageTest, OutputButtonsToggleTheControllersBit) {
    struct Case {
        const char *button;
        const char *other; // the same output on the other page
        int word, bit;
        const char *onText, *offText, *tag;
    } cases[] = {
        {"DO5Btn", "tchOutBtn_5", 0, 20, "DOUT 5 ON", "DOUT 5 OFF", "DO5"},
        {"tchOutBtn_5", "DO5Btn", 0, 20, "DOUT 5 ON", "DOUT 5 OFF", "DO5"},
        {"tchOutBtn_16", "DO16Btn", 0, 31, "DOUT 16 ON", "DOUT 16 OFF", "DO16"},
        {"AO2Btn", "tchAOutBtn_2", 1, 17, "Arm OUT 2 ON", "Arm OUT 2 OFF", "AO2"},
        {"tchAOutBtn_2", "AO2Btn", 1, 17, "AOUT 2 ON", "AOUT 2 OFF", "AO2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        QAbstractButton *b = btn(c.button);
        ASSERT_NE(b, nullptr);
        history_->clear_historyFile();
        b->click();
        EXPECT_EQ((word(c.word) >> c.bit) & 1, 1);
        EXPECT_EQ(status(), c.onText);
        EXPECT_TRUE(btn(c.other)->isChecked());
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
        monitor();
        EXPECT_TRUE(b->isChecked());
        b->click();
        EXPECT_EQ((word(c.word) >> c.bit) & 1, 0);
        monitor();
    }
    EXPECT_TRUE(historyFiles().contains("io DO5 ON"));
    EXPECT_TRUE(historyFiles().contains("io AO2 OFF"));
}

TEST_F(IoPageTest, TheMonitorSetsBothPagesOutputs) {
    setWord(0, 1 << 20); // DO5
    setWord(1, (1 << 16) | 1);
    monitor();
    EXPECT_TRUE(btn("DO5Btn")->isChecked());
    EXPECT_TRUE(btn("tchOutBtn_5")->isChecked());
    EXPECT_FALSE(btn("DO4Btn")->isChecked());
    EXPECT_TRUE(btn("AO1Btn")->isChecked());
    EXPECT_TRUE(btn("tchAOutBtn_1")->isChecked());
    EXPECT_EQ(io().outputFlag(false, 5), 1);

    // DO5 on as last seen: the press sends it off.
    btn("tchOutBtn_5")->click();
    EXPECT_EQ(word(0), 0);
    EXPECT_EQ(status(), "DOUT 5 OFF");
    monitor();
    EXPECT_FALSE(btn("DO5Btn")->isChecked());
    EXPECT_FALSE(btn("tchOutBtn_5")->isChecked());
}

TEST_F(IoPageTest, EachModelFamilyWritesItsOwnMap) {
    // TWU: outputs in word 24, all 32 of them.
    setModel("TWU0200A");
    monitor();
    btn("tchOutBtn_1")->click();
    btn("DO20Btn")->click();
    EXPECT_EQ(word(24), (1 << 0) | (1 << 19));
    EXPECT_EQ(word(0), 0);
    EXPECT_EQ(status(), "DOUT 20 ON");
    btn("DO20Btn")->click();
    EXPECT_EQ(word(24), 1 << 0);

    // Other models have 16 outputs; output 20's start address lies in the
    // arm inputs and must not be written.
    setModel("QMJ0600A");
    monitor();
    btn("tchOutBtn_1")->click();
    EXPECT_EQ(word(0), 1 << 16);
    btn("DO20Btn")->click();
    EXPECT_EQ(word(1), 0);
    EXPECT_TRUE(status().startsWith("DOUT 20 ON failed")) << status().toStdString();
    EXPECT_FALSE(btn("DO20Btn")->isChecked());
}

TEST_F(IoPageTest, ARefusedOutputIsReportedAndTheButtonKeepsItsState) {
    sim().controlOk("refuse 3 2 cmd=15");
    btn("DO3Btn")->click();
    EXPECT_EQ(word(0), 0);
    EXPECT_TRUE(status().startsWith("DOUT 3 ON failed")) << status().toStdString();
    EXPECT_FALSE(btn("DO3Btn")->isChecked());
    QApplication::processEvents();
    EXPECT_FALSE(historyBox().contains("io DO3"));
}

TEST_F(IoPageTest, OutputGroupsPageByModel) {
    auto *stack = form_->findChild<QStackedWidget *>("Tch_IO_Control");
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
    EXPECT_EQ(teach_->outputPage(), 0);

    setModel("TWU0200A");
    EXPECT_EQ(press("tchGrprOutBtn_Down", 3), "tchDOPage4");
    EXPECT_EQ(press("tchGrprOutBtn_Down"), "tchAOPage1");
    EXPECT_EQ(press("tchGrprOutBtn_Down"), "tchAOPage1");
    EXPECT_EQ(press("tchGrprOutBtn_Up", 4), "tchDOPage1");
}

TEST_F(IoPageTest, PanelSwitchTogglesTheUpperOutputs) {
    auto *stack = form_->findChild<QStackedWidget *>("DOStackedWidget");
    QAbstractButton *sw = btn("DOExtendOutputPushBtn");
    ASSERT_TRUE(stack && sw);
    EXPECT_FALSE(sw->isEnabled()); // until the TWU environment enables it
    EXPECT_EQ(stack->currentWidget()->objectName(), "DO1to16Widget");
    sw->setEnabled(true);
    sw->click();
    EXPECT_EQ(stack->currentWidget()->objectName(), "DO17to32Widget");
    EXPECT_EQ(sw->text(), "Extended Output 17~32");
    sw->click();
    EXPECT_EQ(stack->currentWidget()->objectName(), "DO1to16Widget");
    EXPECT_EQ(sw->text(), "Extended Output 1~16");
}

TEST_F(IoPageTest, InputIndicatorsRepaintOnlyWhatChanged) {
    for (const char *name : {"DI1Btn", "AI8Btn"}) {
        EXPECT_FALSE(btn(name)->isEnabled()) << name;
        EXPECT_TRUE(btn(name)->isCheckable()) << name;
    }
    // Fill both buffers with the opposite reading first, so that the next one
    // changes every input.
    setWord(0, 0x7FFE);
    ASSERT_TRUE(io().check_DI(0));
    ASSERT_TRUE(io().check_DI(0));
    setWord(0, 0x8001);
    ASSERT_TRUE(io().check_DI(0));
    EXPECT_TRUE(btn("DI1Btn")->isChecked());
    EXPECT_TRUE(btn("DI16Btn")->isChecked());
    EXPECT_FALSE(btn("DI2Btn")->isChecked());
    // An indicator changed by hand stays as it is while its input does not change.
    btn("DI2Btn")->setChecked(true);
    setWord(0, 0x8000);
    ASSERT_TRUE(io().check_DI(0));
    EXPECT_FALSE(btn("DI1Btn")->isChecked());
    EXPECT_TRUE(btn("DI2Btn")->isChecked());

    io().check_AI(0x7E);
    io().check_AI(0x7E);
    io().check_AI(0x81);
    EXPECT_TRUE(btn("AI1Btn")->isChecked());
    EXPECT_TRUE(btn("AI8Btn")->isChecked());
    EXPECT_FALSE(btn("AI2Btn")->isChecked());
}

} // namespace
