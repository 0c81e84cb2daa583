#include "ui/teach_viewer.h"

#include "platform/log.h"
#include "teach/temp_teach_data.h"
#include "teach/viewer_edit.h"
#include "teach/working_copy.h"
#include "ui/frame.h"
#include "ui/msgbox.h"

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

PosList::PosList(Frame &frame, std::shared_ptr<tempTeachData> td_, ViewerEditors editors,
                 std::function<void(const QString &name)> upload)
    : td(std::move(td_)), frame_(frame), editors_(std::move(editors)), upload_(std::move(upload)) {
    table = frame_.widget<QTableWidget>(QStringLiteral("tchFileTblWgt_View"));
    editBtn = frame_.widget<QAbstractButton>(QStringLiteral("viewerEditBtn"));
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
    changeJustOneTime = false;
    clearTarget();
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
    Crow = row;
    Ccolumn = column;
    if (editBtn) editBtn->setEnabled(row >= 0 && viewer::editorFor(column) != viewer::Editor::None);
}

void PosList::ViewerEditBtnClicked() {
    if (!table || !td) return;
    // Sorting moves the current cell without a change signal: take it afresh.
    ViewerCellClicked(table->currentRow(), table->currentColumn());
    QTableWidgetItem *cell = table->item(Crow, Ccolumn);
    const viewer::Editor kind = viewer::editorFor(Ccolumn);
    if (!cell || kind == viewer::Editor::None) return;
    changeJustOneTime = true;
    editing_ = cell;
    frame_.setTarget(cell);
    QDialog *opened = nullptr;
    switch (kind) {
    case viewer::Editor::LineKeyboard:
        if (editors_.lineKeyboard) opened = editors_.lineKeyboard(cell->text());
        break;
    case viewer::Editor::Keypad:
        if (editors_.keypad) opened = editors_.keypad();
        break;
    case viewer::Editor::Posture:
        if (editors_.posture) opened = editors_.posture();
        break;
    case viewer::Editor::Multiturn:
        if (editors_.multiturn) opened = editors_.multiturn();
        break;
    case viewer::Editor::None: break;
    }
    if (opened) runEditor(opened);
    if (!editor) endEdit(); // no editor could be shown
}

void PosList::runEditor(QDialog *dialog) {
    editor = dialog;
    connect(dialog, &QDialog::finished, this, &PosList::endEdit, Qt::UniqueConnection);
}

void PosList::endEdit() {
    // A cancelled editor wrote nothing: the next cell change must not save.
    changeJustOneTime = false;
    clearTarget();
    if (editor) disconnect(editor, &QDialog::finished, this, &PosList::endEdit);
    editor = nullptr;
}

void PosList::ViewerCellSaved(int, int column) {
    QTableWidgetItem *cell = editing_;
    if (!changeJustOneTime || !table || !td || !cell || cell->tableWidget() != table ||
        table->column(cell) != column)
        return;
    changeJustOneTime = false;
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
            frame_.messages().Popup_MsgBox(fault ? QStringLiteral("ERR!") : QStringLiteral("Message"),
                                           message);
        }
        return;
    }
    if (QTableWidgetItem *stamp = table->item(row, viewer::kDateTimeColumn)) stamp->setText(r.stamp);
    if (upload_) upload_(viewer::uploadName(*td));
    qCInfo(lcUi).noquote() << QStringLiteral("%1 is saved at %2").arg(text, name);
}

void PosList::clearTarget() {
    if (!editing_) return;
    editing_ = nullptr;
    frame_.setTarget(static_cast<QWidget *>(nullptr));
}

TeachViewer::TeachViewer(Frame &frame, WorkingCopy &copy, ViewerEditors editors,
                         std::function<void(const QString &name)> upload)
    : frame_(frame), copy_(copy), editors_(std::move(editors)), upload_(std::move(upload)) {}

TeachViewer::~TeachViewer() = default;

void TeachViewer::rebuild() {
    current_.reset();
    current_ = std::make_unique<PosList>(frame_, copy_.get(), editors_, upload_);
}
