// On-screen numeric keypads. The pendant has no keyboard, so every numeric
// field opens `KeyPad` when touched; the viewer's posture column opens the
// posture chooser `KeyPad_Posture` and its multiturn column the crossover
// counter picker `KeyPad_Multiturn`. None checks the value: the owner of the
// field does when it uses it.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QLineEdit;
class Frame;

namespace keypad {

// The sign change of the ± key: a text with a point is read as a double, any
// other as a whole number of any length; the negation comes back in the
// shortest form that reads back the same ("12.5" -> "-12.5", "00012" -> "-12",
// "0.00001" -> "-1e-05"). Text that is not a number comes back unchanged.
QString negated(const QString &text);

// Writes `text` into the window's input target: the viewer cell when one is
// set (the table reports it as changed, even to the same text), else the
// line edit, in one step so that handlers of the operator's own typing do
// not fire.
void writeTarget(Frame *frame, const QString &text);
// The target's current text ("" when there is none).
QString targetText(const Frame *frame);

} // namespace keypad

class KeyPad : public QDialog {
    Q_OBJECT

public:
    explicit KeyPad(Frame *frame);

    // Fills the edit line with the target's text and shows the keypad at `topLeft`.
    void openAt(QPoint topLeft);

    void NumClicked(QAbstractButton *key);
    void Backspace();
    void Clear();
    void PlusMinus();
    void Enter();
    void Cancel();

    Frame *frame;
    QPointer<QWidget> ui;
    QPointer<QLineEdit> q_lineEdit;

protected:
    // Frees the back buffer while the keypad is closed.
    void hideEvent(QHideEvent *event) override;
};

class KeyPad_Posture : public QDialog {
    Q_OBJECT

public:
    explicit KeyPad_Posture(Frame *frame);

    // Writes the button's caption (the posture number) into the target and closes.
    void NumClicked(QAbstractButton *button);

    Frame *frame;
    QPointer<QWidget> ui;
};

// The viewer's crossover counter picker: "F", "0" or "1" per joint, handed
// over as "0x" and six digits, J6 first.
class KeyPad_Multiturn : public QDialog {
    Q_OBJECT

public:
    // Presets the buttons from the first selected cell of the viewer table.
    KeyPad_Multiturn(QWidget *main_ui, Frame *frame);

    // The three buttons of a joint act as one exclusive group: `mode` (such as
    // "J3_F") is checked, the other two of its joint are not.
    void CC_Btn_clicked(const QString &mode);
    // Writes the six digits into the target and closes. A joint with no
    // choice (its old digit was none of 0, 1, F) forms no value: the operator
    // is told and the picker stays open.
    void Apply_CC();

    QWidget *main_ui;
    Frame *frame;
    QPointer<QWidget> ui;
};
