// On-screen keyboards. Three variants share one key layout and one key logic
// and differ only in where the typed text goes:
//   Keyboard        types straight into the touched field (login ID/password);
//   Keyboard_qline  edits a copy in its own line, hands it over on Enter;
//   Memo_Keyboard   edits a copy of the memo, hands it over on OK.
// Characters are only ever added or removed at the end of the edited text,
// whatever the cursor position. Caps and symbol states belong to each
// keyboard and survive closing and reopening.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QLineEdit;
class QTextEdit;
class Frame;

namespace keyboard {

// The 26 letter keys in layout order (top, middle, bottom row).
extern const char *const kLetters;
// The caption each letter key shows in symbol mode, in the same order. The
// ampersand is "&&" (a single '&' would mark a shortcut).
QStringList symbolCaptions();
// What a key with `caption` types ("&&" types "&").
QString typed(const QString &caption);

} // namespace keyboard

// The keyboards are windows of their own (no parent), so that their keys and
// editors never meet the main form's lookups by name.
class Keyboard_init : public QDialog {
    Q_OBJECT

public:
    QWidget *main_ui;
    Frame *frame;
    QPointer<QWidget> ui;
    int Caps_num = 0;    // 0 lower case, 1 upper case
    int Symbols_num = 0; // 0 letters shown, 1 symbols shown

    // The key `name` of the form ("keyboard_pushButton_q"); nullptr when absent.
    QAbstractButton *key(const QString &name) const;

    // Connects the 38 character keys (digits, letters, dot, comma) to KeyClicked.
    void Keyboard_array();
    void Capslock_toggle(bool checked);
    void Symbols_toggle(bool checked);

    void KeyClicked(QAbstractButton *key);
    void Space();
    void Backspace();
    virtual void Enter() = 0;

protected:
    // Loads `formFile`, fixes the size and connects the shared keys; the
    // variant connects its own exit keys.
    Keyboard_init(QWidget *main_ui, Frame *frame, const QString &formFile);

    virtual QString editedText() const = 0;
    virtual void setEditedText(const QString &text) = 0;
    // Frees the back buffer while the keyboard is closed.
    void hideEvent(QHideEvent *event) override;

private:
    QAbstractButton *letterKey(int i) const;
};

class Keyboard : public Keyboard_init {
    Q_OBJECT

public:
    Keyboard(QWidget *main_ui, Frame *frame);
    // Shows the keyboard over the lower part of the screen; the target field
    // (the window's obj_target) is edited key by key.
    void openOnTarget();
    QPoint place() const;
    void Enter() override;
    void ESC();

protected:
    QString editedText() const override;
    void setEditedText(const QString &text) override;
};

class Keyboard_qline : public Keyboard_init {
    Q_OBJECT

public:
    Keyboard_qline(QWidget *main_ui, Frame *frame);
    // Fills the keyboard's line with `text` (the field's) and shows it.
    void openWith(const QString &text);
    // Writes the line into the target, empties the line and closes.
    void Enter() override;
    // Empties the line and closes; the target is unchanged.
    void ESC();

    QPointer<QLineEdit> keyboard_qline;

protected:
    QString editedText() const override;
    void setEditedText(const QString &text) override;
};

class Memo_Keyboard : public Keyboard_init {
    Q_OBJECT

public:
    Memo_Keyboard(QWidget *main_ui, Frame *frame);
    // Fills the keyboard's editor with the memo's text and shows it.
    void openWith(const QString &text);
    // A space: the memo keyboard has no line break.
    void Enter() override;
    // Puts the edited text into the home page's memo, then closes.
    void Okay();
    void Cancel();

    QPointer<QTextEdit> memoEdit;

signals:
    // After OK, with the home page's memo already holding `text`.
    void memoAccepted(const QString &text);

protected:
    QString editedText() const override;
    void setEditedText(const QString &text) override;
};
