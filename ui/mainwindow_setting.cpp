// The home and setting pages' tools: memo, service-contact card, clock
// setting, the press-and-hold device tests and the pendant's software update.
#include "ui/mainwindow.h"

#include "device/device.h"
#include "model/history.h"
#include "model/settings.h"
#include "platform/log.h"
#include "ui/setting_logic.h"
#include "ui/style.h"
#include "ui/touch_file_dialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QTextEdit>
#include <QtDebug>

#include <algorithm>
#include <exception>

namespace {

// The two card lists pair up by index: the text of companyEditor goes to companyEdit. Their order
// is also the order in which set_asInfo() writes the lines of the card file, so reordering them
// would show stored fields in the wrong places.
const char *const kCardDisplays[] = {"companyEdit", "emailEdit", "phoneEdit", "siteEdit"};
const char *const kCardEditors[] = {"companyEditor", "emailEditor", "phoneEditor", "siteEditor"};
// Read in this order into the array that checkClock() takes. Its values come back with the year in
// v[0] up to the second in v[5] and go on in that order to the clock write.
const char *const kClockFields[] = {"yearEdit", "monthEdit",  "dayEdit",
                                    "hourEdit", "minuteEdit", "secondEdit"};

// Reads through the `text` property instead of a cast, so labels and line edits work alike. A name
// the form lacks gives an empty string, which a caller cannot tell from an empty field.
QString textOf(const QWidget *root, const char *name) {
    const auto *w = root->findChild<QWidget *>(QLatin1String(name));
    return w ? w->property("text").toString() : QString();
}

void setTextOf(QWidget *root, const char *name, const QString &text) {
    if (auto *w = root->findChild<QWidget *>(QLatin1String(name))) w->setProperty("text", text);
}

} // namespace

// Wires the page by object name; a name absent from the form is skipped without a message. The
// connections are not made unique, so a second call on the same form would make one press run its
// slot twice. The form has to be loaded before this runs.
void MainWindow::Setting_init() {
    auto connectHold = [this](const char *name, void (MainWindow::*pressed)(),
                              void (MainWindow::*released)()) {
        auto *b = findChild<QAbstractButton *>(QLatin1String(name));
        if (!b) return;
        // Checkable because setTestButton() shows the lit state through setChecked(), which a
        // plain button ignores.
        b->setCheckable(true);
        // Both edges are needed rather than `clicked`, as the tests follow the finger. Qt also
        // sends `released` when the finger slides off the button, so a running output is switched
        // off then too.
        connect(b, &QAbstractButton::pressed, this, pressed);
        connect(b, &QAbstractButton::released, this, released);
    };
    connectHold("speakerBtn", &MainWindow::pressed_speaker_Btn, &MainWindow::released_speaker_Btn);
    connectHold("vibrationBtn", &MainWindow::pressed_vibration_Btn, &MainWindow::released_vibration_Btn);
    connectHold("ledRightBtn", &MainWindow::pressed_ledRight_Btn, &MainWindow::released_ledRight_Btn);

    auto connectClick = [this](const char *name, void (MainWindow::*slot)()) {
        if (auto *b = findChild<QAbstractButton *>(QLatin1String(name)))
            connect(b, &QAbstractButton::clicked, this, slot);
    };
    connectClick("asInfoEditBtn", &MainWindow::set_asInfo);
    connectClick("dateTimeEditBtn", &MainWindow::set_asTime);
    connectClick("updateDirBtn", &MainWindow::set_updateDirectory);
    connectClick("updateOKBtn", &MainWindow::clicked_startUpdate_Btn);

    // The card editors take the line keyboard and the clock fields the keypad
    // (the routing goes by name); installing twice leaves one filter.
    auto routeTouches = [this](const char *name) {
        if (auto *field = findChild<QWidget *>(QLatin1String(name))) field->installEventFilter(this);
    };
    for (const char *name : kCardEditors)
        routeTouches(name);
    for (const char *name : kClockFields)
        routeTouches(name);
}

// --- Memo ----------------------------------------------------------------------

void MainWindow::set_memoFile() {
    auto *memo = findChild<QTextEdit *>(QStringLiteral("memoEdit"));
    // A missing file is created empty and the edit is left as it is. An unreadable one is only
    // logged and not overwritten, so whatever it holds stays on disk.
    const setting::TextLines file = setting::readLines(QLatin1String(setting::kMemoFile));
    switch (file.state) {
    case setting::TextLines::Missing: setting::writeLines(QLatin1String(setting::kMemoFile), {}); break;
    case setting::TextLines::Unreadable: qCWarning(lcUi, "memo file status error!"); break;
    case setting::TextLines::Read:
        if (memo) memo->setPlainText(setting::memoText(file.lines));
        break;
    }
}

void MainWindow::save_memoFile() {
    const auto *memo = findChild<QTextEdit *>(QStringLiteral("memoEdit"));
    if (!memo) return;
    if (!setting::writeLines(QLatin1String(setting::kMemoFile), setting::memoLines(memo->toPlainText())))
        qCWarning(lcUi, "memo file could not be written");
}

void MainWindow::clear_memoFile() {
    auto *memo = findChild<QTextEdit *>(QStringLiteral("memoEdit"));
    if (!memo) return;
    // The text-changed notification stores the emptied memo; an already empty
    // memo sends none, yet its file must still end up holding the empty memo.
    const bool wasEmpty = memo->document()->isEmpty();
    // `wasEmpty` has to be taken before this call, as afterwards the document is empty in both
    // cases.
    memo->clear();
    if (wasEmpty) save_memoFile();
}

void MainWindow::setMemoText(const QString &text) {
    auto *memo = findChild<QTextEdit *>(QStringLiteral("memoEdit"));
    if (!memo) return;
    {
        // Blocked so that setPlainText() does not set off a save through the text-changed
        // notification; the one write is the explicit save below. The inner braces lift the block
        // before that call.
        const QSignalBlocker quiet(memo);
        memo->setPlainText(text);
    }
    save_memoFile();
}

// --- Service-contact card ----------------------------------------------------------

void MainWindow::get_asInfo() {
    const QString path = QLatin1String(setting::kCardFile);
    setting::TextLines file = setting::readLines(path);
    if (file.state == setting::TextLines::Missing) {
        // When there is no card yet, it comes from the settings. Reading it back sends it through
        // the same parsing as a stored card, and if no file could be made, the state is still not
        // Read and the fields stay untouched.
        setting::writeLines(path, settings().serviceCard);
        file = setting::readLines(path);
    }
    if (file.state != setting::TextLines::Read) return;
    const auto fields = setting::cardFields(file.lines);
    // The editors start with the card too, so changing one field keeps the others.
    for (int i = 0; i < 4; ++i) {
        setTextOf(this, kCardDisplays[i], fields[i]);
        setTextOf(this, kCardEditors[i], fields[i]);
    }
}

void MainWindow::set_asInfo() {
    if (!mayRun(login::Operation::SetCard)) return;
    QStringList card;
    for (const char *name : kCardEditors)
        card << textOf(this, name);
    // An empty card leaves the operator no one to call: say so before storing it.
    const bool empty = std::all_of(card.cbegin(), card.cend(), [](const QString &f) { return f.isEmpty(); });
    const QString question =
        empty ? QStringLiteral("All four fields are empty.\nDo you want to set an empty Info?")
              : QStringLiteral("Do you want to set Info?");
    if (msgbox.Popup_MsgBox_Choice(QStringLiteral("A/S Info set"), question) != QMessageBox::Yes) return;
    if (!setting::writeLines(QLatin1String(setting::kCardFile), card)) {
        qCWarning(lcUi, "as Info could not be written");
        return;
    }
    for (int i = 0; i < 4; ++i)
        setTextOf(this, kCardDisplays[i], card[i]);
    qCInfo(lcUi, "as Info set ok");
}

// --- Clock -----------------------------------------------------------------------

void MainWindow::set_asTime() {
    if (!mayRun(login::Operation::SetClock)) return;
    const QString title = QStringLiteral("Date/Time error!");
    try {
        std::array<QString, 6> texts;
        for (int i = 0; i < 6; ++i)
            texts[i] = textOf(this, kClockFields[i]);
        const bool yes =
            msgbox.Popup_MsgBox_Choice(QStringLiteral("Time set"),
                                       QStringLiteral("Do you want to set the time?")) == QMessageBox::Yes;
        const setting::ClockCheck check = setting::checkClock(texts);
        if (!check.numbers) throw std::invalid_argument("clock field is not a whole number");
        if (check.error != setting::ClockField::None) {
            msgbox.Popup_MsgBox(title, setting::clockErrorText(check.error));
            return;
        }
        if (!yes) return;
        const auto &v = check.values;
        qCInfo(lcUi, "year:%s,month:%s,day:%s,hour:%s,minute:%s,second:%s",
               qUtf8Printable(QString::number(v[0])), qUtf8Printable(QString::number(v[1])),
               qUtf8Printable(QString::number(v[2])), qUtf8Printable(QString::number(v[3])),
               qUtf8Printable(QString::number(v[4])), qUtf8Printable(QString::number(v[5])));
        // Both clocks are set before success is reported, so a failing
        // controller is never announced as done. The controller's clock is
        // set over the secure shell: off the screen's thread, the button off
        // until it answered.
        auto *button = findChild<QAbstractButton *>(QStringLiteral("dateTimeEditBtn"));
        if (button) button->setEnabled(false);
        clockWorker_.start([this, v, title] {
            QString failure;
            try {
                device::RTC1307_TimeWrite(v[0], v[1], v[2], v[3], v[4], v[5]);
                device::RobotRTC_Set();
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            QMetaObject::invokeMethod(
                this,
                [this, failure, title] {
                    if (auto *b = findChild<QAbstractButton *>(QStringLiteral("dateTimeEditBtn")))
                        b->setEnabled(true);
                    if (failure.isEmpty()) {
                        qCInfo(lcUi, "time ok");
                        msgbox.Popup_MsgBox(QStringLiteral("Time Set"), QStringLiteral("Time Setup Ok"));
                    } else {
                        qCWarning(lcUi).noquote() << "time set failed:" << failure;
                        msgbox.Popup_MsgBox(title, setting::clockErrorText(setting::ClockField::None));
                    }
                },
                Qt::QueuedConnection);
        });
    } catch (const std::exception &e) {
        qCWarning(lcUi).noquote() << "time set failed:" << e.what();
        msgbox.Popup_MsgBox(title, setting::clockErrorText(setting::ClockField::None));
    }
}

// --- Device tests ------------------------------------------------------------------

void MainWindow::setTestButton(const char *name, bool on, const QString &status) {
    // The form shows the on picture while the button is checked; it is
    // unchecked at release whatever the click's own toggle did.
    if (auto *b = findChild<QAbstractButton *>(QLatin1String(name))) b->setChecked(on);
    // An empty status leaves the label alone. The release handlers pass one, so "speaker ON" stays
    // until something else writes the label.
    if (!status.isEmpty() && statusLbl) statusLbl->setText(status);
}

void MainWindow::pressed_speaker_Btn() {
    if (!mayRun(login::Operation::DeviceTest)) return;
    setTestButton("speakerBtn", true, QStringLiteral("speaker ON"));
}

// A release always ends a test (motor and lamp off); only the speaker's, which
// plays the sound, is itself the operation.
void MainWindow::released_speaker_Btn() {
    setTestButton("speakerBtn", false, {});
    if (mayRun(login::Operation::DeviceTest)) device::Buzzer_Sound();
}

void MainWindow::pressed_vibration_Btn() {
    if (!mayRun(login::Operation::DeviceTest)) return;
    setTestButton("vibrationBtn", true, QStringLiteral("vibration ON"));
    device::Vibration_ON();
}

void MainWindow::released_vibration_Btn() {
    setTestButton("vibrationBtn", false, {});
    device::Vibration_OFF();
}

void MainWindow::pressed_ledRight_Btn() {
    if (!mayRun(login::Operation::DeviceTest)) return;
    setTestButton("ledRightBtn", true, QStringLiteral("ledRight ON"));
    device::Servo_ON();
}

void MainWindow::released_ledRight_Btn() {
    setTestButton("ledRightBtn", false, {});
    device::Servo_OFF();
}

// --- Software update -----------------------------------------------------------------

void MainWindow::set_updateDirectory() {
    if (!mayRun(login::Operation::Update)) return;
    const QString chosen = chooseUpdateFile ? chooseUpdateFile() : ui::chooseUpdatePackage();
    updatePath = chosen;
    if (auto *label = findChild<QLabel *>(QStringLiteral("updatePathLabel"))) label->setText(chosen);
}

// The reboot the update offers, as the power dialog runs it.
void MainWindow::runReboot() {
    // first() needs a non-empty list. With the default {"sudo", "reboot"} the program is "sudo"
    // and mid(1) leaves the one argument "reboot".
    if (rebootCommand.isEmpty()) {
        qCWarning(lcUi) << "no reboot command set";
        return;
    }
    qCInfo(lcUi) << "reboot:" << rebootCommand;
    QProcess::startDetached(rebootCommand.first(), rebootCommand.mid(1));
}

void MainWindow::closeLoading() {
    if (loadingMovie) loadingMovie->stop();
    if (style && style->Loading) style->Loading->close();
}

void MainWindow::updateFailed(const QString &title, const QString &message) {
    if (statusLbl) statusLbl->setText(QStringLiteral("Update Failed!"));
    // The animation is ended first because the box below is modal: it would otherwise keep turning
    // until the operator pressed OK.
    closeLoading();
    msgbox.Popup_MsgBox(title, message);
}

void MainWindow::recordHistory(const QString &event) {
    if (history) history->record(event);
}

void MainWindow::reportRestoredUpdate() {
    const std::optional<QString> note = SelfUpdate::takeRestoredNote(QDir::currentPath());
    if (!note) return;
    qCWarning(lcUi).noquote() << *note;
    recordHistory(*note);
    msgbox.Popup_MsgBox(QStringLiteral("Update Failed!"), *note);
}

void MainWindow::clicked_startUpdate_Btn() {
    if (!mayRun(login::Operation::Update)) return;

    if (msgbox.Popup_MsgBox_Choice(QStringLiteral("Question"),
                                   QStringLiteral("Do you want to start update?")) != QMessageBox::Yes) {
        if (statusLbl) statusLbl->setText(QStringLiteral("Update Cancelled!"));
        return;
    }
    // The loading picture comes once the question is answered: a translucent
    // window up while the box is shown leaves the box unpainted on a display
    // without a compositor.
    if (style && style->Loading) {
        style->Loading->setGeometry(550, 310, 180, 180);
        style->Loading->show();
    }
    if (loadingMovie) loadingMovie->start();
    if (statusLbl) statusLbl->setText(QStringLiteral("Updating..."));
    if (!updatePath) {
        updateFailed(QStringLiteral("File error!"), QStringLiteral("Please set your update file!"));
        return;
    }

    const QString path = *updatePath;
    const SelfUpdate::Result result = selfUpdate.install(path);
    const bool success = result.outcome == SelfUpdate::Outcome::Installed;
    const QString why = result.outcome == SelfUpdate::Outcome::InstallerError
                            ? QStringLiteral("the package manager failed")
                            : result.message.section(QLatin1Char('\n'), 0, 0);
    recordHistory(History::updateText(path, success, why));
    switch (result.outcome) {
    case SelfUpdate::Outcome::Installed:
        if (statusLbl) statusLbl->setText(QStringLiteral("Update Success!"));
        closeLoading();
        if (statusLbl) statusLbl->setText(QStringLiteral(" "));
        if (msgbox.Popup_MsgBox_Choice(QStringLiteral("Question"), QStringLiteral("Do you want to reboot")) ==
            QMessageBox::Yes)
            runReboot();
        break;
    case SelfUpdate::Outcome::PackageError:
        updateFailed(QStringLiteral("File error!"), QStringLiteral("Please check your update file version!"));
        break;
    case SelfUpdate::Outcome::InstallerError: updateFailed(QStringLiteral("Error!"), result.message); break;
    case SelfUpdate::Outcome::Failed:
        updateFailed(QStringLiteral("Error!"), QStringLiteral("Update failed: %1").arg(result.message));
        break;
    }
}
