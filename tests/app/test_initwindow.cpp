// The start-up window on its real form: the progress lines appear in the text
// box over the loading picture while the start-up thread works.
#include "app/command_link.h"
#include "app/initwindow.h"
#include "app/sessions.h"
#include "controller_env.h"
#include "platform/clock.h"
#include "stage_dir.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

TEST(StartupWindow, ShowsItsProgressLinesInTheTextBox) {
    enterStageWorkdir();
    ControllerEnv env;
    platform::ScaledClock fast(0.001);
    platform::setClock(&fast);
    QTemporaryDir local;
    StartupContext ctx;
    ctx.address = "127.0.0.1";
    ctx.port = env.settings.commandPort;
    ctx.makeVersionUpdate = [&] {
        VersionUpdate::Paths p = VersionUpdate::Paths::developmentHost();
        const QString wd = PENDANT_STAGE_DIR "/wd/";
        p.localCopy = local.filePath("TP_version");
        p.libDir = wd + p.libDir;
        p.toolsDir = wd + p.toolsDir;
        p.siteDir = wd + p.siteDir;
        return std::make_unique<VersionUpdate>(rootSession(env.settings), p);
    };

    QImage shot;
    bool boxShown = false;
    {
        initWindow w(ctx);
        w.show();
        // Looked at while the window is up, as the operator sees it.
        QTimer peek;
        QObject::connect(&peek, &QTimer::timeout, [&] {
            if (!w.textEdit->toPlainText().contains("Robot is Opened Successfully.")) return;
            boxShown = w.textEdit->isVisible() && w.textEdit->window() == &w;
            shot = w.grab().toImage();
            peek.stop();
        });
        peek.start(10);
        w.exec();
        EXPECT_TRUE(w.textEdit->toPlainText().contains("Opening Robot... 127.0.0.1"));
        EXPECT_TRUE(w.textEdit->toPlainText().contains("HRK will start soon.. Please Wait!"));
    }
    platform::setClock(nullptr);
    commandlink::setClient(nullptr);
    commandlink::opened = false;

    EXPECT_TRUE(boxShown) << "the text box is not part of the shown window";
    ASSERT_FALSE(shot.isNull());
    // The lines are white text on the loading picture: the box holds white pixels.
    int white = 0;
    for (int y = 100; y < 360; ++y)
        for (int x = 780; x < 1260; ++x)
            if (shot.pixelColor(x, y).lightness() > 245) ++white;
    EXPECT_GT(white, 200);
}

// Why start-up ended stays on the screen for someone to read, and goes away by
// itself when nobody is there, so that the program ends and is started again.
TEST(StartupWindow, FailureScreenClosesByItself) {
    enterStageWorkdir();
    initWindow w(QStringLiteral("teach file link: connect failed"), 0.2);
    EXPECT_TRUE(w.textEdit->toPlainText().contains("teach file link: connect failed"));
    const QString out = qEnvironmentVariable("PENDANT_TEST_OUTPUT");
    if (!out.isEmpty() && QDir().mkpath(out)) w.grab().save(out + "/startup-failure.png");
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &w, &QDialog::reject);
    guard.start(60000);
    EXPECT_EQ(w.exec(), QDialog::Accepted);
}
