// The whole pendant's I/O against the virtual controller: the status reader
// over secure shell, identification setting the I/O model, and the I/O watch
// repainting both pages from inputs and outputs switched on the controller;
// outputs switched from either page reach the controller's word.
#include "app/command_link.h"
#include "app/composition.h"
#include "app/wiring.h"
#include "controller_env.h"
#include "gui_wait.h"
#include "io/IO_Control.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "work_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

using simtest::waitFor;

struct Model {
    const char *model;
    int inputWord, outputWord, firstOutputBit;
};

class IoPendantTest : public ::testing::TestWithParam<Model> {};

TEST_P(IoPendantTest, InputsAndOutputsFollowTheController) {
    const Model m = GetParam();
    ControllerEnv env({"--model", m.model});
    env.installControllerSet();
    simtest::WorkDir wd;
    MsgBox::setDismissUnanswered(true);
    auto rb = std::make_shared<rblib3::Robot>("127.0.0.1", env.settings.commandPort);
    ASSERT_TRUE(rb->open());
    commandlink::setClient(rb);
    commandlink::opened = true;
    auto word = [&](int w) { return std::stoll(env.sim->controlOk("io " + std::to_string(w))); };
    auto setWord = [&](int w, long long v) {
        env.sim->controlOk("io " + std::to_string(w) + " " + std::to_string(v));
    };
    {
        Pendant pendant(env.settings);
        MainWindow *mw = pendant.window();
        auto btn = [mw](const QString &name) { return mw->findChild<QAbstractButton *>(name); };
        pendant.show();
        pendant.startThreads();
        ASSERT_TRUE(waitFor([&] { return pendant.root().io().model() == QString(m.model).left(3); }, 60));

        // Inputs 1 and 3 switched on at the controller light up on the I/O page.
        setWord(m.inputWord, 0b101);
        EXPECT_TRUE(waitFor([&] { return btn("DI1Btn")->isChecked() && btn("DI3Btn")->isChecked(); }, 30));
        EXPECT_FALSE(btn("DI2Btn")->isChecked());
        setWord(m.inputWord, 0);
        EXPECT_TRUE(waitFor([&] { return !btn("DI1Btn")->isChecked(); }, 30));

        // An output switched at the controller shows on both pages.
        setWord(m.outputWord, 1ll << (m.firstOutputBit + 1)); // DO2
        EXPECT_TRUE(
            waitFor([&] { return btn("DO2Btn")->isChecked() && btn("tchOutBtn_2")->isChecked(); }, 30));

        // DO2 is seen on: the I/O page's press switches it off, the jog page's on again.
        btn("DO2Btn")->click();
        EXPECT_EQ(word(m.outputWord), 0);
        EXPECT_EQ(mw->findChild<QLabel *>("statusLbl")->text(), "DOUT 2 OFF");
        EXPECT_TRUE(waitFor([&] { return !btn("tchOutBtn_2")->isChecked(); }, 30));
        btn("tchOutBtn_2")->click();
        EXPECT_EQ(word(m.outputWord), 1ll << (m.firstOutputBit + 1));
        EXPECT_EQ(mw->findChild<QLabel *>("statusLbl")->text(), "DOUT 2 ON");
        EXPECT_TRUE(waitFor([&] { return btn("DO2Btn")->isChecked(); }, 30));

        // Keep a picture of the I/O page for a reviewer.
        const QByteArray out = qgetenv("PENDANT_TEST_OUTPUT");
        if (!out.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(out));
            mw->Action_IOPage();
            QApplication::processEvents();
            mw->grab().save(QString::fromLocal8Bit(out) + "/io-page-" + QString(m.model).left(3) + ".png");
        }
        pendant.shutdown();
    }
    commandlink::setClient(nullptr);
    commandlink::opened = false;
    MsgBox::setDismissUnanswered(false);
}

INSTANTIATE_TEST_SUITE_P(Models, IoPendantTest,
                         ::testing::Values(Model{"QMH0650P", 0, 0, 16}, Model{"TWU0200A", 16, 24, 0}),
                         [](const ::testing::TestParamInfo<Model> &i) {
                             return std::string(i.param.model).substr(0, 3);
                         });

} // namespace
