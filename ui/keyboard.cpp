/*
 * Runs the on-screen typing keyboards as dialogs built from forms. The shared base finds the keys
 * by object name; a character key, space or backspace reads the edited text, changes its end and
 * writes it back through the virtual editedText() and setEditedText(). Each variant supplies these
 * two, so the same key logic works on the touched field itself or on a private copy. A copy is
 * loaded by openWith() and handed over when the operator confirms. Letter captions depend on two
 * states, upper case and symbols, and a key types what its caption shows.
 */
#include "ui/keyboard.h"

#include "ui/fonts.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/keypad.h"
#include "ui/msgbox.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTextEdit>

namespace keyboard {

// Position i here pairs with entry i of symbolCaptions(), so both lists must keep 26 entries in
// matching order; index 6 is 'u' and its symbol is "&&".
const char *const kLetters = "qwertyuiopasdfghjklzxcvbnm";

QStringList symbolCaptions() {
    return {"!", "@", "#", "$", "%",  "^", "&&", "*", "(",  ")", "~", "`", "+",
            "-", "=", ":", ";", "\"", "'", "|",  "_", "\\", "<", ">", "?", "/"};
}

QString typed(const QString &caption) {
    return caption == QLatin1String("&&") ? QStringLiteral("&") : caption;
}

} // namespace keyboard

namespace {

const QString kKeyPrefix = QStringLiteral("keyboard_pushButton_");

// The caps key looks the same in both states: the state shows in the captions.
const QString kCapsSheet = QStringLiteral(
    "QPushButton { background-color: #3672DF; color: #FFFFFF; font: bold 23pt " PENDANT_FONT ";"
    " border: 3px solid #2E5599; border-radius: 5px; }"
    "QPushButton:checked { background-color: #3672DF; color: #FFFFFF; }"
    "QPushButton:pressed { background-color: #78C3FF; border: 3px solid #5B86A8; }");

} // namespace

Keyboard_init::Keyboard_init(QWidget *main_ui_, Frame *frame_, const QString &formFile)
    : main_ui(main_ui_), frame(frame_) {
    ui = ui::embedForm(this, formFile);
    if (!ui) return;
    Keyboard_array();
    auto connectKey = [this](const char *name, auto slot) {
        if (QAbstractButton *b = key(kKeyPrefix + QLatin1String(name)))
            connect(b, &QAbstractButton::clicked, this, slot);
    };
    connectKey("space", [this] { Space(); });
    connectKey("bs", [this] { Backspace(); });
    // Enter() is pure virtual in this class. The lambda calls it at click time, when the variant
    // is fully built, so the call reaches the variant's version.
    connectKey("enter", [this] { Enter(); });
    if (QAbstractButton *caps = key(kKeyPrefix + QStringLiteral("caps"))) {
        caps->setCheckable(true);
        caps->setStyleSheet(kCapsSheet);
        connect(caps, &QAbstractButton::clicked, this, &Keyboard_init::Capslock_toggle);
    }
    if (QAbstractButton *symbols = key(kKeyPrefix + QStringLiteral("symbols"))) {
        symbols->setCheckable(true);
        connect(symbols, &QAbstractButton::toggled, this, &Keyboard_init::Symbols_toggle);
    }
}

QAbstractButton *Keyboard_init::key(const QString &name) const {
    return ui ? ui->findChild<QAbstractButton *>(name) : nullptr;
}

QAbstractButton *Keyboard_init::letterKey(int i) const {
    return key(kKeyPrefix + QLatin1Char(keyboard::kLetters[i]));
}

void Keyboard_init::Keyboard_array() {
    QStringList names;
    for (char d : {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'})
        names << QString(QLatin1Char(d));
    for (int i = 0; i < 26; ++i)
        names << QString(QLatin1Char(keyboard::kLetters[i]));
    names << QStringLiteral("dot") << QStringLiteral("comma");
    // The lambda holds the button, not its character: KeyClicked() reads the caption at click
    // time, so a change of case or symbol mode needs no new connections.
    for (const QString &name : names)
        if (QAbstractButton *b = key(kKeyPrefix + name))
            connect(b, &QAbstractButton::clicked, this, [this, b] { KeyClicked(b); });
}

void Keyboard_init::Capslock_toggle(bool checked) {
    // Changing the case leaves symbol captions as they are; the letters come
    // back in this case when symbol mode is left.
    for (int i = 0; i < 26; ++i)
        if (QAbstractButton *b = letterKey(i))
            b->setText(checked ? b->text().toUpper() : b->text().toLower());
    // Kept for Symbols_toggle(), which rebuilds the letters from kLetters and needs to know the
    // case.
    Caps_num = checked ? 1 : 0;
}

void Keyboard_init::Symbols_toggle(bool checked) {
    if (QAbstractButton *symbols = key(kKeyPrefix + QStringLiteral("symbols")))
        symbols->setText(checked ? QStringLiteral("abc") : QStringLiteral("!?@#$"));
    const QStringList symbolTexts = keyboard::symbolCaptions();
    for (int i = 0; i < 26; ++i) {
        QAbstractButton *b = letterKey(i);
        if (!b) continue;
        const QString letter(QLatin1Char(keyboard::kLetters[i]));
        // Symbols_num still holds the mode being left, so 0 means the symbols are about to appear.
        // For i = 0, mode 0 gives "!"; mode 1 gives "Q" with Caps_num 1 and "q" otherwise. The
        // flip must stay after the loop, or later keys would get captions of the wrong mode.
        b->setText(Symbols_num == 0 ? symbolTexts[i] : Caps_num == 1 ? letter.toUpper() : letter);
    }
    Symbols_num = Symbols_num == 0 ? 1 : 0;
}

void Keyboard_init::KeyClicked(QAbstractButton *k) {
    // Goes through typed(), because the ampersand key's caption is "&&" and must add one
    // character.
    if (k) setEditedText(editedText() + keyboard::typed(k->text()));
}

void Keyboard_init::Space() { setEditedText(editedText() + QLatin1Char(' ')); }

void Keyboard_init::Backspace() {
    QString text = editedText();
    // An empty text is left alone, so the target gets no write that could report a change.
    if (text.isEmpty()) return;
    text.chop(1);
    setEditedText(text);
}

// --- plain keyboard -------------------------------------------------------------

Keyboard::Keyboard(QWidget *main_ui_, Frame *frame_)
    : Keyboard_init(main_ui_, frame_, QStringLiteral("keyboard.ui")) {
    if (QAbstractButton *esc = key(kKeyPrefix + QStringLiteral("ESC")))
        connect(esc, &QAbstractButton::clicked, this, &Keyboard::ESC);
}

// The form's height decides the top edge: a keyboard 300 px high would start at y = 500 and end at
// 800.
QPoint Keyboard::place() const {
    // On the screen's last line, below the login form's password field.
    return QPoint(35, 800 - height());
}

void Keyboard_init::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    // destroy() is a protected QWidget method, so it is passed on in a lambda made inside the
    // class.
    ui::freeWhenStillHidden(this, [this] { destroy(); });
}

void Keyboard::openOnTarget() { ui::showInputWidget(this, place()); }

// The field already holds the text, as it was changed key by key, so both exits just close and ESC
// takes nothing back.
void Keyboard::Enter() { close(); }
void Keyboard::ESC() { close(); }

QString Keyboard::editedText() const { return keypad::targetText(frame); }
void Keyboard::setEditedText(const QString &text) { keypad::writeTarget(frame, text); }

// --- line keyboard ----------------------------------------------------------------

Keyboard_qline::Keyboard_qline(QWidget *main_ui_, Frame *frame_)
    : Keyboard_init(main_ui_, frame_, QStringLiteral("keyboard_qline.ui")) {
    if (!ui) return;
    keyboard_qline = ui->findChild<QLineEdit *>(QStringLiteral("keyboard_qline"));
    if (QAbstractButton *esc = key(kKeyPrefix + QStringLiteral("ESC")))
        connect(esc, &QAbstractButton::clicked, this, &Keyboard_qline::ESC);
}

void Keyboard_qline::openWith(const QString &text) {
    setEditedText(text);
    ui::showInputWidget(this, QPoint(35, 350));
}

void Keyboard_qline::Enter() {
    // Must come before the line is emptied, because editedText() reads that line.
    keypad::writeTarget(frame, editedText());
    setEditedText(QString());
    close();
}

void Keyboard_qline::ESC() {
    setEditedText(QString());
    close();
}

QString Keyboard_qline::editedText() const { return keyboard_qline ? keyboard_qline->text() : QString(); }
void Keyboard_qline::setEditedText(const QString &text) {
    if (keyboard_qline) keyboard_qline->setText(text);
}

// --- memo keyboard -----------------------------------------------------------------

Memo_Keyboard::Memo_Keyboard(QWidget *main_ui_, Frame *frame_)
    : Keyboard_init(main_ui_, frame_, QStringLiteral("keyboard_memo.ui")) {
    setWindowTitle(QStringLiteral("Keyboard - Memo"));
    if (!ui) return;
    memoEdit = ui->findChild<QTextEdit *>(QStringLiteral("memoEdit"));
    if (QAbstractButton *ok = key(kKeyPrefix + QStringLiteral("OK")))
        connect(ok, &QAbstractButton::clicked, this, &Memo_Keyboard::Okay);
    if (QAbstractButton *cancel = key(kKeyPrefix + QStringLiteral("Cancel")))
        connect(cancel, &QAbstractButton::clicked, this, &Memo_Keyboard::Cancel);
}

void Memo_Keyboard::openWith(const QString &text) {
    setEditedText(text);
    ui::showInputWidget(this, QPoint(135, 40));
}

void Memo_Keyboard::Enter() { setEditedText(editedText() + QLatin1Char(' ')); }

void Memo_Keyboard::Okay() {
    const QString text = editedText();
    // The home page takes the text over (and saves it once); without it the
    // memo box is filled here.
    if (receivers(SIGNAL(memoAccepted(QString))) == 0)
        if (auto *memo = main_ui ? main_ui->findChild<QTextEdit *>(QStringLiteral("memoEdit")) : nullptr)
            memo->setPlainText(text);
    close();
    // Slots connected directly run inside this call, with the keyboard already closed.
    emit memoAccepted(text);
}

// The edits stay in the keyboard's own editor until the next openWith() overwrites them; the memo
// itself is not touched.
void Memo_Keyboard::Cancel() { close(); }

QString Memo_Keyboard::editedText() const { return memoEdit ? memoEdit->toPlainText() : QString(); }
void Memo_Keyboard::setEditedText(const QString &text) {
    if (memoEdit) memoEdit->setPlainText(text);
}
