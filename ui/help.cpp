/*
 * Turns touches on the topic tree and on the Before and After buttons into a page number and shows
 * that page of a stacked widget. These routes end in show_page, which switches the stack, writes
 * the number, marks the tree topic and then settles which pictures stay decoded. It does not store
 * the number, so the callers set nowPage_ first. Show and hide events run the same picture pass,
 * which ties decoded pictures to the dialog being on screen.
 */
#include "ui/help.h"

#include "platform/log.h"
#include "ui/fonts.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/msgbox.h"

#include <QAbstractButton>
#include <QAction>
#include <QDebug>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeWidget>

namespace help {

// The topic index is added to the first page of its group: group 1, topic 2 gives 5 + 2 = 7. The
// failure value 0 lies below the first page, so a caller's range test catches it.
int pageOfTopic(int group, int k) {
    // First page of each top-level group of the tree.
    static const int firstPage[] = {2, 5, 8, 16, 17};
    if (group < 0 || group >= int(sizeof firstPage / sizeof firstPage[0])) return 0;
    return firstPage[group] + k;
}

} // namespace help

namespace {

const QString kTreeSheet = QStringLiteral(
    "QTreeWidget { background-color: #FFFFFF; font: bold 15pt " PENDANT_FONT "; }"
    "QTreeWidget::item { height: 40px; }"
    "QHeaderView::section { background-color: #FFFFFF; font: bold 15pt " PENDANT_FONT "; height: 40px; }"
    "QScrollBar:vertical { width: 30px; }"
    "QScrollBar:horizontal { height: 30px; }");

} // namespace

Help::Help(Frame *frame_) : frame(frame_) {
    // Thirteen full-screen pictures: decoded one at a time, as their page shows.
    ui = ui::embedForm(this, QStringLiteral("Help.ui"),
                       [](const QString &name) { return name.startsWith(QLatin1String("helpLabel")); });
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    if (!ui) return;
    auto button = [this](const char *name) { return ui->findChild<QAbstractButton *>(QLatin1String(name)); };
    if (QAbstractButton *b = button("helpCloseBtn"))
        connect(b, &QAbstractButton::clicked, this, &Help::close_helpGui);
    if (QAbstractButton *b = button("helpBeforeBtn"))
        connect(b, &QAbstractButton::clicked, this, &Help::go_beforePage);
    if (QAbstractButton *b = button("helpAfterBtn"))
        connect(b, &QAbstractButton::clicked, this, &Help::go_afterPage);

    helpPageList = ui->findChild<QStackedWidget *>(QStringLiteral("helpPageList"));
    helpNowPage = ui->findChild<QLabel *>(QStringLiteral("helpNowPage"));
    if (helpNowPage) helpNowPage->setText(QStringLiteral("1"));
    if (auto *all = ui->findChild<QLabel *>(QStringLiteral("helpAllPage")))
        all->setText(QString::number(ALL_PAGE));
    ui::showPanel(ui, QStringLiteral("helpPageList"), QStringLiteral("userGuidePage1"));
    if (auto *tree = ui->findChild<QTreeWidget *>(QStringLiteral("userGuideTreeView"))) {
        tree->setStyleSheet(kTreeSheet);
        connect(tree, &QTreeWidget::itemClicked, this, &Help::go_selectedPage);
        tree->expandAll();
    }
}

void Help::open_help() {
    nowPage_ = 1;
    // When the dialog is still hidden, this pass leaves the pictures undecoded; showEvent then
    // decodes the one of page 1 during show().
    show_page(1);
    setGeometry(0, 0, 1280, 800);
    show();
}

void Help::close_helpGui() {
    if (frame)
        if (QAction *help = frame->action(QStringLiteral("actionHelp"))) help->setChecked(false);
    close();
}

void Help::go_beforePage() {
    qCInfo(lcUi, "go to before page");
    // Stepping stops at the first page and does not wrap round.
    if (nowPage_ <= 1) return;
    show_page(--nowPage_);
}

void Help::go_afterPage() {
    qCInfo(lcUi, "go to after page");
    if (nowPage_ >= ALL_PAGE) return;
    show_page(++nowPage_);
}

void Help::go_selectedPage(QTreeWidgetItem *item, int) {
    if (!item) return;
    // A group itself shows the current page again.
    if (QTreeWidgetItem *group = item->parent()) {
        QTreeWidget *tree = item->treeWidget();
        // The first topic of the third group gives 8 + 0 = 8. A result outside the page range
        // leaves nowPage_ as it was, so the current page is shown again.
        const int page = help::pageOfTopic(tree->indexOfTopLevelItem(group), group->indexOfChild(item));
        if (page >= 1 && page <= ALL_PAGE) nowPage_ = page;
    }
    show_page(nowPage_);
}

void Help::show_page(int n) {
    if (n < 1 || n > ALL_PAGE) return;
    // The last page has its own object name: 16 gives userGuidePage16, but 17 gives licensePage17.
    const QString name =
        n == ALL_PAGE ? QStringLiteral("licensePage17") : QStringLiteral("userGuidePage%1").arg(n);
    ui::showPanel(ui, QStringLiteral("helpPageList"), name);
    if (helpNowPage) helpNowPage->setText(QString::number(n));
    markTopicOf(n);
    // Must follow the switch of the stack, because it reads the stack's current widget to choose
    // the pictures to keep.
    keepPicturesOfShownPage(isVisible());
}

// Searches the tree for the topic whose pageOfTopic result is n, so both directions rest on one
// table. Setting the current item does not emit itemClicked, so marking a topic never leads back
// into go_selectedPage.
void Help::markTopicOf(int n) {
    auto *tree = ui ? ui->findChild<QTreeWidget *>(QStringLiteral("userGuideTreeView")) : nullptr;
    if (!tree) return;
    // Pages without a topic of their own (the first) leave no topic marked.
    QTreeWidgetItem *topic = nullptr;
    for (int g = 0; g < tree->topLevelItemCount() && !topic; ++g) {
        QTreeWidgetItem *group = tree->topLevelItem(g);
        for (int k = 0; k < group->childCount() && !topic; ++k)
            if (help::pageOfTopic(g, k) == n) topic = group->child(k);
    }
    if (topic) {
        tree->setCurrentItem(topic);
        tree->scrollToItem(topic);
    } else {
        tree->clearSelection();
        tree->setCurrentItem(nullptr);
    }
}

void Help::showEvent(QShowEvent *event) {
    keepPicturesOfShownPage(true);
    QDialog::showEvent(event);
}

void Help::hideEvent(QHideEvent *event) {
    keepPicturesOfShownPage(false);
    QDialog::hideEvent(event);
    // QWidget::destroy() is protected, so the free function receives it wrapped in a lambda made
    // inside the class.
    ui::freeWhenStillHidden(this, [this] { destroy(); });
}

void Help::keepPicturesOfShownPage(bool onScreen) {
    if (!ui) return;
    // A null page stands for nothing on screen; each deferred label then takes the drop branch
    // below.
    const QWidget *page = helpPageList && onScreen ? helpPageList->currentWidget() : nullptr;
    for (QLabel *label : ui->findChildren<QLabel *>()) {
        // Labels without the property were not deferred, and their pictures are left alone.
        if (!label->property(ui::kPictureFile).isValid()) continue;
        if (page && page->isAncestorOf(label))
            ui::showPicture(label);
        else
            ui::dropPicture(label);
    }
}
