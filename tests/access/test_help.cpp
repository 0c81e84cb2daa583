// The help viewer on its real form: page stepping, the topic tree, the page
// counter and the log lines of the step buttons.
#include "access_fixture.h"
#include "ui/forms.h"
#include "ui/help.h"

#include <QLabel>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTreeWidget>

#include <mutex>

namespace {

QStringList logged;
std::mutex loggedMutex;
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text) {
    std::lock_guard<std::mutex> lock(loggedMutex);
    logged << text;
}

class HelpTest : public AccessTest {
protected:
    void SetUp() override {
        AccessTest::SetUp();
        help = &w.root().help();
        ASSERT_NE(help, nullptr);
        logged.clear();
        previous = qInstallMessageHandler(keepMessage);
    }
    void TearDown() override {
        qInstallMessageHandler(previous);
        AccessTest::TearDown();
    }
    QString page() const {
        auto *pages = help->helpPageList.data();
        return pages && pages->currentWidget() ? pages->currentWidget()->objectName() : QString();
    }
    QString counter() const { return help->helpNowPage ? help->helpNowPage->text() : QString(); }
    void step(const char *button, int times = 1) {
        for (int i = 0; i < times; ++i)
            touchKeys(help->ui, {QLatin1String(button)});
    }
    int logCount(const char *line) const {
        std::lock_guard<std::mutex> lock(loggedMutex);
        return logged.count(QLatin1String(line));
    }

    Help *help = nullptr;
    QtMessageHandler previous = nullptr;
};

TEST_F(HelpTest, OpensFullScreenOnPageOneAndStepsWithinTheEnds) {
    touchAction("actionHelp");
    ASSERT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal());
    EXPECT_EQ(help->geometry(), QRect(0, 0, 1280, 800));
    EXPECT_EQ(find<QLabel>(help->ui, "helpAllPage")->text(), "17");
    EXPECT_EQ(page(), "userGuidePage1");
    EXPECT_EQ(counter(), "1");

    step("helpBeforeBtn"); // nothing before page 1, but the press is logged
    EXPECT_EQ(page(), "userGuidePage1");
    EXPECT_EQ(logCount("go to before page"), 1);

    step("helpAfterBtn", 15);
    EXPECT_EQ(page(), "userGuidePage16");
    EXPECT_EQ(counter(), "16");
    step("helpAfterBtn", 2);
    EXPECT_EQ(page(), "licensePage17");
    EXPECT_EQ(counter(), "17");
    EXPECT_EQ(w.root().help().nowPage(), 17);
    EXPECT_EQ(logCount("go to after page"), 17);
    step("helpBeforeBtn");
    EXPECT_EQ(counter(), "16");

    // Closing unchecks the Help entry; the next opening starts at page 1 again.
    QAction *entry = w->action("actionHelp");
    entry->setChecked(true);
    step("helpCloseBtn");
    EXPECT_FALSE(help->isVisible());
    EXPECT_FALSE(entry->isChecked());
    touchAction("actionHelp");
    EXPECT_EQ(page(), "userGuidePage1");
    EXPECT_EQ(counter(), "1");
}

TEST_F(HelpTest, TreeTopicsJumpToTheirPages) {
    auto *tree = find<QTreeWidget>(help->ui, "userGuideTreeView");
    ASSERT_EQ(tree->topLevelItemCount(), 5);
    help->open_help();
    const struct {
        int group, k, page;
    } cases[] = {{0, 0, 2}, {0, 2, 4}, {1, 2, 7}, {2, 2, 10}, {2, 7, 15}, {3, 0, 16}, {4, 0, 17}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        QTreeWidgetItem *group = tree->topLevelItem(c.group);
        ASSERT_TRUE(group->isExpanded());
        QTreeWidgetItem *topic = group->child(c.k);
        ASSERT_NE(topic, nullptr);
        tree->scrollToItem(topic);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualItemRect(topic).center());
        EXPECT_EQ(page(), c.page == 17 ? QString("licensePage17") : QString("userGuidePage%1").arg(c.page));
        EXPECT_EQ(counter(), QString::number(c.page));
        if (c.page == 10) keepScreen(help, {}, "help-page10.png");
    }
    // A group shows the current page again.
    help->go_selectedPage(tree->topLevelItem(0), 0);
    EXPECT_EQ(page(), "licensePage17");

    // The marked topic follows Before and After; page 1 has none.
    auto marked = [&] { return tree->currentItem(); };
    EXPECT_EQ(marked(), tree->topLevelItem(4)->child(0));
    step("helpBeforeBtn");
    EXPECT_EQ(marked(), tree->topLevelItem(3)->child(0));
    step("helpBeforeBtn");
    EXPECT_EQ(marked(), tree->topLevelItem(2)->child(7));
    EXPECT_TRUE(marked()->isSelected());
    help->open_help();
    EXPECT_EQ(marked(), nullptr);
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    step("helpAfterBtn");
    EXPECT_EQ(marked(), tree->topLevelItem(0)->child(0));
    // The third topic of the teaching group is the teach-file picture.
    EXPECT_EQ(help::pageOfTopic(2, 2), 10);
    EXPECT_EQ(help::pageOfTopic(5, 0), 0);
}

// Only the page on screen holds its picture, and it looks as the label shows
// the whole picture file itself; closing frees it.
TEST_F(HelpTest, DecodesOnlyThePictureOnScreen) {
    const auto labels = help->ui->findChildren<QLabel *>(QRegularExpression("^helpLabel"));
    ASSERT_EQ(labels.size(), 14);
    auto decoded = [&] { return withPictures(labels); };
    EXPECT_EQ(decoded(), QStringList()); // nothing before the first opening

    touchAction("actionHelp");
    for (int page = 1; page <= ALL_PAGE; ++page) {
        SCOPED_TRACE(page);
        if (page > 1) step("helpAfterBtn");
        if (page >= 2 && page <= 4) {
            EXPECT_EQ(decoded(), QStringList());
            continue;
        }
        auto *label = find<QLabel>(help->ui, QString("helpLabel%1").arg(page));
        ASSERT_EQ(decoded(), QStringList{label->objectName()});
        expectLooksAsItsFile(label);
    }
    step("helpCloseBtn");
    EXPECT_EQ(decoded(), QStringList());
    touchAction("actionHelp"); // and back on page 1 at the next opening
    EXPECT_EQ(decoded(), QStringList{"helpLabel1"});
}

} // namespace
