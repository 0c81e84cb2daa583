/*
 * Provides the numeric input windows and the shared functions that read and write the field or
 * table cell being edited. A keypad copies the target's text into its own line, changes it there
 * and writes it back on Enter, while the posture and crossover choosers write a finished value in
 * one step. All of them reach the target through the frame, so it has to be set before a window
 * opens. The sign key works on the text itself, which keeps long whole numbers exact and gives
 * decimals their shortest form.
 */
#include "ui/keypad.h"

#include "motion/jog_core.h"
#include "ui/cc_form.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/msgbox.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace keypad {

namespace {

// Python's float repr: shortest round-trip digits, fixed notation for
// exponents -4 ... 15 (always with a digit after the point), else d.ddde±XX.
QString doubleText(double v) {
    // NaN and infinity print without an exponent, so the search for 'e' below would find nothing.
    if (std::isnan(v)) return QStringLiteral("nan");
    if (std::isinf(v)) return v < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buf[64];
    // The sign is left out here and put in front later from signbit(). 12.5 gives "1.25e+01",
    // hence the digits "125" and the exponent 1.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto e = sci.find('e');
    std::string digits = sci.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exp = std::stoi(sci.substr(e + 1));
    // signbit() also sees negative zero, so the negation of "0.0" is "-0.0".
    std::string out = std::signbit(v) ? "-" : "";
    if (exp >= -4 && exp < 16) {
        if (exp < 0) {
            // 0.05 has the digits "5" and exponent -2: one zero goes between the point and the 5.
            out += "0." + std::string(size_t(-exp - 1), '0') + digits;
        } else if (size_t(exp) + 1 >= digits.size()) {
            // 1200 has the digits "12" and exponent 3: two zeros fill it up to four places, giving
            // "1200.0".
            out += digits + std::string(size_t(exp) + 1 - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, size_t(exp) + 1) + "." + digits.substr(size_t(exp) + 1);
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char expText[16];
        std::snprintf(expText, sizeof expText, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += expText;
    }
    return QString::fromStdString(out);
}

// A whole number of any length, negated; a null string when `text` is not one.
QString negatedWhole(const QString &text) {
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith('+') || t.startsWith('-')) {
        negative = t.startsWith('-');
        t.remove(0, 1);
    }
    if (t.isEmpty()) return QString();
    for (QChar c : t)
        if (c < '0' || c > '9') return QString();
    int first = 0;
    // Stops before the last character, so "000" becomes "0" rather than an empty text.
    while (first < t.size() - 1 && t[first] == '0')
        ++first;
    t = t.mid(first);
    // Zero gets no sign, so "0" and "-0" both come back as "0".
    if (t == QLatin1String("0")) return t;
    return negative ? t : QStringLiteral("-") + t;
}

} // namespace

QString negated(const QString &text) {
    // The point alone decides the route. Whole numbers avoid double, which would round long ones;
    // "1e5" has no point and is not all digits, so it comes back unchanged.
    if (text.contains('.')) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        return ok ? doubleText(-v) : text;
    }
    const QString whole = negatedWhole(text);
    return whole.isNull() ? text : whole;
}

void writeTarget(Frame *frame, const QString &text) {
    if (!frame) return;
    if (QTableWidgetItem *cell = frame->targetCell()) {
        // The table reports a cell as changed even when the text stays the
        // same (a value typed again), so its owner sees every confirmed entry.
        QTableWidget *table = cell->tableWidget();
        // QTableWidgetItem drops an assignment of equal data without a signal, so cellChanged is
        // sent by hand. A new text makes the table send it, and doing both would report the entry
        // twice.
        if (table && cell->text() == text)
            emit table->cellChanged(table->row(cell), table->column(cell));
        else
            cell->setText(text);
    } else if (auto *line = qobject_cast<QLineEdit *>(frame->targetField())) {
        line->setText(text);
    } else if (QWidget *field = frame->targetField()) {
        field->setProperty("text", text);
    }
}

// Looks in the same order as writeTarget(), cell before field, so what is read is what a later
// write replaces.
QString targetText(const Frame *frame) {
    if (!frame) return QString();
    if (QTableWidgetItem *cell = frame->targetCell()) return cell->text();
    QWidget *field = frame->targetField();
    return field ? field->property("text").toString() : QString();
}

} // namespace keypad

KeyPad::KeyPad(Frame *frame_) : frame(frame_) {
    ui = ui::embedForm(this, QStringLiteral("keypad.ui"));
    if (!ui) return;
    q_lineEdit = ui->findChild<QLineEdit *>(QStringLiteral("q_lineEdit"));
    auto key = [this](const QString &name) { return ui->findChild<QAbstractButton *>(name); };
    QList<QAbstractButton *> chars;
    for (int d = 0; d <= 9; ++d)
        chars << key(QStringLiteral("num_pushButton_%1").arg(d));
    chars << key(QStringLiteral("dot_pushButton"));
    for (QAbstractButton *b : chars)
        if (b) connect(b, &QAbstractButton::clicked, this, [this, b] { NumClicked(b); });
    const std::pair<const char *, void (KeyPad::*)()> actions[] = {
        {"del_pushButton", &KeyPad::Backspace}, {"clear_pushButton", &KeyPad::Clear},
        {"pm_pushButton", &KeyPad::PlusMinus},  {"enter_pushButton", &KeyPad::Enter},
        {"cancel_pushButton", &KeyPad::Cancel},
    };
    for (const auto &a : actions)
        if (QAbstractButton *b = key(QLatin1String(a.first)))
            connect(b, &QAbstractButton::clicked, this, a.second);
}

void KeyPad::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    ui::freeWhenStillHidden(this, [this] { destroy(); });
}

void KeyPad::openAt(QPoint topLeft) {
    // The line is refilled at each opening, which discards anything left by a cancelled entry.
    if (q_lineEdit) q_lineEdit->setText(keypad::targetText(frame));
    ui::showInputWidget(this, topLeft);
}

void KeyPad::NumClicked(QAbstractButton *key) {
    // The caption goes in unchecked: a second point makes "1.2.", which PlusMinus() then leaves as
    // it is.
    if (q_lineEdit && key) q_lineEdit->setText(q_lineEdit->text() + key->text());
}

void KeyPad::Backspace() {
    if (q_lineEdit) q_lineEdit->setText(q_lineEdit->text().chopped(q_lineEdit->text().isEmpty() ? 0 : 1));
}

void KeyPad::Clear() {
    if (q_lineEdit) q_lineEdit->clear();
}

void KeyPad::PlusMinus() {
    if (q_lineEdit) q_lineEdit->setText(keypad::negated(q_lineEdit->text()));
}

void KeyPad::Enter() {
    // The target changes here and not earlier, so leaving with Cancel() keeps its old value.
    if (q_lineEdit) keypad::writeTarget(frame, q_lineEdit->text());
    close();
}

void KeyPad::Cancel() { close(); }

KeyPad_Posture::KeyPad_Posture(Frame *frame_) : frame(frame_) {
    // Made anew for every opening and gone once closed.
    setAttribute(Qt::WA_DeleteOnClose);
    ui = ui::embedForm(this, QStringLiteral("setPosture.ui"));
    if (!ui) return;
    for (int i = 0; i <= 7; ++i)
        if (auto *b = ui->findChild<QAbstractButton *>(QStringLiteral("Sel_Posture_%1").arg(i)))
            connect(b, &QAbstractButton::clicked, this, [this, b] { NumClicked(b); });
    if (auto *cancel = ui->findChild<QAbstractButton *>(QStringLiteral("CancelBtn")))
        connect(cancel, &QAbstractButton::clicked, this, &QDialog::close);
}

void KeyPad_Posture::NumClicked(QAbstractButton *button) {
    if (button) keypad::writeTarget(frame, button->text());
    close();
}

KeyPad_Multiturn::KeyPad_Multiturn(QWidget *main_ui_, Frame *frame_) : main_ui(main_ui_), frame(frame_) {
    // Made anew for every opening and gone once closed.
    setAttribute(Qt::WA_DeleteOnClose);
    ui = ui::embedForm(this, QStringLiteral("setCrossoverCounter_View.ui"));
    if (!ui) return;
    auto *table =
        main_ui ? main_ui->findChild<QTableWidget *>(QStringLiteral("tchFileTblWgt_View")) : nullptr;
    // The first selected cell supplies the old value; with no table or no selection an empty text
    // goes to the digit parser instead.
    const QList<QTableWidgetItem *> selected = table ? table->selectedItems() : QList<QTableWidgetItem *>();
    ccform::preset(ui, jogcore::ccDigitsFromText(selected.isEmpty() ? QString() : selected.first()->text()));
    // The pattern is anchored and admits 18 names, from "J1_F" to "J6_1", so the OK and Cancel
    // buttons are not caught.
    for (QAbstractButton *b :
         ui->findChildren<QAbstractButton *>(QRegularExpression(QStringLiteral("^J[1-6]_[F01]$")))) {
        const QString name = b->objectName();
        connect(b, &QAbstractButton::clicked, this, [this, name] { CC_Btn_clicked(name); });
    }
    if (auto *ok = ui->findChild<QAbstractButton *>(QStringLiteral("OKBtn")))
        connect(ok, &QAbstractButton::clicked, this, &KeyPad_Multiturn::Apply_CC);
    if (auto *cancel = ui->findChild<QAbstractButton *>(QStringLiteral("CancelBtn")))
        connect(cancel, &QAbstractButton::clicked, this, &QDialog::close);
}

void KeyPad_Multiturn::CC_Btn_clicked(const QString &mode) { ccform::pick(ui, mode); }

void KeyPad_Multiturn::Apply_CC() {
    const std::optional<QString> text = jogcore::ccTextFromDigits(ccform::read(ui));
    if (!text) {
        if (frame) frame->messages().Popup_MsgBox(QStringLiteral("Message"), ccform::incompleteText());
        return;
    }
    keypad::writeTarget(frame, *text);
    close();
}
