// The add-target dialog: adds the record selected in the teaching page's
// position table to the path check's target list, as a position or a joint
// set, by a linear or point-to-point path. It writes nothing to the teach data.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <memory>

class QAbstractButton;
class QWidget;
class tempTeachData;

class Add_Target_Dialog : public QObject {
    Q_OBJECT

public:
    // `form` is the main form (position table and target list); `name` the
    // display name of the record, shown as it is. Loads the dialog's form and
    // fills it from the working copy's record at the position table's
    // current row.
    Add_Target_Dialog(QWidget *form, std::shared_ptr<tempTeachData> td, const QString &name);
    ~Add_Target_Dialog() override;

    // The dialog itself; null when its form could not be loaded.
    QDialog *dialog() const { return dialog_; }
    void AT_Open();

    // 1 point-to-point, 0 linear: the path to restore when position comes back.
    int last_radiobtn_path = 1;

public slots:
    void AT_Btn_OK_clicked();
    void AT_Btn_Cancel_clicked();
    void AT_Radiobtn_Pos_clicked();
    void AT_Radiobtn_Jnt_clicked();

private:
    QAbstractButton *button(const char *name) const;

    QPointer<QWidget> form_;
    std::shared_ptr<tempTeachData> td_;
    QPointer<QDialog> dialog_;
};

// `tchAddTarget` on the position table page: opens the dialog modally for
// the table's current row, named after `record` (the one clicked last);
// nothing when no row is current.
void Teach_add_target_tchFilePage(QWidget *form, std::shared_ptr<tempTeachData> td, const QString &record);
