// The teaching page built alone from its own objects, with no main window: a
// frame over the loaded main form, the teaching view, the working copy and a
// teach session on the virtual controller's secure shell and FTP. What the
// frame was asked to do is recorded.
#include "app/sessions.h"
#include "app/wiring.h"
#include "controller_env.h"
#include "form_frame.h"
#include "gui_wait.h"
#include "pendant_workdir.h"
#include "teach/teach_file_link.h"
#include "teach/teach_session.h"
#include "teach/temp_teach_data.h"
#include "teach/working_copy.h"
#include "ui/msgbox.h"
#include "ui/teach_view.h"
#include "ui/teaching_page.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

using simtest::waitFor;

// Two records in this order: "home" (joint) becomes table row 0 and "approach" (position) row 1.
// The row count and cell indices used below depend on it.
const QByteArray kPick = "from tolvarteach import TeachData\n"
                         "td = TeachData(__file__)\n"
                         "home = td.joint(\"home\")\n"
                         "approach = td.position(\"approach\")\n";

TEST(TeachingPageAlone, ListsLoadsAndReplacesThroughItsOwnSession) {
    ControllerEnv env;
    env.installControllerSet();
    PendantWorkDir wd;
    // This setting outlives the objects of the test, so it is switched back once the inner scope
    // has ended.
    MsgBox::setDismissUnanswered(true);
    ControllerEnv::writeFile(env.path("/home/qx90usr/pick.py"), kPick);
    {
        // The inner scope destroys the page first, then the session, copy, view and frame in
        // reverse order of declaration, while the virtual controller and the working folder still
        // exist.
        FormFrame frame;
        QWidget *form = frame.form();
        ASSERT_NE(form, nullptr);
        TeachView view;
        WorkingCopy copy;
        // Starts from the file "org", so that finding "pick" as the input file later shows that
        // the load replaced the working copy.
        copy.set(std::make_shared<tempTeachData>("org"));
        TeachSession session(openTeachLink(env.settings), QStringLiteral("."), {});
        TeachingPage page(frame, view, copy, session, {});
        page.Teaching_init();
        EXPECT_TRUE(frame.routed.contains("Tch_Target_X")) << "target fields open the keypad";
        auto find = [&](const char *name) { return form->findChild<QAbstractButton *>(name); };
        // False when the page is still busy at the limit, hence the assertion at each use before
        // any result is read.
        auto settle = [&] { return waitFor([&] { return !page.busy(); }, 60); };

        find("tchAdvanceModeBtn")->setChecked(true);
        find("tchFileSelectBtn")->click();
        // While the list is read, the controls that start a transfer are off.
        EXPECT_TRUE(page.busy());
        EXPECT_FALSE(find("tchFileSelectBtn")->isEnabled());
        ASSERT_TRUE(settle());
        EXPECT_TRUE(find("tchFileSelectBtn")->isEnabled());
        auto *tree = form->findChild<QTreeWidget *>("treeWidget");
        // Column 1 holds the program name without its ".py" ending. Requiring exactly one hit also
        // guards the access to hits[0].
        const QList<QTreeWidgetItem *> hits = tree->findItems("pick", Qt::MatchExactly, 1);
        ASSERT_EQ(hits.size(), 1);
        tree->setCurrentItem(hits[0]);

        // Drops what listing the programs recorded, so entry 0 belongs to the load.
        frame.busyCalls.clear();
        find("tchNameEditBtn")->click();
        EXPECT_EQ(frame.busyCalls.value(0), true) << "a load shows the overlay at once";
        ASSERT_TRUE(settle());
        EXPECT_EQ(frame.busyCalls.last(), false);
        EXPECT_EQ(page.loadedFile(), "pick");
        EXPECT_TRUE(view.fileOpened());
        EXPECT_EQ(copy.get()->ztf().inputFile(), "pick");
        EXPECT_TRUE(find("tchPosSelectBtn")->isEnabled());

        find("tchPosSelectBtn")->click();
        auto *table = form->findChild<QTableWidget *>("tchFileTblWgt");
        ASSERT_EQ(table->rowCount(), 2);
        // Setting the current cell emits no click signal, so the click handler is called directly
        // with the same cell.
        table->setCurrentCell(1, 1);
        page.Teach_PositionNameClicked(1, 1);
        find("tchPosEditBtn")->click();
        EXPECT_EQ(page.selectedRecord(), "approach");
        // The answer must be queued before the click, because the page asks for confirmation
        // before it replaces the record.
        MsgBox::prepareAnswer("YES");
        find("tchPosReplaceBtn")->click();
        ASSERT_TRUE(settle());
        // The first path is the controller's copy, the second the pendant's local one; equal bytes
        // show that the saved change was uploaded.
        EXPECT_EQ(ControllerEnv::readFile(env.path("/home/qx90usr/pick")), ControllerEnv::readFile("pick"));
        EXPECT_FALSE(session.isPending("pick"));
    }
    MsgBox::setDismissUnanswered(false);
}

} // namespace
