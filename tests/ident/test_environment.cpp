// Model environments on the real main form: which jog-page buttons a model
// enables and greys, the servo-state refresh with its covers, the TWU's I/O
// labels and the move-kind radio buttons.
#include "composed_window.h"
#include "gui_wait.h"
#include "tests/shell/stage_dir.h"
#include "ui/environment.h"
#include "ui/forms.h"
#include "ui/mainwindow.h"
#include "ui/style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// At namespace scope because a Qt message handler is a plain function pointer and cannot carry an
// object of its own.
QStringList logged;
// Keeps the bare text without type or category. While it is installed, messages go into the list
// instead of to the earlier handler.
void collect(QtMsgType, const QMessageLogContext &, const QString &msg) { logged << msg; }

bool waitFor(const std::function<bool()> &done, double seconds = 10) {
    return simtest::waitFor(done, seconds);
}

// The window owns the model environment and env only points into it, so env is invalid after
// w.reset() until SetUp fetches it again.
class EnvironmentTest : public ::testing::Test {
protected:
    // The working directory is set before the window is made, because pictures are named relative
    // to it, as in "../image/XYZ/GrayRzBG.png". Closing the last window must not quit the
    // application, since one window after another is made in the same process.
    void SetUp() override {
        enterStageWorkdir();
        QApplication::setQuitOnLastWindowClosed(false);
        w = ComposedWindow::make();
        w->show();
        env = w.root().style().modelEnv.get();
    }
    void TearDown() override { w.reset(); }

    // A missing name is reported as a failure, but the null is still returned. enabled() copes
    // with that; picture() and the cover checks use the pointer directly, so the names given to
    // them must exist in the form.
    QWidget *widget(const QString &name) const {
        auto *x = w->findChild<QWidget *>(name);
        EXPECT_NE(x, nullptr) << name.toStdString();
        return x;
    }
    // Also false when the button itself is enabled but a parent widget is disabled.
    bool enabled(const QString &name) const {
        QWidget *x = widget(name);
        return x && x->isEnabled();
    }
    // The picture file an illustration label shows while on screen.
    QString picture(const QString &name) const { return widget(name)->property(ui::kPictureFile).toString(); }
    // Not the opposite of coversHidden: while some covers are shown and others hidden, both are
    // false, so waiting for either one means waiting for the whole set. isHidden looks at the
    // widget's own state, so a cover on a page that is not open counts as shown unless it was
    // hidden itself.
    bool coversShown() const {
        for (const QString &n : environment::coverLabels())
            if (widget(n)->isHidden()) return false;
        return true;
    }
    bool coversHidden() const {
        for (const QString &n : environment::coverLabels())
            if (!widget(n)->isHidden()) return false;
        return true;
    }
    // Identification as the status feed does it: the model, then the first record handled.
    void identify(const QString &code, bool servoOn) {
        env->setServo(servoOn);
        env->Activate_JogBtn(code);
        env->setFirstRecordDone();
    }
    // The covers are the opposite of the servo: hidden when it is on, shown when it is off.
    // Callers check the buttons only after all covers have followed. A timeout fails the test but
    // returns only from this helper.
    void servo(bool on) {
        env->setServo(on);
        ASSERT_TRUE(waitFor([&] { return on ? coversHidden() : coversShown(); }));
    }

    ComposedWindow w;
    environment::ModelEnvironment *env = nullptr;
};

struct ModelCase {
    const char *code;
    QStringList on;   // enabled with the servo on, disabled with it off
    QStringList grey; // disabled in both states, with a grey look
    const char *diagram;
    QStringList kept = {}; // enabled in both states (their panel is covered instead)
};

TEST_F(EnvironmentTest, ModelsEnableAndGreyTheirButtonsAndFollowTheServo) {
    const ModelCase cases[] = {
        {"QMJ",
         {"tchXHighBtn", "tchYLowBtn", "tchZHighBtn", "tchRzHighBtn", "tchRzLowBtn", "tchJ1HighBtn",
          "tchJ4LowBtn", "tchMoveToHome", "tchMoveToBtn", "tchMoveBackToBtn", "tchRunTarget_Cycle",
          "tchRunTarget_Step"},
         {"tchRyHighBtn", "tchRxLowBtn", "tchJ5HighBtn", "tchJ6LowBtn", "tchMoveToHandAlign",
          "tchMoveToEncReset"},
         "Joint_SCARA.png"},
        {"TWU",
         {"tchJ1HighBtn", "tchJ2LowBtn", "tchMoveToBtn", "tchMoveBackToBtn", "tchRunTarget_Cycle",
          "tchRunTarget_Step"},
         {"tchXHighBtn", "tchZLowBtn", "tchRzHighBtn", "tchRxLowBtn", "tchJ3HighBtn", "tchJ6LowBtn",
          "tchMoveToHome", "tchMoveToHandAlign", "tchMoveToEncReset"},
         "Joint_TWU.png"},
        {"QMH",
         environment::jogButtons() + QStringList{"tchMoveToHome", "tchMoveToHandAlign", "tchMoveToEncReset"},
         {},
         "Joint_6AXIS.png"},
        {"QMN",
         {"tchRzHighBtn", "tchRzLowBtn", "tchJ1HighBtn", "tchJ4LowBtn", "tchMoveToBtn", "tchRunTarget_Step"},
         {"tchRyHighBtn", "tchRxLowBtn", "tchJ5HighBtn", "tchJ6LowBtn", "tchMoveToHome", "tchMoveToHandAlign",
          "tchMoveToEncReset"},
         "Joint_Dravo.png",
         {"tchXHighBtn", "tchYLowBtn", "tchZHighBtn"}},
    };
    for (const ModelCase &c : cases) {
        SCOPED_TRACE(c.code);
        // Each model gets a new window, so grey looks, labels and pictures of the model before
        // cannot make a check pass. The first pass replaces the window that the fixture has just
        // made.
        TearDown();
        SetUp();
        identify(c.code, true);
        // Takes the first entry of on as the sign that the buttons have been switched, so that
        // list must not be empty.
        ASSERT_TRUE(waitFor([&] { return coversHidden() && enabled(c.on.front()); }));
        for (const QString &n : c.on)
            EXPECT_TRUE(enabled(n)) << n.toStdString();
        for (const QString &n : c.grey) {
            EXPECT_FALSE(enabled(n)) << n.toStdString();
            // The buttons do not share one grey look, so a grey colour or a style that names a
            // disabled picture is accepted.
            const QString sheet = widget(n)->styleSheet();
            EXPECT_TRUE(sheet.contains("#6E6E6E") || sheet.contains("Gray") || sheet.contains("Disable"))
                << n.toStdString() << ": " << sheet.toStdString();
        }
        EXPECT_TRUE(picture("tchJntPicture").endsWith(c.diagram));

        for (const QString &n : c.kept)
            EXPECT_TRUE(enabled(n)) << n.toStdString();

        // With the servo off, the on and grey lists look the same and only kept stays enabled, for
        // example tchXHighBtn on the QMN.
        servo(false);
        for (const QString &n : c.on + c.grey)
            EXPECT_FALSE(enabled(n)) << n.toStdString();
        for (const QString &n : c.kept)
            EXPECT_TRUE(enabled(n)) << n.toStdString();
        // Turning the servo back on must restore just the on list; a refresh that enabled every
        // button would fail on the grey ones.
        servo(true);
        for (const QString &n : c.on)
            EXPECT_TRUE(enabled(n)) << n.toStdString();
        for (const QString &n : c.grey)
            EXPECT_FALSE(enabled(n)) << n.toStdString();
    }
}

TEST_F(EnvironmentTest, CoversTakeTheirLookOnceTheRobotIsIdentified) {
    auto *cover = qobject_cast<QLabel *>(widget("tchPathCheckdisableLbl"));
    identify("QMH", false);
    // Waits for the graphics effect as well as the covers, since the style sheets below are
    // checked only once the look has been applied.
    ASSERT_TRUE(waitFor([&] { return cover->graphicsEffect() != nullptr && coversShown(); }));
    EXPECT_TRUE(cover->styleSheet().contains("14pt"));
    EXPECT_TRUE(qobject_cast<QLabel *>(widget("tchXYdisableLbl"))->styleSheet().contains("20pt"));
    // The servo was off at identification, so the buttons have to be disabled as well as covered.
    EXPECT_FALSE(enabled("tchXHighBtn"));
    EXPECT_FALSE(enabled("tchRunTarget_Step"));
}

TEST_F(EnvironmentTest, TwuRelabelsTheIoPage) {
    identify("TWU", true);
    // The result is not checked here; if the picture never changes, the expectations below report
    // it.
    waitFor([&] { return picture("tchJntPicture").contains("TWU"); });
    // Buttons are numbered from 1 and table columns from 0, so tchOutBtn_6 and column 5 of the
    // output table both read D2OFF.
    auto *out1 = qobject_cast<QAbstractButton *>(widget("tchOutBtn_1"));
    auto *out6 = qobject_cast<QAbstractButton *>(widget("tchOutBtn_6"));
    EXPECT_EQ(out1->text(), "GripON");
    EXPECT_EQ(out6->text(), "D2OFF");
    auto *di = qobject_cast<QTableWidget *>(widget("DITable"));
    auto *dout = qobject_cast<QTableWidget *>(widget("DOTable_1"));
    ASSERT_TRUE(di && dout);
    const struct {
        int row, column;
        const char *text;
    } cells[] = {{0, 0, "C_H"},  {3, 0, "C_L+"},   {0, 2, "Jnt_L+"},
                 {3, 6, "Down"}, {0, 7, "Resrv1"}, {3, 7, "Resrv2"}};
    // item() gives null for a cell without an item, so that is ruled out before its text is read.
    for (const auto &c : cells) {
        ASSERT_NE(di->item(c.row, c.column), nullptr);
        EXPECT_EQ(di->item(c.row, c.column)->text(), c.text);
    }
    EXPECT_EQ(dout->item(0, 0)->text(), "G_ON");
    EXPECT_EQ(dout->item(0, 5)->text(), "D2OFF");
    EXPECT_TRUE(enabled("DOExtendOutputPushBtn"));
    EXPECT_EQ(picture("tchRzPicture"), "../image/XYZ/GrayRzBG.png");

    // The TWU's illustration, shown once the I/O page is: the whole picture over the whole label.
    auto *dio = qobject_cast<QLabel *>(widget("DIOImgLbl"));
    ASSERT_NE(dio, nullptr);
    EXPECT_TRUE(dio->pixmap(Qt::ReturnByValue).isNull());
    w->Action_IOPage();
    ASSERT_TRUE(dio->isVisible());
    // QImage compares the format too, and a picture may change format on its way through a pixmap,
    // so both sides are converted to the same one. Equality also needs the same size, which shows
    // that the picture was neither scaled nor cropped.
    const QImage twu =
        QImage("../image/IO/TWU_DIO_img.png").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(dio->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              twu);
}

TEST_F(EnvironmentTest, UndefinedModelLeavesThePageAsTheFormHasIt) {
    QMap<QString, bool> before;
    // One flag for each widget, true only if it is enabled and not hidden; a cover that starts
    // hidden is recorded as false and has to stay so.
    for (const QString &n : environment::jogButtons() + environment::coverLabels())
        before[n] = enabled(n) && !widget(n)->isHidden();
    logged.clear();
    // The handler is swapped only around identify and put back before any check, so the list holds
    // just what was logged during that call.
    const QtMessageHandler old = qInstallMessageHandler(collect);
    identify("QML", false);
    qInstallMessageHandler(old);
    EXPECT_TRUE(logged.contains("Not defined..."));
    // The refresh has nothing to switch for this model.
    waitFor([] { return false; }, 0.5);
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(enabled(it.key()) && !widget(it.key())->isHidden(), it.value()) << it.key().toStdString();
}

TEST_F(EnvironmentTest, JointCoordinatesForcePtpAndCartesianRestoresTheChoice) {
    auto *lnr = qobject_cast<QAbstractButton *>(widget("tchLnrBtn"));
    auto *ptp = qobject_cast<QAbstractButton *>(widget("tchPTPBtn"));
    auto *lnr2 = qobject_cast<QAbstractButton *>(widget("tchLnrBtn_2"));
    auto *ptp2 = qobject_cast<QAbstractButton *>(widget("tchPTPBtn_2"));
    // Four passes: the choice is made in the first or the second pair, and is linear or PTP.
    for (bool secondPair : {false, true}) {
        SCOPED_TRACE(secondPair);
        for (bool linear : {true, false}) {
            // setChecked has no effect on a button that is not checkable, so the buttons are made
            // usable before the choice is set.
            w.root().style().Teach_Activate_Moveto_RadioBtn();
            (linear ? (secondPair ? lnr2 : lnr) : (secondPair ? ptp2 : ptp))->setChecked(true);
            // The other pair follows as the teaching page makes it.
            (linear ? (secondPair ? lnr : lnr2) : (secondPair ? ptp : ptp2))->setChecked(true);

            // Each pair has its own function, but either one must switch both pairs, as the checks
            // on all four buttons show.
            secondPair ? w.root().style().Teach_Deactivate_RadioBtn_2()
                       : w.root().style().Teach_Deactivate_RadioBtn();
            for (QAbstractButton *b : {lnr, lnr2}) {
                EXPECT_FALSE(b->isChecked());
                EXPECT_FALSE(b->isEnabled());
                EXPECT_FALSE(b->isCheckable());
            }
            EXPECT_TRUE(ptp->isChecked());
            EXPECT_TRUE(ptp2->isChecked());

            // The choice made before the switch has to come back: after linear, both linear
            // buttons are checked again although PTP was forced in between; after PTP, it simply
            // stays.
            w.root().style().Teach_Activate_Moveto_RadioBtn();
            EXPECT_TRUE(lnr->isEnabled() && lnr2->isEnabled());
            EXPECT_EQ(lnr->isChecked(), linear);
            EXPECT_EQ(lnr2->isChecked(), linear);
            EXPECT_EQ(ptp->isChecked(), !linear);
        }
    }
}

} // namespace
