/*
 * Fills the main window's hooks with lambdas that call the login, help and keyboard objects it
 * holds. An object that is null leaves its hooks as they were.
 */
#include "ui/operator_access.h"

#include "ui/help.h"
#include "ui/keyboard.h"
#include "ui/keypad.h"
#include "ui/mainwindow.h"
#include "ui/style.h"

#include <QVariant>

// The lambdas keep raw pointers, so these objects must live for as long as the hooks can be
// called.
void connectOperatorAccess(MainWindow &mw, const LoginAccount &user, const LoginAccount &engineer,
                           const LoginAccount &expert) {
    MainWindow::Hooks &h = mw.hooks;
    if (Style_sheet *st = mw.style.get()) {
        st->loginAccounts[0] = user;
        st->loginAccounts[1] = engineer;
        st->loginAccounts[2] = expert;
        h.loginOpen = [st] { st->Login_Open(); };
        h.loginCheck = [st] { st->Login_Check(); };
        h.loginCancel = [st] { st->Login_Cancel(); };
    }
    if (Help *help = mw.help.get()) h.openHelp = [help] { help->open_help(); };
    if (KeyPad *pad = mw.keypad.get()) h.openKeypad = [pad](QWidget *, QPoint at) { pad->openAt(at); };
    if (Keyboard_qline *kb = mw.keyboard_qline.get())
        h.openLineKeyboard = [kb](QWidget *field) {
            // A null field, or one without a text property, opens the keyboard with an empty
            // string.
            kb->openWith(field ? field->property("text").toString() : QString());
        };
    if (Keyboard *kb = mw.keyboard.get()) h.openPlainKeyboard = [kb](QWidget *) { kb->openOnTarget(); };
    if (Memo_Keyboard *kb = mw.memo_keyboard.get()) {
        h.openMemoKeyboard = [kb](const QString &text) { kb->openWith(text); };
        // Without UniqueConnection, a second call would make each accepted memo run setMemoText
        // twice.
        QObject::connect(kb, &Memo_Keyboard::memoAccepted, &mw, &MainWindow::setMemoText,
                         Qt::UniqueConnection);
    }
}
