// The teach data viewer page: every record of the working copy in one
// sortable table, and single cells edited through the keypads and the line
// keyboard. Each confirmed cell is stored, saved and uploaded at once. The
// rules live in teach/viewer_edit; this class reads and writes the widgets.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Frame;
class QAbstractButton;
class QDialog;
class QTableWidget;
class QTableWidgetItem;
class WorkingCopy;
class tempTeachData;

// The input widgets a cell is edited with. Each opens its editor on the
// window's target (the cell, set beforehand) and returns it, or nullptr when
// none could be shown.
struct ViewerEditors {
    std::function<QDialog *(const QString &text)> lineKeyboard;
    std::function<QDialog *()> keypad;
    std::function<QDialog *()> posture;
    std::function<QDialog *()> multiturn;
};

class PosList : public QObject {
    Q_OBJECT

public:
    // Draws the table of `td` at once (nothing without one) and wires the
    // table and the edit button to this list for as long as it lives.
    // `upload` sends the saved file of that name to the controller.
    PosList(Frame &frame, std::shared_ptr<tempTeachData> td, ViewerEditors editors,
            std::function<void(const QString &name)> upload);

    void DispTchFileTblWgt_View();
    // An editor is open whose first cell change is the edit to save.
    bool editPending() const { return changeJustOneTime; }
    // The cell the edit button works on.
    int currentRow() const { return Crow; }
    int currentColumn() const { return Ccolumn; }

    // The working copy this list shows and edits.
    const std::shared_ptr<tempTeachData> td;

public slots:
    void ViewerCellClicked(int row, int column);
    void ViewerEditBtnClicked();
    void ViewerCellSaved(int row, int column);

private:
    // Shows `editor` for the target cell; closing it without a change ends the edit.
    void runEditor(QDialog *editor);
    void endEdit();

    void clearTarget();

    Frame &frame_;
    ViewerEditors editors_;
    std::function<void(const QString &)> upload_;
    // The cell the editor writes into, and the one-shot flag the editors
    // set: the first cell change after an editor opened is the edit to save.
    QTableWidgetItem *editing_ = nullptr;
    bool changeJustOneTime = false;
    int Crow = 0;
    int Ccolumn = 0;
    QTableWidget *table = nullptr;
    QAbstractButton *editBtn = nullptr;
    QPointer<QDialog> editor;
};

// The viewer page: draws a new list of the working copy held now on every
// rebuild(); the previous list goes.
class TeachViewer {
public:
    TeachViewer(Frame &frame, WorkingCopy &copy, ViewerEditors editors,
                std::function<void(const QString &name)> upload);
    ~TeachViewer();
    void rebuild();
    PosList *list() const { return current_.get(); }

private:
    Frame &frame_;
    WorkingCopy &copy_;
    ViewerEditors editors_;
    std::function<void(const QString &)> upload_;
    std::unique_ptr<PosList> current_;
};
