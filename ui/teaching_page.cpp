/*
 * Runs the teaching page: picking a teach file from one of two lists, loading it, opening a
 * record, replacing it with the current position and restoring older versions. Transfers go
 * through the session, which answers in callbacks; jobStarted and jobEnded bracket them, holding
 * the transfer buttons and showing the busy overlay. The loaded data sits in the shared working
 * copy, exchanged as a whole by adopt, while getfname names the file chosen last. Teaching_init
 * has to run first, as it finds the widgets and creates the timers and the message box. A failed
 * upload stays pending and is tried again by a timer.
 */
#include "ui/teaching_page.h"

#include "model/history.h"
#include "model/status_record.h"
#include "platform/log.h"
#include "teach/hrk_exception.h"
#include "teach/working_copy.h"
#include "ui/fonts.h"
#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/msgbox.h"
#include "ui/teach_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMovie>
#include <QSlider>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>

using teachpage::List;

namespace {

// Both lists are read by index together with TargetTexts: entry i shows pose[i] here and joints[i]
// below, so their order must match those arrays.
const char *const kCartFields[] = {"Tch_Target_X",  "Tch_Target_Y",  "Tch_Target_Z",
                                   "Tch_Target_Rz", "Tch_Target_Ry", "Tch_Target_Rx"};
const char *const kJointFields[] = {"Tch_Target_J1", "Tch_Target_J2", "Tch_Target_J3",
                                    "Tch_Target_J4", "Tch_Target_J5", "Tch_Target_J6"};

QString fieldSheet(const char *colour) {
    return QStringLiteral("color: %1; background: transparent; font: bold 14pt " PENDANT_FONT ";")
        .arg(QLatin1String(colour));
}

// A plain information box; it goes through MsgBox::run so tests can answer it.
void informationBox(QWidget *parent, const QString &title, const QString &text) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("&OK"), QMessageBox::YesRole);
    MsgBox::run(box);
}

} // namespace

TeachingPage::TeachingPage(Frame &frame, TeachView &view, WorkingCopy &copy, TeachSession &session,
                           Neighbours n, QObject *parent)
    : QObject(parent), frame_(frame), view_(view), copy_(copy), session_(session), n_(std::move(n)) {
    // Only Yes allows the overwrite; any other answer counts as no. The callback holds this page,
    // so the session must not ask once the page is gone.
    session_.setOverwriteQuestion([this](const QString &name) {
        return frame_.messages().Popup_MsgBox_Choice(QStringLiteral("Question"),
                                                     teachpage::overwriteQuestion(name)) == QMessageBox::Yes;
    });
}

TeachingPage::~TeachingPage() = default;

// Looks the widget up by name at each use. The result is tested before use throughout, so a form
// without the widget merely loses that function.
template <class T> T *TeachingPage::w(const char *name) const {
    return frame_.widget<T>(QLatin1String(name));
}

// A button the form does not have counts as not checked.
bool TeachingPage::checked(const char *name) const {
    auto *b = w<QAbstractButton>(name);
    return b && b->isChecked();
}

// setChecked emits no clicked signal, so the slots wired to clicked do not run. applyCoordinate
// relies on this to set both button pairs without calling itself again.
void TeachingPage::check(const char *name) const {
    if (auto *b = w<QAbstractButton>(name)) b->setChecked(true);
}

void TeachingPage::show(const char *stack, const char *page) const {
    ui::showPanel(frame_.form(), QLatin1String(stack), QLatin1String(page));
}

// The widget members are set first because the drawing calls and the connections below read them.
// Each may be null and is tested where it is used.
void TeachingPage::Teaching_init() {
    table = w<QTableWidget>("tchFileTblWgt");
    programs = w<QTreeWidget>("treeWidget");
    fixed = w<QTreeWidget>("treeWidget_2");
    order = w<QComboBox>("tchFileShowOpt");
    fileName = w<QLineEdit>("tchFileNameEdit");
    posName = w<QLineEdit>("tchFilePosName");
    jogTabs = w<QTabWidget>("tabWidget_3");

    DispTchFileTblWgt();
    DispTchFileTblWgt_whitescreen();

    auto onClick = [this](const char *name, void (TeachingPage::*slot)()) {
        if (auto *b = w<QAbstractButton>(name)) connect(b, &QAbstractButton::clicked, this, slot);
    };
    onClick("tchFileSelectBtn", &TeachingPage::Teach_file_select);
    onClick("tchNameEditBtn", &TeachingPage::Teach_FileNameClicked);
    onClick("tchNameEditBtn_2", &TeachingPage::Teach_FileNameClicked_2);
    onClick("tchNormalModeBtn", &TeachingPage::tchNormalMode);
    onClick("tchAdvanceModeBtn", &TeachingPage::tchAdvanceMode);
    onClick("tchPosSelectBtn", &TeachingPage::Teach_position_select);
    onClick("tchPosEditBtn", &TeachingPage::Teach_PositionNameDoubleClicked);
    onClick("tchPosReplaceBtn", &TeachingPage::Replace_select);
    // A kind of 0 makes Teach_coordinate_changed ignore the index and read these two buttons
    // instead. The tab connection below passes 1, so there the tab number itself is the choice.
    for (const char *name : {"tchReplaceCurrentCoord_1", "tchReplaceCurrentCoord_2"})
        if (auto *b = w<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, [this] { Teach_coordinate_changed(0, 0); });
    for (const char *name : {"tchReplaceCurrentCoord_3", "tchReplaceCurrentCoord_4"})
        if (auto *b = w<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, [this] { Teach_coordinate_changed_2(0, 0); });
    if (jogTabs)
        connect(jogTabs, &QTabWidget::currentChanged, this,
                [this](int tab) { Teach_coordinate_changed(tab, 1); });
    if (programs)
        connect(programs, &QTreeWidget::itemSelectionChanged, this, &TeachingPage::Teach_FileNameSel);
    if (fixed) connect(fixed, &QTreeWidget::itemSelectionChanged, this, &TeachingPage::Teach_FileNameSel_2);
    if (order)
        connect(order, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &TeachingPage::Teach_FileShowOpt_changed);
    if (table) {
        connect(table, &QTableWidget::cellClicked, this, &TeachingPage::Teach_PositionNameClicked);
        connect(table, &QTableWidget::cellDoubleClicked, this, [this] { Teach_PositionNameDoubleClicked(); });
    }
    // textEdited is emitted for typing and not for setText, so filling the fields from a record
    // does not mark its title as edited.
    for (const char *const *names : {kCartFields, kJointFields})
        for (int i = 0; i < 6; ++i)
            if (auto *field = w<QLineEdit>(names[i]))
                connect(field, &QLineEdit::textEdited, this, &TeachingPage::Teach_change_title);

    // The style sheet reaches the drop-down entries only through a plain delegate.
    if (order) order->setItemDelegate(new QStyledItemDelegate(order));
    for (QTreeWidget *tree : {programs, fixed}) {
        if (!tree) continue;
        tree->setColumnCount(2);
        tree->setHeaderLabels({QStringLiteral("No"), QStringLiteral("File_Name")});
        tree->setStyleSheet(QStringLiteral("QTreeWidget { font: 20px " PENDANT_FONT "; border-radius: 5px; }"
                                           "QHeaderView::section { font: bold 20px " PENDANT_FONT "; }"));
    }

    show("tchPosBox", "page");
    // Starts on joint coordinates and PTP. As no clicked signal is emitted, no coordinate change
    // runs yet.
    for (const char *name :
         {"tchReplaceCurrentCoord_2", "tchReplaceCurrentCoord_4", "tchPTPBtn", "tchPTPBtn_2"})
        check(name);
    // viewerEditBtn is switched on later by the viewer's table, when an editable cell becomes
    // current.
    for (const char *name : {"tchLnrBtn", "tchLnrBtn_2", "viewerEditBtn"})
        if (auto *b = w<QWidget>(name)) b->setEnabled(false);
    if (table) table->setDragEnabled(false);
    // The viewer can be opened only after loaded() has received a file that is ready.
    if (QAction *viewer = frame_.action(QStringLiteral("actionViewer"))) viewer->setEnabled(false);

    for (const char *const *names : {kCartFields, kJointFields})
        for (int i = 0; i < 6; ++i)
            if (auto *field = w<QWidget>(names[i])) frame_.routeTouches(field);
    for (const char *name : {"Tch_Target_Posture_1", "Tch_Target_Mt_1", "Tch_Select_Tool"})
        if (auto *field = w<QWidget>(name)) frame_.routeTouches(field);

    // Repeats until nothing is pending. A retry answers later, so the tick that starts the last
    // successful one may still see the file pending; the next tick then finds nothing to send and
    // stops the timer.
    retryTimer = new QTimer(this);
    retryTimer->setObjectName(QStringLiteral("tchRetryTimer"));
    connect(retryTimer, &QTimer::timeout, this, [this] {
        retryUnlessHeld();
        if (!session_.anyPending()) retryTimer->stop();
    });
    // Delays the overlay, so a transfer that ends within the 500 ms set in jobStarted never
    // flashes it.
    busyTimer = new QTimer(this);
    busyTimer->setSingleShot(true);
    connect(busyTimer, &QTimer::timeout, this, [this] {
        if (jobs_ > 0) frame_.showBusy(true);
    });
    // Files left pending by the last run are sent once the window is up.
    QTimer::singleShot(0, this, [this] {
        const QString notice = session_.takeNotice();
        if (!notice.isEmpty()) frame_.messages().Popup_MsgBox(QStringLiteral("Message"), notice);
        retryUnlessHeld();
        // Also starts the retry timer if files are still pending, for example because a hold
        // postponed the attempt just made.
        updatePendingMark();
    });

    // This one box is reused for the fixed list's load messages. It has no parent, so the
    // unique_ptr is its only owner.
    fileMsgBox = std::make_unique<QMessageBox>();
    fileMsgBox->setWindowFlags(fileMsgBox->windowFlags() | Qt::FramelessWindowHint);
    fileMsgBox->setStyleSheet(QStringLiteral(
        "QMessageBox { background-color: #CCE1F1; }"
        "QPushButton { background-color: #203864; color: #FFFFFF; font: bold 14pt " PENDANT_FONT "; }"));
    fileMsgBox->addButton(QStringLiteral("&OK"), QMessageBox::YesRole);
}

// --- File lists --------------------------------------------------------------------

// --- Transfers ---------------------------------------------------------------------

// Every control that starts a transfer of this page's.
static const char *const kTransferControls[] = {"tchFileSelectBtn", "tchNameEditBtn", "tchNameEditBtn_2",
                                                "tchPosReplaceBtn", "viewerVersionsBtn"};

// Counts overlapping transfers so that the controls are held once. With two jobs the count goes 0,
// 1, 2, 1, 0: the first start disables the controls, the second only counts, and the last end
// gives them back.
void TeachingPage::jobStarted(bool overlayAtOnce) {
    if (jobs_++ == 0) {
        heldControls_.clear();
        for (const char *name : kTransferControls)
            if (auto *c = w<QWidget>(name)) {
                // The state before the job is remembered, so a button that was already disabled
                // does not come back enabled.
                heldControls_.emplace_back(c, c->isEnabled());
                c->setEnabled(false);
            }
        if (overlayAtOnce)
            frame_.showBusy(true);
        else
            busyTimer->start(500);
    }
}

// Callbacks call this before they change the page. Giving back the remembered states afterwards
// would undo, for example, the disabling of tchNameEditBtn in listed().
void TeachingPage::jobEnded() {
    // A call without a running job is ignored, and while other jobs are running only the count
    // goes down.
    if (jobs_ == 0 || --jobs_ > 0) return;
    busyTimer->stop();
    frame_.showBusy(false);
    for (const auto &held : heldControls_)
        if (held.first) held.first->setEnabled(held.second);
    heldControls_.clear();
}

// Asks the controller for its file list. On an error the page keeps the list it shows and the
// reason is only logged.
void TeachingPage::Teach_file_select() {
    if (!session_.hasLink()) {
        qCWarning(lcUi) << "Teach_file_select: no teach file link";
        return;
    }
    jobStarted();
    session_.list([this](const QStringList &lines, const QString &error) {
        jobEnded();
        if (!error.isEmpty()) {
            qCWarning(lcUi).noquote() << "Teach_file_select:" << error;
            return;
        }
        listed(lines);
    });
}

// Uses the lines in advanced mode only; the normal mode just shows its page with the fixed list.
// The file name field goes back to its grey caption, but getfname and the working copy still
// belong to the file loaded before.
void TeachingPage::listed(const QStringList &lines) {
    count = 0;
    if (checked("tchAdvanceModeBtn")) {
        updateFile(lines);
        show("tchPosBox", "page");
    } else {
        show("tchPosBox", "tchPosPage");
    }
    if (fileName) {
        fileName->setText(QStringLiteral("Teach File Name*"));
        fileName->setStyleSheet(fieldSheet("#A6A6A6"));
    }
    Teach_disable_tchfile_pos();
    // Refilling the list leaves nothing selected, so loading stays off until Teach_FileNameSel
    // sees a selection.
    if (auto *b = w<QWidget>("tchNameEditBtn")) b->setEnabled(false);
}

void TeachingPage::updateFile(const QStringList &lines) {
    if (!programs) return;
    programs->clear();
    const QList<QStringList> rows = programListRows(lines, count);
    for (const QStringList &row : rows)
        programs->addTopLevelItem(new QTreeWidgetItem(row));
    // The items hold text, so column 0 sorts as text: "10" would come before "2" unless the
    // numbers are padded.
    programs->sortItems(0, Qt::AscendingOrder);
}

void TeachingPage::Teach_FileNameSel() {
    if (auto *b = w<QWidget>("tchNameEditBtn"))
        b->setEnabled(programs && !programs->selectedItems().isEmpty());
}

void TeachingPage::Teach_FileNameSel_2() {
    if (auto *b = w<QWidget>("tchNameEditBtn_2")) b->setEnabled(fixed && !fixed->selectedItems().isEmpty());
}

// Column 1 holds the file entry, column 0 only its number. The list it came from is passed along,
// because fileNameOf turns an entry into a file name differently for each list.
void TeachingPage::Teach_FileNameClicked() {
    if (programs && programs->currentItem()) loadFile(programs->currentItem()->text(1), List::Programs);
}

void TeachingPage::Teach_FileNameClicked_2() {
    if (fixed && fixed->currentItem()) loadFile(fixed->currentItem()->text(1), List::Fixed);
}

void TeachingPage::loadFile(const QString &entry, List list) {
    const QString name = teachpage::fileNameOf(entry, list);
    // The name changes at once, but the working copy is still the previous file's until the answer
    // arrives. The replace button is among the controls jobStarted holds for that time.
    getfname = name;
    if (fileName) fileName->setText(name);
    if (list == List::Programs) {
        Teach_enable_tchfile_file();
        show("tchPosBox", "waitPage");
    }
    // A change the controller has not received yet goes first (the session
    // sees to it): still not sent, the pendant's copy is what is shown.
    jobStarted(true);
    session_.load(name, list, [this, list](const TeachSession::Loaded &r) {
        jobEnded();
        loaded(r, list);
    });
}

// Three cases: without data the old copy stays and the error is shown; with data but another code
// than kReady the copy is taken over, yet its positions cannot be opened; with kReady the position
// button and the viewer are switched on.
void TeachingPage::loaded(const TeachSession::Loaded &loadedFile, List list) {
    // Done before the loaded data is adopted: a retry may itself adopt the controller's version of
    // this file, and the result of the load must have the last word.
    retriedAgain(loadedFile.retried);
    const teachpage::Loaded &r = loadedFile.result;
    updatePendingMark();
    if (!r.td) {
        if (auto *b = w<QWidget>("tchPosSelectBtn")) b->setEnabled(false);
        showLoadMessage(teachpage::loadErrorMessage(r.error, list), list);
        return;
    }
    adopt(r.td);
    if (r.code == teachpage::kReady) {
        view_.setPane(TeachView::Pane::Jog);
        if (n_.refreshLook) n_.refreshLook();
        if (auto *b = w<QWidget>("tchPosSelectBtn")) b->setEnabled(true);
        if (QAction *viewer = frame_.action(QStringLiteral("actionViewer"))) viewer->setEnabled(true);
        view_.setFileOpened(true);
    } else {
        if (auto *b = w<QWidget>("tchPosSelectBtn")) b->setEnabled(false);
        showLoadMessage(teachpage::codeMessage(r.code, list), list);
    }
}

void TeachingPage::showLoadMessage(const QString &text, List list) {
    if (list == List::Programs) {
        frame_.messages().Popup_MsgBox(QStringLiteral("Message"), text);
        return;
    }
    fileMsgBox->setIcon(QMessageBox::Critical);
    fileMsgBox->setWindowTitle(QStringLiteral("Message"));
    fileMsgBox->setText(text);
    MsgBox::run(*fileMsgBox);
}

// td must not be null, as it is written to when an older copy exists; each caller tests it first.
// The whole copy is exchanged, so code that took the old pointer keeps working on the old data
// until it asks copy_ again.
void TeachingPage::adopt(std::shared_ptr<tempTeachData> td) {
    // A new copy starts at zero; until the status reader's next round it
    // carries the last live position over, so a quick replace never stores zeros.
    if (const std::shared_ptr<tempTeachData> old = copy_.get())
        td->setCurPositionList(old->getCurPositionList_all());
    // The status reader writes into whichever copy is held now.
    copy_.set(std::move(td));
}

// --- Modes -------------------------------------------------------------------------

// The program list is the advanced mode's, the fixed list the normal mode's,
// in the buttons as on entering the page.
void TeachingPage::tchNormalMode() {
    view_.setAdvanced(false);
    show("tchPosBox", "tchPosPage");
}

void TeachingPage::tchAdvanceMode() {
    view_.setAdvanced(true);
    show("tchPosBox", "page");
}

// Follows the mode kept in view_, which the two mode buttons write, and not the buttons
// themselves.
void TeachingPage::DispTchFileTblWgt_whitescreen() {
    show("tchPosBox", view_.advanced() ? "page" : "tchPosPage");
}

// --- Position table ----------------------------------------------------------------

void TeachingPage::Teach_position_select() {
    // Set before the drawing, which reads it: from now on a redraw selects the previous row again,
    // while the first drawing in Teaching_init selects none.
    posclickChk = true;
    DispTchFileTblWgt();
    show("tchPosBox", "tchFilePage");
}

// Rebuilds the whole table from the working copy, then puts it in the chosen order. Without a copy
// the table is left as it is.
void TeachingPage::DispTchFileTblWgt() {
    const std::shared_ptr<tempTeachData> td = copy_.get();
    if (!table || !td) return;
    table->setFocus();
    // Has to be read before clear(), which deletes the items and with them the current one.
    const int remembered = table->currentItem() ? table->currentRow() : -1;
    // clear() removes the header items too, so the labels are set again each time.
    table->clear();
    const QStringList headers = teachpage::headers(*td);
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    const std::vector<teachpage::Row> rows = teachpage::rows(*td);
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        table->setRowHeight(r, 60);
        const teachpage::Row &row = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
            auto *item = new QTableWidgetItem(row[static_cast<std::size_t>(c)].text);
            if (row[static_cast<std::size_t>(c)].centred) item->setTextAlignment(Qt::AlignCenter);
            table->setItem(r, c, item);
        }
    }
    // The selection comes after the ordering because the remembered number is a place on the
    // screen, not a record number.
    _changeDisplayOrder();
    if (posclickChk && remembered >= 0 && remembered < table->rowCount()) table->selectRow(remembered);
}

// Moves the existing items instead of creating new ones: it collects the texts, gets from
// displayOrder the old row for each new place, takes all items out and sets them back.
void TeachingPage::_changeDisplayOrder() {
    if (!table || !order) return;
    // The table is ordered only by the chooser; the headers never re-sort it.
    std::vector<teachpage::Row> rows(static_cast<std::size_t>(table->rowCount()));
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c) {
            // A cell without an item adds an empty text, so the later columns keep their index.
            const QTableWidgetItem *item = table->item(r, c);
            rows[static_cast<std::size_t>(r)].push_back({item ? item->text() : QString(), false});
        }
    const std::vector<int> newOrder = teachpage::displayOrder(rows, order->currentIndex());
    // Everything is taken out before anything is put back, since setItem deletes an item it finds
    // in the cell. A taken item belongs to the caller, so newOrder must name each row exactly
    // once: an omitted row would be lost and a repeated one placed twice.
    std::vector<std::vector<QTableWidgetItem *>> taken(rows.size());
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            taken[static_cast<std::size_t>(r)].push_back(table->takeItem(r, c));
    for (int r = 0; r < static_cast<int>(newOrder.size()); ++r) {
        // With newOrder {2, 0, 1} the first row gets the items of old row 2, the second those of
        // old row 0 and the third those of old row 1.
        const auto &items = taken[static_cast<std::size_t>(newOrder[static_cast<std::size_t>(r)])];
        for (int c = 0; c < static_cast<int>(items.size()); ++c)
            table->setItem(r, c, items[static_cast<std::size_t>(c)]);
    }
}

void TeachingPage::Teach_FileShowOpt_changed() { _changeDisplayOrder(); }

// --- Records -----------------------------------------------------------------------

void TeachingPage::Teach_PositionNameClicked(int row, int /*column*/) {
    const std::shared_ptr<tempTeachData> td = copy_.get();
    const QTableWidgetItem *name = table ? table->item(row, teachpage::kNameColumn) : nullptr;
    const QTableWidgetItem *pos = table ? table->item(row, teachpage::kRowColumn) : nullptr;
    if (!td || !name || !pos) return;
    try {
        // The table may be shown in another order than the data, so the record index comes from
        // the row's own kRowColumn cell and not from the clicked row number.
        td->setCurIndex(pos->text().toInt());
    } catch (const std::exception &e) {
        qCWarning(lcUi).noquote() << "Teach_PositionNameClicked:" << e.what();
        return;
    }
    // A single click only selects: the title returns to its grey caption until the record is
    // opened, and the edit button is switched on for that.
    Teach_disable_tchfile_pos();
    selectedRecord_ = name->text();
    if (auto *b = w<QWidget>("tchPosEditBtn")) b->setEnabled(true);
}

// Opens the current row as a record: makes it the copy's current index, shows its name and tool,
// switches to the coordinate system it was stored in and fills the target fields. A failure on the
// way ends in the one message at the bottom.
void TeachingPage::Teach_PositionNameDoubleClicked() {
    try {
        view_.setRecordOpened(true);
        const std::shared_ptr<tempTeachData> td = copy_.get();
        const int row = table ? table->currentRow() : -1;
        const QTableWidgetItem *name = row >= 0 ? table->item(row, teachpage::kNameColumn) : nullptr;
        const QTableWidgetItem *type = row >= 0 ? table->item(row, teachpage::kTypeColumn) : nullptr;
        const QTableWidgetItem *pos = row >= 0 ? table->item(row, teachpage::kRowColumn) : nullptr;
        // A missing selection takes the same way out as a failed read, so the operator gets the
        // same message for both.
        if (!td || !name || !type || !pos) throw HRK_Error("no record is selected");
        const int record = pos->text().toInt();
        td->setCurIndex(record);

        Teach_enable_tchfile_pos();
        setPositionTitle(name->text());

        const int toolNo = static_cast<int>(td->get_dataFrame()->intValue(record, "ToolNo"));
        if (n_.showTool) n_.showTool(toolNo);
        if (auto *tool = w<QLineEdit>("Tch_Select_Tool")) tool->setText(teachpage::toolText(toolNo));

        if (type->text() == QLatin1String("Position")) {
            // Only the other of the two coordinate tabs is switched; tabs 2 and 3 stay as they
            // are. The switch emits currentChanged, so the coordinate slot already runs once with
            // the tab number.
            if (jogTabs && jogTabs->currentIndex() == 1) jogTabs->setCurrentIndex(0);
            // Both pairs have to be checked before the call below, which reads the first pair
            // because its kind is 0. Checking emits no clicked signal, so the system would not be
            // applied without that call.
            check("tchReplaceCurrentCoord_1");
            check("tchReplaceCurrentCoord_3");
            Teach_coordinate_changed(0, 0);
            show("tchTargetPosBox", "tchTargetXYPage");
            show("tchCurPosBox", "tchCurXYPage");
        } else if (type->text() == QLatin1String("Joint")) {
            if (jogTabs && jogTabs->currentIndex() == 0) jogTabs->setCurrentIndex(1);
            check("tchReplaceCurrentCoord_2");
            check("tchReplaceCurrentCoord_4");
            // The index 0 does not mean Cartesian here: with kind 0 it is ignored, and the checked
            // tchReplaceCurrentCoord_2 gives option 1, joints.
            Teach_coordinate_changed(0, 0);
            show("tchTargetPosBox", "tchTargetJntPage");
            show("tchCurPosBox", "tchCurJntPage");
        }
        show("tchPosBox", "tchReplacePage");
        show("tchRightBox", "tchRbMotionPage");
        // Reads the record through the current index set above, so it must come after setCurIndex.
        Teach_Set_TargetPosition();
    } catch (const std::exception &e) {
        platform::printError("Teach_PositionNameDoubleClicked", e);
        informationBox(frame_.form(), QStringLiteral("ERR!"), QStringLiteral("Select Your Position"));
    }
}

// --- Target fields -----------------------------------------------------------------

void TeachingPage::showTargetTexts(const teachpage::TargetTexts &t, bool cartesian, bool joints) {
    for (std::size_t i = 0; i < 6; ++i) {
        if (cartesian)
            if (auto *f = w<QLineEdit>(kCartFields[i])) f->setText(t.pose[i]);
        if (joints)
            if (auto *f = w<QLineEdit>(kJointFields[i])) f->setText(t.joints[i]);
    }
    // Posture and multi belong to the Cartesian pose, so they change only together with it.
    if (cartesian) {
        if (auto *f = w<QLineEdit>("Tch_Target_Posture_1")) f->setText(t.posture);
        if (auto *f = w<QLineEdit>("Tch_Target_Mt_1")) f->setText(t.multi);
    }
}

// Fills both systems from the stored row at the current index, unlike fillFromSnapshot, which
// fills one system from the copy's current position and joint lists.
void TeachingPage::Teach_Set_TargetPosition() {
    const std::shared_ptr<tempTeachData> td = copy_.get();
    if (!td) return;
    try {
        showTargetTexts(teachpage::targetTextsOfRow(*td, td->getCurIndex()), true, true);
    } catch (const std::exception &e) {
        qCWarning(lcUi).noquote() << "Teach_Set_TargetPosition:" << e.what();
    }
}

void TeachingPage::updateTeachTargetWidget() { fillFromSnapshot(true); }

void TeachingPage::rollbackTeachTargetWidget() { fillFromSnapshot(false); }

// With true it fills the fields of the checked system, with false those of the other. If Cartesian
// is checked, true writes the pose and false the joints; if joints are checked, it is the reverse.
// With no button checked nothing is written.
void TeachingPage::fillFromSnapshot(bool selectedSystem) {
    const std::shared_ptr<tempTeachData> td = copy_.get();
    if (!td) return;
    const teachpage::TargetTexts t =
        teachpage::targetTexts(td->getCurTD_PositionList(), td->getCurTD_JointList());
    const bool cartesian = checked("tchReplaceCurrentCoord_1") || checked("tchReplaceCurrentCoord_3");
    const bool joints = checked("tchReplaceCurrentCoord_2") || checked("tchReplaceCurrentCoord_4");
    // applyCoordinate sets both pairs alike, so normally just one of the two flags is true. If
    // both were, this branch would win and the Cartesian fields be filled.
    if (selectedSystem ? cartesian : joints)
        showTargetTexts(t, true, false);
    else if (selectedSystem ? joints : cartesian)
        showTargetTexts(t, false, true);
}

void TeachingPage::setPositionTitle(const QString &text) {
    if (posName) posName->setText(text);
    for (const char *name : {"label_27", "label_29"})
        if (auto *l = w<QLabel>(name)) l->setText(text);
}

// Marks the title as soon as a target field is typed into. Replace_select takes the mark away
// again once the record is stored.
void TeachingPage::Teach_change_title() {
    if (posName) setPositionTitle(teachpage::markEdited(posName->text()));
}

void TeachingPage::Teach_enable_tchfile_file() {
    if (fileName) fileName->setStyleSheet(fieldSheet("#000000"));
}

void TeachingPage::Teach_enable_tchfile_pos() {
    if (!posName) return;
    posName->setEnabled(true);
    posName->setStyleSheet(fieldSheet("#000000"));
}

// Shows the grey caption in place of a name. The text is overwritten, so the record's name has to
// be set again through setPositionTitle.
void TeachingPage::Teach_disable_tchfile_pos() {
    if (!posName) return;
    posName->setEnabled(false);
    posName->setText(QStringLiteral("Position Data Name*"));
    posName->setStyleSheet(fieldSheet("#A6A6A6"));
}

// --- Coordinate systems ------------------------------------------------------------

void TeachingPage::Teach_coordinate_changed(int index, int kind) {
    if (n_.activateAsync) n_.activateAsync();
    int option = index;
    // For kind 0 the buttons decide: the first gives 0, the second 1, neither gives -1, which
    // applyCoordinate merely logs.
    if (kind == 0)
        option = checked("tchReplaceCurrentCoord_1") ? 0 : checked("tchReplaceCurrentCoord_2") ? 1 : -1;
    applyCoordinate(option, true);
}

void TeachingPage::Teach_coordinate_changed_2(int /*index*/, int /*kind*/) {
    // Reads the second pair only; the parameters are there for the same call shape as the first
    // slot. Passing false leaves the pitch button and the speed as they are.
    const int option = checked("tchReplaceCurrentCoord_3") ? 0 : checked("tchReplaceCurrentCoord_4") ? 1 : -1;
    applyCoordinate(option, false);
}

// `first`: the pair beside the record (with the pitch button and the speed
// re-applied); otherwise the pair of the path check, which leaves them alone.
void TeachingPage::applyCoordinate(int option, bool first) {
    auto *pitchBtn = w<QAbstractButton>("tchPchBtn");
    // For the tabs without a coordinate choice: speed mode is selected, the pitch button switched
    // off and the speed applied again.
    auto speedOnly = [&] {
        check("tchSpdBtn");
        if (pitchBtn) pitchBtn->setEnabled(false);
        if (n_.speedChosen) n_.speedChosen();
    };
    if (option == 0 || option == 1) {
        const bool cartesian = option == 0;
        // Coordinate moves may use pitch mode, so the button is enabled and the mode used last is
        // brought back if it was pitch.
        if (first && pitchBtn) {
            pitchBtn->setEnabled(true);
            if (n_.lastPitchMode && n_.lastPitchMode()) {
                pitchBtn->setChecked(true);
                if (n_.speedChosen) n_.speedChosen();
            }
        }
        if (n_.coordinateLook) n_.coordinateLook(cartesian, first);
        show("tchCurPosBox", cartesian ? "tchCurXYPage" : "tchCurJntPage");
        show("tchTargetPosBox", cartesian ? "tchTargetXYPage" : "tchTargetJntPage");
        // Both pairs are set to the same choice, whichever was pressed. fillFromSnapshot reads the
        // two pairs together and depends on their agreeing.
        check(cartesian ? "tchReplaceCurrentCoord_1" : "tchReplaceCurrentCoord_2");
        check(cartesian ? "tchReplaceCurrentCoord_3" : "tchReplaceCurrentCoord_4");
        if (n_.coordinateChanged) n_.coordinateChanged(cartesian);
    } else if (first && (option == 2 || option == 3)) {
        speedOnly();
    } else {
        qCInfo(lcUi) << "Not Defined Option";
    }
    // A press on the first pair gives option 0 or 1 even while tab 2 or 3 is in front. The branch
    // above has then enabled the pitch button, and this switches it off again.
    if (first && jogTabs && (jogTabs->currentIndex() == 2 || jogTabs->currentIndex() == 3)) speedOnly();
    if (n_.dialChosen) n_.dialChosen();
}

// --- Replace -----------------------------------------------------------------------

void TeachingPage::Replace_select() {
    if (frame_.messages().Popup_MsgBox_Choice(QStringLiteral("Question"),
                                              QStringLiteral("Are you sure to save Current Position?")) !=
        QMessageBox::Yes)
        return;
    // Read after the question and not before it, because the working copy may have been exchanged
    // while the box was open.
    const std::shared_ptr<tempTeachData> td = copy_.get();
    const QTableWidgetItem *pos =
        table && table->currentItem() ? table->item(table->currentRow(), teachpage::kRowColumn) : nullptr;
    if (!td || !pos) {
        informationBox(frame_.form(), QStringLiteral("ERR!"), QStringLiteral("Select Your Data"));
        return;
    }
    auto *tool = w<QLineEdit>("Tch_Select_Tool");
    const QString strToolNo = tool ? tool->text() : QString();
    // The tool number comes from the text in the tool field, not from the record, so the record is
    // stored with the tool shown there.
    const int toolNo = teachpage::toolNumberOf(strToolNo);
    qCInfo(lcUi).noquote() << QStringLiteral("strToolNo=%1,toolNo=%2").arg(strToolNo).arg(toolNo);
    try {
        // The record is stored on the pendant before anything is sent. If this throws, the method
        // ends without an upload and the title keeps its edited mark.
        teachpage::replaceRecord(*td, pos->text().toInt(), toolNo);
    } catch (const std::exception &e) {
        // Nothing is uploaded: the controller keeps the file the pendant last saved.
        qCWarning(lcUi).noquote() << "Teach Replace failed:" << e.what();
        frame_.messages().Popup_MsgBox(QStringLiteral("ERR!"), teachpage::saveFailedMessage(e.what()));
        return;
    }
    updateTeachTargetWidget();
    Teach_Set_TargetPosition();
    if (posName) setPositionTitle(teachpage::unmarkEdited(posName->text()));
    sendSaved(getfname);
    qCInfo(lcUi).noquote()
        << QStringLiteral("Teach Replace: %1").arg(QString::fromStdString(td->getCurTD_PositionName()));
}

// --- Uploads that are never lost ---------------------------------------------------

void TeachingPage::sendSaved(const QString &name) {
    // No file chosen yet: the template is no file of the controller's.
    if (name.isEmpty()) return;
    // A failed upload is shown to the operator and the retry timer started; the change itself is
    // already saved in the pendant's file.
    jobStarted();
    session_.send(name, [this](const TeachSession::Sent &r) {
        jobEnded();
        retriedAgain(r.retried);
        updatePendingMark();
        if (r.error.isEmpty()) return;
        qCWarning(lcUi).noquote() << "Json_Update" << r.name << "failed:" << r.error;
        frame_.messages().Popup_MsgBox(QStringLiteral("ERR!"),
                                       teachpage::uploadFailedMessage(r.name, r.error));
        if (retryTimer) retryTimer->start(retryIntervalMs);
    });
}

void TeachingPage::withVersions(
    std::function<void(const QString &file, const std::vector<TeachVersions::Version> &)> show) {
    // Copied because getfname may name another file by the time the answer arrives, and the
    // versions must be shown under the file they were read for.
    const QString file = getfname;
    if (!session_.hasLink() || file.isEmpty()) {
        frame_.messages().Popup_MsgBox(QStringLiteral("Message"), QStringLiteral("No teach file is loaded."));
        return;
    }
    jobStarted();
    session_.versions(file, [this, file, show](const std::vector<TeachVersions::Version> &versions) {
        // The job has to end before show runs: show may open a modal box and return only when that
        // is closed, and until then the overlay would cover it and the controls stay held.
        jobEnded();
        show(file, versions);
    });
}

// While a hold is running no retry starts; the wish is noted in retryHeldBack_ and holdEnded makes
// up for it.
void TeachingPage::retryUnlessHeld() {
    if (n_.holdRunning && n_.holdRunning()) {
        retryHeldBack_ = true;
        return;
    }
    retryPending();
}

// Does nothing unless a retry was postponed. The flag is cleared before the new attempt, which
// sets it again if a hold is still running.
void TeachingPage::holdEnded() {
    if (!retryHeldBack_) return;
    retryHeldBack_ = false;
    retryUnlessHeld();
}

// The timer may tick while an earlier retry is still waiting for its answer; the retrying flag
// keeps a second one from starting beside it.
void TeachingPage::retryPending() {
    if (!session_.anyPending() || retrying) return;
    retrying = true;
    jobStarted();
    session_.retry([this](const TeachSession::Retries &results) {
        retrying = false;
        jobEnded();
        retriedAgain(results);
    });
}

void TeachingPage::retriedAgain(const TeachSession::Retries &results) {
    QStringList sent;
    for (const TeachSession::Retry &r : results) {
        // A failed file stays out of the message and is only logged, as the timer tries it again.
        // Any other outcome counts as settled.
        if (r.outcome == TeachUploads::Outcome::Failed) {
            qCInfo(lcUi).noquote() << "pending upload of" << r.name << "failed again:" << r.error;
            continue;
        }
        sent << r.name;
        // The working copy follows the file the operator chose to keep.
        if (r.outcome == TeachUploads::Outcome::ControllerKept && r.name == getfname && r.kept) {
            // Applies just to the file named by getfname: adopting another file's data would put
            // it under the wrong name. The table is drawn again because its rows still come from
            // the old copy.
            adopt(r.kept);
            DispTchFileTblWgt();
        }
    }
    if (!sent.isEmpty()) {
        qCInfo(lcUi).noquote() << teachpage::sentAgainMessage(sent);
        frame_.showStatus(teachpage::sentAgainMessage(sent));
    }
    // Runs even for an empty result list, so the mark follows the session's present state after
    // each transfer.
    updatePendingMark();
}

// Returns true once the restore has been started, which closes the version list; the outcome is
// reported later by the callback. False, for a missing file or link or a declined question, leaves
// the list open.
bool TeachingPage::restoreVersion(const TeachVersions::Version &v) {
    const QString name = getfname;
    const QString time = QString::fromStdString(v.info.time);
    if (!session_.hasLink() || name.isEmpty()) return false;
    if (frame_.messages().Popup_MsgBox_Choice(QStringLiteral("Question"),
                                              teachpage::restoreQuestion(name, time)) != QMessageBox::Yes)
        return false;
    jobStarted();
    session_.restore(name, v, [this, time](const TeachSession::Restored &r) {
        jobEnded();
        retriedAgain(r.retried);
        // Two failures are told apart. Here nothing was restored and the page stays as it is. An
        // error further down means the version was restored but not uploaded, so the page shows it
        // and the retry timer is started.
        if (!r.restored) {
            frame_.messages().Popup_MsgBox(QStringLiteral("ERR!"),
                                           teachpage::restoreFailedMessage(r.name, r.error));
            return;
        }
        // Comes before the redraws, since the table is built from the copy held at that moment.
        // Data for a file other than the current one is not taken over.
        if (r.td && r.name == getfname) adopt(r.td);
        DispTchFileTblWgt();
        if (n_.buildViewerList) n_.buildViewerList();
        const QString log = QStringLiteral("Teach Restore: %1 %2").arg(r.name, time);
        qCInfo(lcUi).noquote() << log;
        if (n_.history) n_.history->record(log);
        updatePendingMark();
        if (!r.error.isEmpty()) {
            frame_.messages().Popup_MsgBox(QStringLiteral("ERR!"),
                                           teachpage::uploadFailedMessage(r.name, r.error));
            if (retryTimer) retryTimer->start(retryIntervalMs);
        }
    });
    return true;
}

// Shows or hides the mark for the current file and keeps the retry timer going for any pending
// file, so it is called after each step that may change what is pending.
void TeachingPage::updatePendingMark() {
    const bool pending = !getfname.isEmpty() && session_.isPending(getfname);
    // The label is created when first needed and then only shown or hidden. As a child of the file
    // name field it moves with the field and is deleted with it.
    if (pending && !pendingMark && fileName) {
        pendingMark = new QLabel(QStringLiteral("NOT SENT"), fileName);
        pendingMark->setObjectName(QStringLiteral("tchFilePendingMark"));
        pendingMark->setAlignment(Qt::AlignCenter);
        pendingMark->setStyleSheet(QStringLiteral(
            "QLabel { background-color: #C00000; color: #FFFFFF; font: bold 10pt " PENDANT_FONT "; }"));
        pendingMark->setToolTip(
            QStringLiteral("The controller has not received this file's last change yet"));
    }
    if (pendingMark) {
        // Sits 4 pixels from the right edge, centred in height. In a field 300 wide and 40 high it
        // is 32 high at x 206, y 4; in one 24 high the minimum applies, giving 20 at y 2.
        const QSize size(90, qMax(20, fileName->height() - 8));
        pendingMark->setGeometry(fileName->width() - size.width() - 4,
                                 (fileName->height() - size.height()) / 2, size.width(), size.height());
        pendingMark->setVisible(pending);
    }
    // A running timer is left alone: start() would begin the interval anew, and frequent calls
    // could put off the next retry again and again.
    if (retryTimer && session_.anyPending() && !retryTimer->isActive()) retryTimer->start(retryIntervalMs);
}
