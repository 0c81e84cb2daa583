// The pendant's pop-up messages: a one-second notice, an OK box and a YES/NO
// question, all in one look. Every modal pop-up of the program is run through
// MsgBox::run(), which is also where tests answer boxes ahead of time.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QVector>

class MsgBox {
public:
    // Answer of the last question; No while a question is open.
    QMessageBox::StandardButton reply = QMessageBox::No;

    // Shows `message` for one second without waiting for the operator. May be
    // called from any thread: the box lives on the GUI thread and the caller
    // continues after about a second (a GUI-thread caller keeps events flowing).
    void Popup_MsgBox_show(const QString &title, const QString &message);
    // Modal box with one "&OK" button; returns once it is closed. Both modal
    // boxes may be called from a worker: the GUI thread shows them and the
    // worker waits for the answer (the GUI thread must not wait on that worker).
    void Popup_MsgBox(const QString &title, const QString &message);
    // Modal question with "&YES" and "&NO"; Escape counts as NO.
    QMessageBox::StandardButton Popup_MsgBox_Choice(const QString &title, const QString &message);

    // Frameless, on top, and the pendant's message-box look. `minHeight` is the
    // box's least height, `buttonWidth` the width of every button.
    static void applyLook(QMessageBox &box, int minWidth = 640, int minHeight = 256, int buttonWidth = 200);
    static QString lookSheet(int minWidth, int minHeight, int buttonWidth);

    // Runs `box` modally and returns the button that closed it (nullptr when it
    // was closed otherwise). A prepared answer, if any, is taken instead of the
    // operator's: the box is shown and that button pressed once it is up.
    static QAbstractButton *run(QMessageBox &box);
    // The same for a notice nobody may be there to answer: after `seconds` of
    // the program clock it closes as by Escape.
    static QAbstractButton *run(QMessageBox &box, double seconds);

    // --- Test hook ---------------------------------------------------------
    // The answer for the next modal box: a button's text without '&', compared
    // without regard to case ("YES", "ok", "Reboot"), or Escape.
    static const QString Escape;
    static void prepareAnswer(const QString &button);
    static void clearPreparedAnswers();
    static int preparedAnswers();
    // When set, a modal box with no prepared answer is closed as by Escape at
    // once instead of waiting for a press that never comes (headless runs).
    static void setDismissUnanswered(bool on);
    // Dismisses every visible top-level window but `keep`: dialogs as if
    // escaped (whoever asked takes the cancel path), other windows closed.
    static void dismissOpenWindows(const QWidget *keep);

    // Every box that went through here, oldest first: for modal boxes the
    // button that closed it ("" when none), for notices "".
    struct Record {
        QString title;
        QString text;
        QString answer;
    };
    static QVector<Record> records();
    static void clearRecords();
};
