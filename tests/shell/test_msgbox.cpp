// The pendant's pop-ups: the question's answers, the test hook that answers
// boxes ahead of time, and the one-second notice from either thread.
#include "ui/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class MsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        MsgBox::clearPreparedAnswers();
        MsgBox::clearRecords();
        MsgBox::setDismissUnanswered(false);
    }
    void TearDown() override {
        MsgBox::clearPreparedAnswers();
        MsgBox::setDismissUnanswered(false);
    }
};

// The visible message box showing `text`, if any.
QMessageBox *visibleBox(const QString &text) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->isVisible() && box->text() == text) return box;
    }
    return nullptr;
}

TEST_F(MsgBoxTest, QuestionReturnsWhatWasPressed) {
    struct Case {
        QString prepared; // empty: nothing prepared, unanswered boxes dismissed
        QMessageBox::StandardButton expected;
        QString recordedButton;
    } cases[] = {
        {"YES", QMessageBox::Yes, "YES"},   {"NO", QMessageBox::No, "NO"},
        {"yes", QMessageBox::Yes, "YES"},   {MsgBox::Escape, QMessageBox::No, "NO"}, // Escape counts as NO
        {"Maybe", QMessageBox::No, "NO"},   // no such button: treated as Escape
        {QString(), QMessageBox::No, "NO"}, // headless run without an answer
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prepared.toStdString());
        MsgBox::clearRecords();
        if (c.prepared.isEmpty())
            MsgBox::setDismissUnanswered(true);
        else
            MsgBox::prepareAnswer(c.prepared);
        MsgBox box;
        box.reply = c.expected == QMessageBox::Yes ? QMessageBox::No : QMessageBox::Yes;
        EXPECT_EQ(box.Popup_MsgBox_Choice("Message", "Delete the target?\nIt cannot be undone."), c.expected);
        EXPECT_EQ(box.reply, c.expected);
        EXPECT_EQ(MsgBox::preparedAnswers(), 0);
        const auto records = MsgBox::records();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].title, "Message");
        EXPECT_EQ(records[0].text, "Delete the target?\nIt cannot be undone.");
        EXPECT_EQ(records[0].answer, c.recordedButton);
        MsgBox::setDismissUnanswered(false);
    }
}

TEST_F(MsgBoxTest, PreparedAnswersAreTakenInOrder) {
    MsgBox::prepareAnswer("OK");
    MsgBox::prepareAnswer("NO");
    MsgBox::prepareAnswer("YES");
    MsgBox box;
    box.Popup_MsgBox("ERR!", "Robot is not ready");
    EXPECT_EQ(box.Popup_MsgBox_Choice("Message", "first"), QMessageBox::No);
    EXPECT_EQ(box.Popup_MsgBox_Choice("Message", "second"), QMessageBox::Yes);
    const auto records = MsgBox::records();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].answer, "OK");
    EXPECT_EQ(records[1].answer, "NO");
    EXPECT_EQ(records[2].answer, "YES");
}

// A worker's question is shown by the GUI thread; the worker gets the answer.
TEST_F(MsgBoxTest, QuestionFromAWorkerThread) {
    MsgBox::prepareAnswer("YES");
    MsgBox box;
    std::atomic<bool> returned{false};
    QMessageBox::StandardButton answer = QMessageBox::No;
    std::thread worker([&] {
        answer = box.Popup_MsgBox_Choice("Message", "Move to the target?");
        returned = true;
    });
    while (!returned)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(answer, QMessageBox::Yes);
    EXPECT_EQ(box.reply, QMessageBox::Yes);
}

// Without a prepared answer the question is a real modal box that holds its
// caller until the operator presses a button; pressed here from a timer.
TEST_F(MsgBoxTest, QuestionWaitsForTheOperator) {
    QStringList buttons;
    bool frameless = false, centred = false;
    QTimer::singleShot(20, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        frameless = box->windowFlags().testFlag(Qt::FramelessWindowHint) &&
                    box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        auto *label = box->findChild<QLabel *>("qt_msgbox_label");
        centred = label && label->alignment().testFlag(Qt::AlignHCenter);
        box->buttons().first()->click();
    });
    MsgBox box;
    EXPECT_EQ(box.Popup_MsgBox_Choice("Message", "Save?"), QMessageBox::Yes);
    EXPECT_EQ(buttons, (QStringList{"&YES", "&NO"}));
    EXPECT_TRUE(frameless);
    EXPECT_TRUE(centred);
}

TEST_F(MsgBoxTest, NoticeKeepsTheGuiThreadRunning) {
    int ticks = 0;
    bool shownMeanwhile = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        if (visibleBox("Turn to TEACH Mode")) shownMeanwhile = true;
    });
    tick.start(10);
    MsgBox box;
    box.Popup_MsgBox_show("Key Switch", "Turn to TEACH Mode");
    tick.stop();
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(shownMeanwhile);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(visibleBox("Turn to TEACH Mode"), nullptr);
    ASSERT_EQ(MsgBox::records().size(), 1);
    EXPECT_EQ(MsgBox::records()[0].title, "Key Switch");
}

// The status feed calls the notice from its own thread: the box must appear
// and go away on the GUI thread while the caller waits.
TEST_F(MsgBoxTest, NoticeFromAWorkerThread) {
    std::atomic<bool> returned{false};
    MsgBox box;
    std::thread worker([&] {
        box.Popup_MsgBox_show("Key Switch", "Turn to AUTO Mode");
        returned = true;
    });
    bool shown = false;
    while (!returned) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (visibleBox("Turn to AUTO Mode")) shown = true;
    }
    worker.join();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown);
    EXPECT_EQ(visibleBox("Turn to AUTO Mode"), nullptr);
}

} // namespace
