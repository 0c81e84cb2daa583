#include "ui/teach_viewer.h"

#include "platform/log.h"
#include "teach/teach_file_link.h"
#include "teach/temp_teach_data.h"
#include "teach/viewer_edit.h"
#include "ui/forms.h"
#include "ui/keyboard.h"
#include "ui/keypad.h"
#include "ui/mainwindow.h"
#include "ui/teaching_page.h"

#include <QAbstractButton>
#include <QDebug>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

#include <cmath>

namespace {

// Value columns sort by number, not by text ("-10.000" before "2.000").
class NumberItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem &other) const override {
        // Texts that are no number (a typed "1..2" until the next drawing) go last, by text.
        bool a = false, b = false;
        const double x = text().toDouble(&a), y = other.text().toDouble(&b);
        a = a && !std::isnan(x);
        b = b && !std::isnan(y);
        if (a != b) return a;
        return a ? x < y : QTableWidgetItem::operator<(other);
    }
};

Qt::Alignment alignmentOf(viewer::Align a) {
    switch (a) {
    case viewer::Align::Centre: return Qt::AlignCenter;
    case viewer::Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

PosList::PosList(MainWindow *mw_, std::shared_ptr<tempTeachData> td_) : td(std::move(td_)), mw(mw_) {
    table = mw->findChild<QTableWidget *>(QStringLiteral("tchFileTblWgt_View"));
    editBtn = mw->findChild<QAbstractButton *>(QStringLiteral("viewerEditBtn"));
    if (table) {
        connect(table, &QTableWidget::currentCellChanged, this,
                [this](int row, int column) { ViewerCellClicked(row, column); });
        connect(table, &QTableWidget::cellChanged, this, &PosList::ViewerCellSaved);
    }
    if (editBtn) connect(editBtn, &QAbstractButton::clicked, this, &PosList::ViewerEditBtnClicked);
    if (td) DispTchFileTblWgt_View();
}

void PosList::DispTchFileTblWgt_View() {
    if (!table || !td) return;
    // Filling raises cell changes that must not count as edits.
    const QSignalBlocker quiet(table);
    mw->changeJustOneTime = 0;
    if (mw->obj_target_item) mw->setTarget(static_cast<QWidget *>(nullptr));
    table->setSortingEnabled(false);
    table->clear();
    const QStringList headers = viewer::headers(*td);
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    const std::vector<viewer::Row> rows = viewer::rows(*td);
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        table->setRowHeight(r, 40);
        const viewer::Row &row = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
            const viewer::Cell &cell = row[static_cast<std::size_t>(c)];
            auto *item =
                viewer::isNumberColumn(c) ? new NumberItem(cell.text) : new QTableWidgetItem(cell.text);
            item->setTextAlignment(alignmentOf(cell.align));
            table->setItem(r, c, item);
        }
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // By pixel, whatever the platform's default: scrolled per item to the right
    // end, the table keeps its offset when a column to the left widens (an
    // edit's stamp), and the last column is cut with no way to scroll to it.
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // No sort column yet: the records stay in teach-table order until a header is pressed.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    if (editBtn) editBtn->setEnabled(false);
}

void PosList::ViewerCellClicked(int row, int column) {
    mw->Crow = row;
    mw->Ccolumn = column;
    if (editBtn) editBtn->setEnabled(row >= 0 && viewer::editorFor(column) != viewer::Editor::None);
}

void PosList::ViewerEditBtnClicked() {
    if (!table || !td) return;
    // Sorting moves the current cell without a change signal: take it afresh.
    ViewerCellClicked(table->currentRow(), table->currentColumn());
    QTableWidgetItem *cell = table->item(mw->Crow, mw->Ccolumn);
    const viewer::Editor kind = viewer::editorFor(mw->Ccolumn);
    if (!cell || kind == viewer::Editor::None) return;
    mw->changeJustOneTime = 1;
    mw->setTarget(cell);
    switch (kind) {
    case viewer::Editor::LineKeyboard:
        if (Keyboard_qline *kb = mw->keyboard_qline.get()) {
            kb->openWith(cell->text());
            runEditor(kb);
        }
        break;
    case viewer::Editor::Keypad:
        if (KeyPad *pad = mw->keypad.get()) {
            pad->openAt(QPoint(420, 193));
            runEditor(pad);
        }
        break;
    case viewer::Editor::Posture: {
        auto *chooser = new KeyPad_Posture(mw);
        ui::showInputWidget(chooser, QPoint(515, 314));
        runEditor(chooser);
        break;
    }
    case viewer::Editor::Multiturn: {
        auto *picker = new KeyPad_Multiturn(mw, mw);
        ui::showInputWidget(picker, QPoint(380, 214));
        runEditor(picker);
        break;
    }
    case viewer::Editor::None: break;
    }
    if (!editor) endEdit(); // no editor could be shown
}

void PosList::runEditor(QDialog *dialog) {
    editor = dialog;
    connect(dialog, &QDialog::finished, this, &PosList::endEdit, Qt::UniqueConnection);
}

void PosList::endEdit() {
    // A cancelled editor wrote nothing: the next cell change must not save.
    mw->changeJustOneTime = 0;
    if (mw->obj_target_item) mw->setTarget(static_cast<QWidget *>(nullptr));
    if (editor) disconnect(editor, &QDialog::finished, this, &PosList::endEdit);
    editor = nullptr;
}

void PosList::ViewerCellSaved(int, int column) {
    QTableWidgetItem *cell = mw->obj_target_item;
    if (!mw->changeJustOneTime || !table || !td || !cell || cell->tableWidget() != table ||
        table->column(cell) != column)
        return;
    mw->changeJustOneTime = 0;
    // The row as it stands now: an edit in the sort column may already have moved it.
    const int row = table->row(cell);
    const QTableWidgetItem *nameCell = table->item(row, viewer::kNameColumn);
    if (!nameCell) return;
    const QString text = cell->text();
    const QString name = nameCell->text();
    const viewer::SaveResult r = viewer::saveCell(*td, column, name, text);
    if (r.outcome != viewer::SaveResult::Saved) {
        const QString message = viewer::refusalText(r, text);
        if (!message.isEmpty()) {
            qCWarning(lcUi).noquote() << QStringLiteral("Viewer: %1 of %2 not saved").arg(text, name);
            const bool fault = r.outcome == viewer::SaveResult::SaveFailed;
            mw->msgbox.Popup_MsgBox(fault ? QStringLiteral("ERR!") : QStringLiteral("Message"), message);
        }
        return;
    }
    if (QTableWidgetItem *stamp = table->item(row, viewer::kDateTimeColumn)) stamp->setText(r.stamp);
    if (mw->teaching)
        mw->teaching->sendSaved(viewer::uploadName(*td));
    else if (mw->TeachData)
        mw->TeachData->Json_Update(viewer::uploadName(*td));
    qCInfo(lcUi).noquote() << QStringLiteral("%1 is saved at %2").arg(text, name);
}

void connectTeachViewer(MainWindow *mw) {
    auto current = std::make_shared<std::unique_ptr<PosList>>();
    mw->hooks.buildViewerList = [mw, current] {
        current->reset();
        *current = std::make_unique<PosList>(mw, std::atomic_load(&mw->td));
    };
}
