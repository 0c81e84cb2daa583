// The help viewer: a full-screen user guide of 17 pages (start page, pictures
// of the pendant's own screens, licence) with Before/After buttons and a
// topic tree. Made once at start-up and reused; every opening starts at page 1.
// Only the page on screen holds its picture, decoded when it is shown.
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QStackedWidget;
class QTreeWidgetItem;
class Frame;

constexpr int ALL_PAGE = 17;

namespace help {
// The page of topic `k` (from 0) of the tree's top-level group `group`; 0
// when the group is not one of the five.
int pageOfTopic(int group, int k);
} // namespace help

class Help : public QDialog {
    Q_OBJECT

public:
    explicit Help(Frame *frame);

    // Page 1, shown over the whole screen (not modal).
    void open_help();
    // Unchecks the Help entry of the home toolbar and closes.
    void close_helpGui();
    void go_beforePage();
    void go_afterPage();
    void go_selectedPage(QTreeWidgetItem *item, int column);
    // Shows page `n` (1 ... 17) and its number; any other `n` changes nothing.
    void show_page(int n);

    // The page shown now, 1 ... ALL_PAGE.
    int nowPage() const { return nowPage_; }

    Frame *frame;
    QPointer<QWidget> ui;
    QPointer<QStackedWidget> helpPageList;
    QPointer<QLabel> helpNowPage;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Decodes the pictures of the current page and frees every other one;
    // frees them all when the help is not on screen.
    void keepPicturesOfShownPage(bool onScreen);
    // Marks the tree's topic of page `n`, so the highlight follows the stepping.
    void markTopicOf(int n);

    int nowPage_ = 1;
};
