// The whole pendant against the virtual controller: the main window built on
// the real forms (offscreen), the status reader over real SSH, and a move
// commanded through the command link showing up in the position labels.
#include "app/wiring.h"
#include "controller_env.h"
#include "gui_wait.h"
#include "motion/jog_state.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using simtest::waitFor;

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
QStringList unnamedThreads(qint64 pid) {
    QFile comm(QString("/proc/%1/comm").arg(pid));
    const QString program = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QString();
    return threadNames(pid).filter(QRegularExpression("^" + QRegularExpression::escape(program) + "$"));
}

// A working directory with the forms, pictures and fonts beside it, as on the pendant.
struct WorkDir {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    WorkDir() {
        const QString stage = PENDANT_STAGE_DIR;
        QDir(dir.path()).mkdir("wd");
        for (const char *res : {"_uiFiles", "image", "Font"})
            QFile::link(stage + "/" + res, dir.filePath(res));
        QFile::copy(stage + "/wd/org", dir.filePath("wd/org"));
        QDir::setCurrent(dir.filePath("wd"));
    }
    ~WorkDir() { QDir::setCurrent(previous); }
};

} // namespace

TEST(PendantEndToEnd, PositionLabelsFollowAMove) {
    ControllerEnv env;
    env.installControllerSet();
    ControllerEnv::writeFile(env.path("/home/qx90usr/pick.py"), "");
    WorkDir wd;
    MsgBox::setDismissUnanswered(true);

    auto rb = std::make_shared<rblib3::Robot>("127.0.0.1", env.settings.commandPort);
    ASSERT_TRUE(rb->open());
    jog_state::set_rb(rb);
    jog_state::rb_opened = true;
    {
        Pendant pendant(env.settings);
        MainWindow *mw = pendant.window();
        pendant.show();
        pendant.startThreads();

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
            if (QAction *tch = mw->action("actionTeaching")) tch->setEnabled(true);
            mw->Action_teaching();
            QApplication::processEvents();
            mw->grab().save(QString::fromLocal8Bit(out) + "/e2e-teaching.png");
        }
        pendant.shutdown();
    }
    jog_state::set_rb(nullptr);
    jog_state::rb_opened = false;
    MsgBox::setDismissUnanswered(false);
}
