// The teach data viewer page: every record of the working copy in one
// sortable table, and single cells edited through the keypads and the line
// keyboard. Each confirmed cell is stored, saved and uploaded at once. The
// rules live in teach/viewer_edit; this class reads and writes the widgets.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class MainWindow;
class QAbstractButton;
class QDialog;
class QTableWidget;
class tempTeachData;

class PosList : public QObject {
    Q_OBJECT

public:
    // Draws the table of `td` at once (nothing without one) and wires the
    // table and the edit button to this list for as long as it lives.
    PosList(MainWindow *mw, std::shared_ptr<tempTeachData> td);

    void DispTchFileTblWgt_View();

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

    MainWindow *mw;
    QTableWidget *table = nullptr;
    QAbstractButton *editBtn = nullptr;
    QPointer<QDialog> editor;
};

// Makes the window's deferred viewer fill draw a new list of the working
// copy it holds; the previous list goes.
void connectTeachViewer(MainWindow *mw);
