/*
 * Builds and runs the pendant's message boxes and keeps a log of them that can be read back. A
 * modal box passes through run(), which takes a queued answer if there is one, presses it from
 * inside the box's own event loop, and logs the button once the box has closed. One-second notices
 * bypass run(): they are logged first, then shown and closed by time, and use up no queued answer.
 * Calls from worker threads are handed to the GUI thread. The answer queue and the log share
 * hookMutex, while the dismiss flag is atomic.
 */
#include "ui/msgbox.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "ui/fonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

const QString MsgBox::Escape = QStringLiteral("<escape>");

namespace {

// Guards `prepared` and `recorded`. It is held just for the container access and not while a box
// is open, so answers can be queued and records read during a modal box.
std::mutex hookMutex;
std::deque<QString> prepared;
QVector<MsgBox::Record> recorded;
std::atomic<bool> dismissUnanswered{false};

// Drops the shortcut marks, so that "&YES" is compared and logged as "YES".
QString plainText(QString text) { return text.remove(QLatin1Char('&')); }

void record(const QString &title, const QString &text, const QString &answer) {
    std::lock_guard<std::mutex> lock(hookMutex);
    recorded.push_back({title, text, answer});
}

bool takePrepared(QString &answer) {
    std::lock_guard<std::mutex> lock(hookMutex);
    if (prepared.empty()) return false;
    answer = prepared.front();
    prepared.pop_front();
    return true;
}

// Once shown, a message box with a single button, or with exactly one button of the No role,
// treats that button as its escape button. Escape therefore clicks "&OK" or "&NO" here, and the
// log gets "OK" or "NO" rather than an empty answer.
void pressEscape(QMessageBox &box) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &press);
    // A box without an escape button ignores the key; close it anyway so the
    // caller is never left waiting.
    if (box.isVisible()) box.done(0);
}

void pressAnswer(QMessageBox &box, const QString &answer) {
    if (answer == MsgBox::Escape) return pressEscape(box);
    for (QAbstractButton *b : box.buttons()) {
        if (plainText(b->text()).compare(answer, Qt::CaseInsensitive) == 0) {
            b->click();
            return;
        }
    }
    // A mistyped answer must still end the box, or exec() in run() would wait on.
    qCWarning(lcUi) << "prepared answer" << answer << "matches no button of" << box.text();
    pressEscape(box);
}

// Waits `seconds` of the program clock while the GUI thread keeps handling events.
void waitWithEvents(double seconds) {
    // The program clock is polled every 5 ms instead of starting one timer for the whole span, so
    // the wait ends by that clock and not by Qt's timers.
    const double end = platform::clock().monotonic() + seconds;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (platform::clock().monotonic() >= end) loop.quit();
    });
    tick.start();
    loop.exec();
}

// A message box sizes itself from its layout and ignores a style sheet's
// least height; the text label is stretched instead so that the box reaches it.
void settleSize(QMessageBox &box) {
    if (auto *buttons = box.findChild<QDialogButtonBox *>(QStringLiteral("qt_msgbox_buttonbox")))
        buttons->setCenterButtons(true);
    // The property is left by applyLook(). A box without it reads as 0 and keeps its natural size.
    const int minHeight = box.property("pendantMinHeight").toInt();
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label || !box.layout() || minHeight <= 0) return;
    // Fonts and margins from the style sheet enter the size hints only after polishing, so this
    // has to come before the measuring.
    box.ensurePolished();
    for (QWidget *child : box.findChildren<QWidget *>())
        child->ensurePolished();
    // With a least height of 256 and a layout hint of 200, 56 is missing; a label that needs 100
    // then gets a minimum of 156.
    const int missing = minHeight - box.layout()->totalSizeHint().height();
    if (missing > 0)
        label->setMinimumHeight(std::max(label->minimumHeight(), label->sizeHint().height()) + missing);
}

// The box has no parent, so the caller owns it: the modal calls hold it in a unique_ptr, the
// notice deletes it when it finishes.
QMessageBox *makeBox(const QString &title, const QString &message, int minHeight) {
    auto *box = new QMessageBox;
    box->setWindowTitle(title);
    box->setText(message);
    MsgBox::applyLook(*box, 640, minHeight, 200);
    return box;
}

} // namespace

// Each arg() fills the lowest marker left, so the calls must stay in the order %1 to %4. The
// label's least height %4 is 100 for boxes of 192 or more, and the box's own height below that.
QString MsgBox::lookSheet(int minWidth, int minHeight, int buttonWidth) {
    return QStringLiteral(
               "QMessageBox { font: bold 15pt " PENDANT_FONT "; background-color: #D6D6D6;"
               " min-width: %1px; min-height: %2px; }"
               "QMessageBox QLabel { font: bold 15pt " PENDANT_FONT "; background-color: transparent;"
               " min-width: %1px; min-height: %4px; }"
               "QMessageBox QPushButton { background-color: #3672DF; color: #FFFFFF;"
               " font: bold 24pt " PENDANT_FONT "; border: 3px solid #2E5599; border-radius: 5px;"
               " width: %3px; min-height: 50px; }"
               "QMessageBox QPushButton:pressed { background-color: #78C3FF; border: 3px solid #5B86A8; }")
        .arg(minWidth)
        .arg(minHeight)
        .arg(buttonWidth)
        .arg(minHeight >= 192 ? 100 : minHeight);
}

// Call this before the box is shown, since changing the window flags hides a visible widget, and
// before run(), which reads the stored height.
void MsgBox::applyLook(QMessageBox &box, int minWidth, int minHeight, int buttonWidth) {
    // Set whole: a message box drops the frameless hint when it is added to its title-bar flags.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint |
                       Qt::WindowStaysOnTopHint);
    box.setStyleSheet(lookSheet(minWidth, minHeight, buttonWidth));
    box.setProperty("pendantMinHeight", minHeight);
    // Multi-line texts are shown centred line by line.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        label->setAlignment(Qt::AlignCenter);
}

QAbstractButton *MsgBox::run(QMessageBox &box) {
    QString answer;
    bool answered = takePrepared(answer);
    // A queued answer wins over the dismiss flag. The flag is read once here, so setting it later
    // does not close a box that is already open.
    if (!answered && dismissUnanswered.load()) {
        answer = Escape;
        answered = true;
    }
    if (answered) {
        QPointer<QMessageBox> target(&box);
        // The zero timer fires only when exec() runs its event loop. A press made directly here
        // would reach a box that is not yet shown and has not picked its escape button.
        QTimer::singleShot(0, &box, [target, answer] {
            if (target) pressAnswer(*target, answer);
        });
    }
    settleSize(box);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    record(box.windowTitle(), box.text(), clicked ? plainText(clicked->text()) : QString());
    return clicked;
}

// The deadline is taken before the box opens and checked every 50 ms by a timer that exec() keeps
// serving. A queued answer can close the box sooner.
QAbstractButton *MsgBox::run(QMessageBox &box, double seconds) {
    const double end = platform::clock().monotonic() + seconds;
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, &box, [&box, end] {
        if (box.isVisible() && platform::clock().monotonic() >= end) pressEscape(box);
    });
    tick.start();
    return run(box);
}

void MsgBox::Popup_MsgBox_show(const QString &title, const QString &message) {
    record(title, message, QString());
    // Title and text are captured by value because a busy GUI thread may run the queued call after
    // the caller has returned.
    auto make = [title, message] {
        QMessageBox *box = makeBox(title, message, 192);
        QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
        settleSize(*box);
        box->show();
        return QPointer<QMessageBox>(box);
    };
    auto close = [](const QPointer<QMessageBox> &box) {
        if (box && box->isVisible()) box->done(0);
    };
    if (QThread::currentThread() == qApp->thread()) {
        QPointer<QMessageBox> box = make();
        waitWithEvents(1.0);
        close(box);
        return;
    }
    // From a worker: the box is made and closed on the GUI thread, in that order.
    auto holder = std::make_shared<QPointer<QMessageBox>>();
    // Calls queued from one thread to the same object run in order, so the closing call finds
    // `holder` filled. The shared pointer keeps it alive until both have run.
    QMetaObject::invokeMethod(
        qApp, [holder, make] { *holder = make(); }, Qt::QueuedConnection);
    platform::sleep(1.0);
    QMetaObject::invokeMethod(
        qApp, [holder, close] { close(*holder); }, Qt::QueuedConnection);
}

namespace {
bool onGuiThread() { return QThread::currentThread() == qApp->thread(); }
} // namespace

void MsgBox::Popup_MsgBox(const QString &title, const QString &message) {
    // A box made on a worker thread would bring the program down; a worker's
    // box is shown by the GUI thread and the worker waits for the answer.
    if (!onGuiThread()) {
        // Capturing by reference works because the blocking call keeps this stack frame alive. On
        // the GUI thread such a call would deadlock, hence the check above.
        QMetaObject::invokeMethod(
            qApp, [&] { Popup_MsgBox(title, message); }, Qt::BlockingQueuedConnection);
        return;
    }
    std::unique_ptr<QMessageBox> box(makeBox(title, message, 256));
    box->addButton(QStringLiteral("&OK"), QMessageBox::YesRole);
    run(*box);
}

QMessageBox::StandardButton MsgBox::Popup_MsgBox_Choice(const QString &title, const QString &message) {
    if (!onGuiThread()) {
        // The inner call runs on the GUI thread and stores its result in `reply`, which the worker
        // reads after it wakes.
        QMetaObject::invokeMethod(
            qApp, [&] { Popup_MsgBox_Choice(title, message); }, Qt::BlockingQueuedConnection);
        return reply;
    }
    reply = QMessageBox::No;
    std::unique_ptr<QMessageBox> box(makeBox(title, message, 256));
    QAbstractButton *yes = box->addButton(QStringLiteral("&YES"), QMessageBox::YesRole);
    box->addButton(QStringLiteral("&NO"), QMessageBox::NoRole);
    // A box closed without a button gives nullptr, which differs from `yes` and so counts as No.
    reply = run(*box) == yes ? QMessageBox::Yes : QMessageBox::No;
    return reply;
}

// Answers are used first in, first out, one for each modal box.
void MsgBox::prepareAnswer(const QString &button) {
    std::lock_guard<std::mutex> lock(hookMutex);
    prepared.push_back(button);
}

void MsgBox::clearPreparedAnswers() {
    std::lock_guard<std::mutex> lock(hookMutex);
    prepared.clear();
}

int MsgBox::preparedAnswers() {
    std::lock_guard<std::mutex> lock(hookMutex);
    return int(prepared.size());
}

void MsgBox::setDismissUnanswered(bool on) { dismissUnanswered.store(on); }

void MsgBox::dismissOpenWindows(const QWidget *keep) {
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top == keep || !top->isVisible()) continue;
        // Rejecting clicks no button, so a box inside run() is logged with an empty answer and a
        // YES/NO question returns No.
        if (auto *dialog = qobject_cast<QDialog *>(top))
            dialog->reject();
        else
            top->close();
    }
}

QVector<MsgBox::Record> MsgBox::records() {
    std::lock_guard<std::mutex> lock(hookMutex);
    return recorded;
}

void MsgBox::clearRecords() {
    std::lock_guard<std::mutex> lock(hookMutex);
    recorded.clear();
}
