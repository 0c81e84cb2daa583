// The whole pendant against the virtual controller: the main window built on
// the real forms (offscreen), the status reader over real SSH, and a move
// commanded through the command link showing up in the position labels.
#include "app/composition.h"
#include "app/wiring.h"
#include "controller_env.h"
#include "gui_wait.h"
#include "model/exit_status.h"
#include "running_pendant.h"
#include "teach/temp_teach_data.h"
#include "teach/tolvarteach_HRK.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "ui/style.h"
#include "ui/teaching_page.h"
#include "work_dir.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using simtest::waitFor;
using simtest::WorkDir;

QString labelText(MainWindow *mw, const char *name) {
    auto *l = mw->findChild<QLabel *>(name);
    return l ? l->text() : QString();
}

// Names of the threads of process `pid`, the main thread left out.
QStringList threadNames(qint64 pid) {
    QStringList names;
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + tid + "/comm");
        if (tid.toLongLong() != pid && comm.open(QIODevice::ReadOnly)) names << comm.readAll().trimmed();
    }
    return names;
}

// Threads still carrying the program's own name, i.e. started without one.
// Under emulation that name is the emulator's, and so is one such thread.
QStringList unnamedThreads(qint64 pid) {
    QFile comm(QString("/proc/%1/comm").arg(pid));
    const QString program = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QString();
    QStringList unnamed =
        threadNames(pid).filter(QRegularExpression("^" + QRegularExpression::escape(program) + "$"));
    if (*PENDANT_TEST_EMULATOR) unnamed.removeOne(program);
    return unnamed;
}

} // namespace

TEST(PendantEndToEnd, PositionLabelsFollowAMove) {
    ControllerEnv env;
    env.installControllerSet();
    ControllerEnv::writeFile(env.path("/home/qx90usr/pick.py"), "");
    WorkDir wd;
    {
        RunningPendant running(env.settings);
        MainWindow *mw = running.window();
        rblib3::Robot *rb = running.rb.get();

        ASSERT_TRUE(waitFor([&] { return !labelText(mw, "Tch_Cur_J1").isEmpty(); }, 30));
        auto *programs = mw->findChild<QTreeWidget *>("treeWidget");
        ASSERT_NE(programs, nullptr);
        ASSERT_EQ(programs->topLevelItemCount(), 1);

        // Every thread of both programs is named, so `top -H` tells them apart.
        // A thread carries its creator's name until it first runs, so a named
        // one may take a moment; one started without a name keeps it for good.
        const QStringList watches = {"alarm-watch", "link-watch", "io-watch"};
        EXPECT_TRUE(waitFor(
            [&] {
                const QStringList names = threadNames(getpid());
                return std::all_of(watches.begin(), watches.end(),
                                   [&](const QString &w) { return names.contains(w); }) &&
                       unnamedThreads(getpid()).isEmpty();
            },
            30))
            << unnamedThreads(getpid()).join(", ").toStdString();
        EXPECT_TRUE(threadNames(env.sim->pid()).contains("ssh-session"));
        EXPECT_TRUE(waitFor([&] { return unnamedThreads(env.sim->pid()).isEmpty(); }, 30))
            << unnamedThreads(env.sim->pid()).join(", ").toStdString();

        // The forms came without Designer plugins (those map WebKit, QML and Quick).
        QFile maps("/proc/self/maps");
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        EXPECT_FALSE(maps.readAll().contains("/designer/"));
        EXPECT_EQ(programs->topLevelItem(0)->text(1), "pick");

        const pyjson::Value joints = rb->jmark();
        ASSERT_TRUE(joints[0].asBool());
        const double target = joints[1].asDouble() + 10.0;
        ASSERT_TRUE(rb->acq_permission()[0].asBool());
        const pyjson::Value moved =
            rb->jntmove(target, joints[2].asDouble(), joints[3].asDouble(), joints[4].asDouble(),
                        joints[5].asDouble(), joints[6].asDouble(), 30.0, 0.2, 0.2);
        EXPECT_TRUE(moved[0].asBool()) << pyjson::dumps(moved);
        rb->rel_permission();
        const QString want = QString::asprintf("%0.3f", target);
        EXPECT_TRUE(waitFor([&] { return labelText(mw, "Tch_Cur_J1") == want; }, 30))
            << labelText(mw, "Tch_Cur_J1").toStdString() << " != " << want.toStdString();

        // Keep a picture of the running pendant for a reviewer.
        const QByteArray out = qgetenv("PENDANT_TEST_OUTPUT");
        if (!out.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(out));
            mw->grab().save(QString::fromLocal8Bit(out) + "/e2e-running.png");
            running.pendant->root().style().enter(login::USER, "op1");
            mw->Action_teaching();
            QApplication::processEvents();
            mw->grab().save(QString::fromLocal8Bit(out) + "/e2e-teaching.png");
        }
    }
}

// A controller version the pendant refuses: the box is up on the GUI thread
// while the status feed goes on showing the arm, and the pendant stays up.
TEST(PendantEndToEnd, ARefusedControllerVersionKeepsTheStatusFeedAndThePendant) {
    ControllerEnv env({"--mcs-version", "V1.0.0-r1"});
    env.installControllerSet();
    WorkDir wd;
    exitstatus::resetEnding();
    MsgBox::clearRecords();
    {
        RunningPendant running(env.settings, false);
        MainWindow *mw = running.window();
        bool moved = false, followedWhileUp = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->windowTitle() != "Version Error!") return;
            if (!moved) {
                env.sim->controlOk("place 12.5 0 90 0 90 0");
                moved = true;
            }
            if (labelText(mw, "Tch_Cur_J1") != "12.500") return;
            followedWhileUp = true;
            box->done(QMessageBox::Ok);
        });
        watch.start(50);
        EXPECT_TRUE(waitFor([&] { return followedWhileUp; }, 30))
            << labelText(mw, "Tch_Cur_J1").toStdString();
        watch.stop();
        ASSERT_FALSE(MsgBox::records().isEmpty());
        EXPECT_EQ(MsgBox::records().last().text, "Doesn't support this MCS Version");
        EXPECT_FALSE(mw->action("actionSetting")->isEnabled());
        EXPECT_TRUE(mw->isVisible());
        EXPECT_NE(exitstatus::ending(), exitstatus::kLinkLost);
    }
}

// The operator's teaching round trip on the real window: choose a program,
// open a position, jog, replace, and find the jogged position in the
// controller's teach file. The login form is another page's work; the test
// logs in past it.
TEST(PendantEndToEnd, AJoggedPositionReachesTheControllersTeachFile) {
    ControllerEnv env;
    env.installControllerSet();
    ControllerEnv::writeFile(env.path("/home/qx90usr/pick.py"), "from tolvarteach import TeachData\n"
                                                                "td = TeachData(__file__)\n"
                                                                "approach = td.position(\"approach\")\n"
                                                                "pick = td.position(\"pick\", 3)\n");
    WorkDir wd;
    {
        RunningPendant running(env.settings);
        MainWindow *mw = running.window();
        ASSERT_TRUE(waitFor([&] { return !labelText(mw, "Tch_Cur_X").isEmpty(); }, 30));

        running.pendant->root().style().enter(login::USER, "op1");
        mw->action("actionTeaching")->trigger();
        mw->findChild<QAbstractButton *>("tchFileSelectBtn")->click();
        ASSERT_TRUE(waitFor([&] { return !running.root().teaching().busy(); }, 60));
        auto *programs = mw->findChild<QTreeWidget *>("treeWidget");
        const QList<QTreeWidgetItem *> hits = programs->findItems("pick", Qt::MatchExactly, 1);
        ASSERT_EQ(hits.size(), 1);
        programs->setCurrentItem(hits[0]);
        mw->findChild<QAbstractButton *>("tchNameEditBtn")->click();
        auto *table = mw->findChild<QTableWidget *>("tchFileTblWgt");
        ASSERT_TRUE(waitFor([&] { return table->isVisible() && table->rowCount() == 4; }, 20));
        table->setCurrentCell(0, 1);
        emit table->cellClicked(0, 1);
        ASSERT_EQ(table->item(0, 1)->text(), "approach");
        mw->findChild<QAbstractButton *>("tchPosEditBtn")->click();
        ASSERT_EQ(mw->findChild<QLineEdit *>("tchFilePosName")->text(), "approach");

        // Jog +X until the live position has moved a few millimetres.
        auto live = [&running] {
            return running.pendant->root().workingCopy().get()->getCurPositionList().pose[0];
        };
        const double x0 = live();
        auto *xPlus = mw->findChild<QAbstractButton *>("tchXHighBtn");
        ASSERT_NE(xPlus, nullptr);
        emit xPlus->pressed();
        const bool moved = waitFor([&] { return live() > x0 + 3.0; }, 30);
        emit xPlus->released();
        ASSERT_TRUE(moved) << "x stayed at " << live();
        MsgBox::prepareAnswer("YES");
        mw->findChild<QAbstractButton *>("tchPosReplaceBtn")->click();
        ASSERT_TRUE(waitFor([&] { return !running.root().teaching().busy(); }, 60));
        const QByteArray remote = ControllerEnv::readFile(env.path("/home/qx90usr/pick"));
        const TolvarTeachFile::Data saved = TolvarTeachFile::parse(remote.toStdString(), "pick");
        EXPECT_GT(saved.teach->realValue(0, "PosX"), x0 + 3.0);
        EXPECT_EQ(saved.teach->realValue(0, "PosX"),
                  running.pendant->root().workingCopy().get()->getCurTD_PositionList().pose[0]);
        EXPECT_EQ(remote, ControllerEnv::readFile("pick"));

        const QByteArray out = qgetenv("PENDANT_TEST_OUTPUT");
        if (!out.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(out));
            mw->grab().save(QString::fromLocal8Bit(out) + "/e2e-teaching-replaced.png");
            mw->findChild<QAbstractButton *>("tchPosSelectBtn")->click();
            QApplication::processEvents();
            mw->grab().save(QString::fromLocal8Bit(out) + "/e2e-teaching-table.png");
        }
    }
}
