// On the panel (eglfs) the program's first window carries the screen for the
// program's life: once it is deleted, the next window crashes on its first
// show. The pendant program as shipped, against the virtual controller, keeps
// its start-up window (hidden) while the main window, its pages, the help and
// a message box come and go.
#include "app/composition.h"
#include "app/initwindow.h"
#include "app/pendant_main.h"
#include "app/wiring.h"
#include "pendant_run_folder.h"
#include "ui/help.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// What became of the start-up window: "kept" (made, hidden, still there),
// "shown" or "gone".
const char *startupWindow() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!qobject_cast<initWindow *>(w)) continue;
        if (!w->testAttribute(Qt::WA_WState_Created) || !w->windowHandle()) return "gone";
        return w->isVisible() ? "shown" : "kept";
    }
    return "gone";
}

void say(const char *what, const char *state) {
    std::printf("%s: %s\n", what, state);
    std::fflush(stdout);
}

// This program again, as the pendant in the working directory argv[2].
int pendantChild(int argc, char **argv) {
    if (::chdir(argv[2]) != 0) return 2;
    MsgBox::setDismissUnanswered(true); // nobody is there to answer
    return runPendant(argc, argv, [](Pendant &p) {
        QTimer::singleShot(0, [&p] {
            say("running", startupWindow());
            MainWindow &w = *p.window();
            for (auto page :
                 {&MainWindow::Action_setting, &MainWindow::Action_IOPage, &MainWindow::Action_home}) {
                (w.*page)();
                QApplication::processEvents();
            }
            if (Help *help = &p.root().help()) {
                help->open_help();
                QApplication::processEvents();
                help->close_helpGui();
            }
            MsgBox box;
            box.Popup_MsgBox("Check", "A box of its own over the main window.");
            QApplication::processEvents();
            say("pages and box", startupWindow());
            w.closeOrderly();
        });
    });
}

struct PendantRun : PendantRunFolder {
    // Runs the pendant to its end; its output.
    QString runToEnd() {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QFileInfo("/proc/self/exe").canonicalFilePath(), {"--pendant", workDir()});
        p.waitForFinished(-1); // the test's own time limit bounds it
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

} // namespace

TEST(OneScreen, TheStartupWindowStaysBehindTheMainWindow) {
    PendantRun run;
    const QString out = run.runToEnd();
    EXPECT_TRUE(out.contains("running: kept\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("pages and box: kept\n")) << out.toStdString();
}

int main(int argc, char **argv) {
    if (argc > 2 && std::string(argv[1]) == "--pendant") return pendantChild(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
