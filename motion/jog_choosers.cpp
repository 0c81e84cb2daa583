// The teaching page's choosers as the jog engine handles them: posture,
// tool (handed over to the tool offsets) and the crossover-counter dialog
// with the use-crossover-counter switch.
#include "ui/cc_form.h"
#include "motion/jog.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

void jog::Sel_Posture_clicked(int mode) {
    if (mode < 0 || mode > 7) return;
    if (auto *field = widget<QLineEdit>("Tch_Target_Posture_1")) field->setText(QString::number(mode));
    if (QWidget *chooser = mw ? mw->postureChooser() : nullptr) chooser->close();
    set_jog_History(QStringLiteral("posture"), QStringLiteral("Changed to"), QString::number(mode));
}

void jog::Sel_Tool_clicked(int mode) {
    if (!mw) return;
    mw->openTool(mode);
    if (QWidget *chooser = mw->toolChooser()) chooser->close();
}

void jog::Teach_UseCC_changed() {
    auto *cc = widget<QAbstractButton>("Tch_UseCC");
    set_jog_History(QStringLiteral("crossover counter"),
                    cc && cc->isChecked() ? QStringLiteral("is enabled") : QStringLiteral("is disabled"),
                    QString());
}

namespace {

QAbstractButton *dialogUseCC(QWidget *form) {
    return form->findChild<QAbstractButton *>(QStringLiteral("Tch_UseCC"));
}

} // namespace

// The page's `Tch_UseCC` is looked up through the widget cache, filled when
// the page was wired and so never the dialog's box of the same name.
void jog::Show_CC() {
    QWidget *form = mw ? mw->crossoverForm() : nullptr;
    if (!form) return;
    auto *page = widget<QAbstractButton>("Tch_UseCC");
    if (QAbstractButton *box = dialogUseCC(form)) {
        box->setStyleSheet(QStringLiteral("QCheckBox { font: bold 10pt \"esamanru\"; }"
                                          "QCheckBox::indicator { width: 25px; height: 25px; }"
                                          "QCheckBox::indicator:unchecked { image: "
                                          "url(../image/Button_general/button_checkBox_off.png); }"
                                          "QCheckBox::indicator:checked { image: "
                                          "url(../image/Button_general/button_checkBox_on.png); }"));
        box->setChecked(page && page->isChecked());
    }
    form->setGeometry(380, 214, 521, 373);
    auto *mt = widget<QLineEdit>("Tch_Target_Mt_1");
    ccform::preset(form, jogcore::ccDigitsFromText(mt ? mt->text() : QString()));
    form->show();
}

void jog::CC_Btn_clicked(const QString &mode) { ccform::pick(mw ? mw->crossoverForm() : nullptr, mode); }

void jog::Apply_CC() {
    QWidget *form = mw ? mw->crossoverForm() : nullptr;
    if (!form) return;
    const std::optional<QString> text = jogcore::ccTextFromDigits(ccform::read(form));
    if (!text) {
        // A joint whose field digit was none of F, 0, 1 and that got no choice.
        message(QStringLiteral("Message"), ccform::incompleteText());
        return;
    }
    const QAbstractButton *box = dialogUseCC(form);
    if (auto *page = widget<QAbstractButton>("Tch_UseCC"); page && box) page->setChecked(box->isChecked());
    if (auto *mt = widget<QLineEdit>("Tch_Target_Mt_1")) mt->setText(*text);
    form->close();
    set_jog_History(QStringLiteral("crossover counter"), QStringLiteral("Changed to"), *text);
}
