#include "ui/add_target.h"

#include "motion/jog_core.h"
#include "platform/log.h"
#include "teach/teach_page.h"
#include "teach/temp_teach_data.h"
#include "ui/fonts.h"
#include "ui/forms.h"
#include "ui/jog_page.h"
#include "ui/msgbox.h"

#include <QAbstractButton>
#include <QDebug>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <exception>

namespace {

// Entry i names the field that shows pose[i], so the rotations run Rz, Ry, Rx; reordering the
// names would put values in the wrong fields.
const char *const kCart[6] = {"AT_Target_X",  "AT_Target_Y",  "AT_Target_Z",
                              "AT_Target_Rz", "AT_Target_Ry", "AT_Target_Rx"};
const char *const kJoint[6] = {"AT_Target_J1", "AT_Target_J2", "AT_Target_J3",
                               "AT_Target_J4", "AT_Target_J5", "AT_Target_J6"};

QString buttonSheet() {
    return QStringLiteral(
        "QPushButton { background-color: #203864; color: #FFFFFF; font: bold 20pt " PENDANT_FONT ";"
        " border-radius: 5px; }"
        "QPushButton:pressed { background-color: #4472C4; }");
}

QString radioSheet() {
    const QString dir = QStringLiteral("../image/QRadioButton/");
    return QStringLiteral(
               "QRadioButton { font: bold 14pt " PENDANT_FONT "; min-width: 40px; min-height: 75px; }"
               "QRadioButton:hover { color: #4472C4; }"
               "QRadioButton::indicator { width: 25px; height: 25px; }"
               "QRadioButton::indicator:unchecked { image: url(%1QRadiobutton_unchecked.png); }"
               "QRadioButton::indicator:unchecked:hover { image: url(%1QRadiobutton_unchecked_hover.png); }"
               "QRadioButton::indicator:unchecked:pressed { image: "
               "url(%1QRadiobutton_unchecked_pressed.png); }"
               "QRadioButton::indicator:checked { image: url(%1QRadiobutton_checked.png); }"
               "QRadioButton::indicator:checked:hover { image: url(%1QRadiobutton_checked_hover.png); }"
               "QRadioButton::indicator:checked:pressed { image: url(%1QRadiobutton_checked_pressed.png); }")
        .arg(dir);
}

// Gives the record number written in the current row's kRowColumn cell, not the table's own row
// index: if the third row's cell reads "7", the result is 7. Without a form, table, current row or
// cell the result is -1.
int currentRecordRow(QWidget *form) {
    auto *table = form ? form->findChild<QTableWidget *>(QStringLiteral("tchFileTblWgt")) : nullptr;
    if (!table || table->currentRow() < 0) return -1;
    const QTableWidgetItem *item = table->item(table->currentRow(), teachpage::kRowColumn);
    bool ok = false;
    // toInt clears ok for text that is not an integer, and a missing cell leaves it false, so both
    // end as -1.
    const int row = item ? item->text().toInt(&ok) : -1;
    return ok ? row : -1;
}

// Checks one radio button of an exclusive pair and clears the other.
void choose(QAbstractButton *on, QAbstractButton *off) {
    if (on) on->setChecked(true);
    if (off) {
        // Qt refuses to uncheck the checked button of an auto-exclusive set, so the property is
        // lifted for the change and then put back to what it was.
        const bool exclusive = off->autoExclusive();
        off->setAutoExclusive(false);
        off->setChecked(false);
        off->setAutoExclusive(exclusive);
    }
}

} // namespace

Add_Target_Dialog::Add_Target_Dialog(QWidget *form, std::shared_ptr<tempTeachData> td, const QString &name)
    : form_(form), td_(std::move(td)) {
    // The cast also gives null when the loaded object is not a QDialog. The constructor then stops
    // with nothing wired or filled, so a caller has to test dialog() first.
    dialog_ = qobject_cast<QDialog *>(ui::loadForm(QStringLiteral("Add_Target.ui")));
    if (!dialog_) {
        qCWarning(lcUi, "Add_Target.ui could not be loaded");
        return;
    }
    dialog_->setGeometry(433, 90, 414, 620);
    // Changing window flags hides a widget that is already visible, so this is done before exec
    // shows the dialog.
    dialog_->setWindowFlags(dialog_->windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const std::pair<const char *, void (Add_Target_Dialog::*)()> wires[] = {
        {"AT_Btn_OK", &Add_Target_Dialog::AT_Btn_OK_clicked},
        {"AT_Btn_Cancel", &Add_Target_Dialog::AT_Btn_Cancel_clicked},
        {"AT_Radiobtn_Pos", &Add_Target_Dialog::AT_Radiobtn_Pos_clicked},
        {"AT_Radiobtn_Jnt", &Add_Target_Dialog::AT_Radiobtn_Jnt_clicked},
    };
    // The signal is clicked, not toggled: setChecked does not emit clicked, so the choose calls in
    // AT_Open and in the radio slots do not run these slots again.
    for (const auto &w : wires)
        if (auto *b = button(w.first)) connect(b, &QAbstractButton::clicked, this, w.second);
    last_radiobtn_path = 1;
    if (auto *label = dialog_->findChild<QLabel *>(QStringLiteral("AT_PosName"))) label->setText(name);
    AT_Open();
}

// The QPointer turns null if the dialog was destroyed elsewhere, and deleting null does nothing,
// so there is no double delete.
Add_Target_Dialog::~Add_Target_Dialog() { delete dialog_.data(); }

QAbstractButton *Add_Target_Dialog::button(const char *name) const {
    return dialog_ ? dialog_->findChild<QAbstractButton *>(QLatin1String(name)) : nullptr;
}

// Requires a loaded dialog. Without teach data or a valid record it returns before changing
// anything. Otherwise it moves the working copy's current index, which the getters below and the
// OK slot depend on.
void Add_Target_Dialog::AT_Open() {
    const int row = currentRecordRow(form_);
    if (!td_ || row < 0) return;
    td_->setCurIndex(row);
    auto *pos = button("AT_Radiobtn_Pos"), *jnt = button("AT_Radiobtn_Jnt");
    auto *ptp = button("AT_Radiobtn_PTP"), *lin = button("AT_Radiobtn_Linear");
    const int type = td_->getCurTD_DataType();
    if (type == tempTeachData::TYPE_POSITION) {
        choose(pos, jnt);
    } else if (type == tempTeachData::TYPE_JOINT) {
        // A joint record starts on PTP with Linear not checkable. last_radiobtn_path stays 1, so
        // switching such a record to position begins at PTP as well.
        choose(jnt, pos);
        choose(ptp, lin);
        if (lin) lin->setCheckable(false);
    }
    const PoseList p = td_->getCurTD_PositionList();
    const JointList j = td_->getCurTD_JointList();
    // Both sets of fields are filled whatever the record's type, so the operator sees pose and
    // joints together.
    for (std::size_t i = 0; i < 6; ++i) {
        if (auto *f = dialog_->findChild<QLineEdit *>(QLatin1String(kCart[i])))
            f->setText(jogcore::fieldText(p.pose[i]));
        if (auto *f = dialog_->findChild<QLineEdit *>(QLatin1String(kJoint[i])))
            f->setText(jogcore::fieldText(j[i]));
    }
    for (const char *name : {"AT_Btn_OK", "AT_Btn_Cancel"})
        if (auto *b = button(name)) b->setStyleSheet(buttonSheet());
    for (QAbstractButton *b : {pos, jnt, ptp, lin})
        if (b) b->setStyleSheet(radioSheet());
}

// The path in use is stored before choose overwrites it. With Linear checked, this stores 0 and
// forces PTP; a later click on position finds 0 and checks Linear again. If neither is checked,
// the stored value stays.
void Add_Target_Dialog::AT_Radiobtn_Jnt_clicked() {
    auto *ptp = button("AT_Radiobtn_PTP"), *lin = button("AT_Radiobtn_Linear");
    if (lin && lin->isChecked())
        last_radiobtn_path = 0;
    else if (ptp && ptp->isChecked())
        last_radiobtn_path = 1;
    // A joint target always moves point-to-point.
    choose(ptp, lin);
    if (lin) lin->setCheckable(false);
}

void Add_Target_Dialog::AT_Radiobtn_Pos_clicked() {
    auto *ptp = button("AT_Radiobtn_PTP"), *lin = button("AT_Radiobtn_Linear");
    // This has to come before choose, since setChecked has no effect on a button that is not
    // checkable.
    if (lin) lin->setCheckable(true);
    if (last_radiobtn_path == 0)
        choose(lin, ptp);
    else
        choose(ptp, lin);
}

// Without teach data or a target table the dialog is rejected and nothing is added. Otherwise it
// is accepted, even when the list refused the row.
void Add_Target_Dialog::AT_Btn_OK_clicked() {
    auto *table = form_ ? form_->findChild<QTableWidget *>(QStringLiteral("tchRecordTable")) : nullptr;
    if (!td_ || !table) {
        if (dialog_) dialog_->reject();
        return;
    }
    QString name = QString::fromStdString(td_->getCurTD_PositionName());
    const int array = td_->getCurTD_ArrayIndex();
    // An index of 0 or more marks an array element: name "P" with index 2 becomes "P [2]". A
    // negative index leaves the plain name.
    if (array >= 0) name += QStringLiteral(" [%1]").arg(array);
    auto *pos = button("AT_Radiobtn_Pos"), *jnt = button("AT_Radiobtn_Jnt");
    auto *ptp = button("AT_Radiobtn_PTP"), *lin = button("AT_Radiobtn_Linear");
    QStringList cells;
    // The list is given its full length first, because the assignments by index below need
    // existing entries. Columns that get no value stay as empty text.
    for (int c = 0; c < jogcore::RECORD_COLUMNS; ++c)
        cells << QString();
    cells[jogcore::RECORD_NAME_IDX] = name;
    if (lin && lin->isChecked())
        cells[jogcore::RECORD_PATH_IDX] = QStringLiteral("Linear");
    else if (ptp && ptp->isChecked())
        cells[jogcore::RECORD_PATH_IDX] = QStringLiteral("PTP");
    // The stored record's values, never the dialog's fields or the live position.
    const PoseList p = td_->getCurTD_PositionList();
    const bool position = pos && pos->isChecked(), joint = jnt && jnt->isChecked();
    // Position wins if both are checked. With neither checked, the type, value, posture and
    // multiturn cells stay empty and the row still carries its name and path.
    if (position || joint) {
        cells[jogcore::RECORD_TYPE_IDX] = position ? QStringLiteral("Position") : QStringLiteral("Joint");
        // The same six columns serve both types: the first holds X or J1, the last Rx or J6.
        const jogcore::Vec6 v = position ? p.pose : td_->getCurTD_JointList();
        for (int i = 0; i < 6; ++i)
            cells[jogcore::RECORD_X_J1_IDX + i] = jogcore::fieldText(v[static_cast<std::size_t>(i)]);
        // Posture and multiturn come from the position list for a joint target too.
        cells[jogcore::RECORD_POSTURE_IDX] = QString::number(p.posture);
        cells[jogcore::RECORD_CC_IDX] = jogcore::multiturnText(p.multi);
    }
    if (!JogPage::appendTargetRow(table, cells))
        MsgBox().Popup_MsgBox(QStringLiteral("Message"), QStringLiteral("The target list is full."));
    if (dialog_) dialog_->accept();
}

void Add_Target_Dialog::AT_Btn_Cancel_clicked() {
    if (dialog_) dialog_->reject();
}

void Teach_add_target_tchFilePage(QWidget *form, std::shared_ptr<tempTeachData> td, const QString &record) {
    auto *table = form ? form->findChild<QTableWidget *>(QStringLiteral("tchFileTblWgt")) : nullptr;
    if (!table || table->currentRow() < 0 || currentRecordRow(form) < 0) return;
    try {
        // The record the operator clicked last names the dialog.
        Add_Target_Dialog d(form, std::move(td), record);
        if (d.dialog()) d.dialog()->exec();
    } catch (const std::exception &e) {
        qCWarning(lcUi, "add target: %s", e.what());
    }
}
