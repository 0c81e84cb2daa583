#include "ui/jog_page.h"

#include "device/device.h"
#include "model/history.h"
#include "platform/log.h"
#include "ui/cc_form.h"
#include "ui/fonts.h"
#include "ui/frame.h"
#include "ui/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>

#include <exception>

namespace {

// In the engine's axis order.
const char *const kJogButtons[JogEngine::kAxes] = {
    "tchXHighBtn",  "tchXLowBtn",  "tchYHighBtn",  "tchYLowBtn",  "tchZHighBtn",  "tchZLowBtn",
    "tchRzHighBtn", "tchRzLowBtn", "tchRyHighBtn", "tchRyLowBtn", "tchRxHighBtn", "tchRxLowBtn",
    "tchJ1HighBtn", "tchJ1LowBtn", "tchJ2HighBtn", "tchJ2LowBtn", "tchJ3HighBtn", "tchJ3LowBtn",
    "tchJ4HighBtn", "tchJ4LowBtn", "tchJ5HighBtn", "tchJ5LowBtn", "tchJ6HighBtn", "tchJ6LowBtn",
};

// Six Cartesian fields, then six joint fields, so adding 6 to an index moves from one set to the
// other. The order is also that of TargetInput::numbers and of the texts showTargetFields
// receives; rotations run Rz, Ry, Rx. Reordering the names would put values into the wrong axes.
const char *const kTargetFields[12] = {"Tch_Target_X",  "Tch_Target_Y",  "Tch_Target_Z",  "Tch_Target_Rz",
                                       "Tch_Target_Ry", "Tch_Target_Rx", "Tch_Target_J1", "Tch_Target_J2",
                                       "Tch_Target_J3", "Tch_Target_J4", "Tch_Target_J5", "Tch_Target_J6"};

// The crossover dialog has a box with the same object name as the page's, so this one is looked up
// under the dialog alone.
QAbstractButton *dialogUseCC(QWidget *form) {
    return form->findChild<QAbstractButton *>(QStringLiteral("Tch_UseCC"));
}

} // namespace

JogPage::JogPage(Frame &frame, JogEngine *engine, History *history, Hooks hooks)
    : frame_(frame), engine_(engine), history_(history), hooks_(std::move(hooks)) {
    alertPool_.setMaxThreadCount(1);
    confirmTimer_.setInterval(static_cast<int>(motion::HoldGuard::kConfirmPeriod.count()));
    if (!engine_) return;
    connectEngine();
    connect(&confirmTimer_, &QTimer::timeout, this, [this] { engine_->confirmHold(); });
}

JogPage::~JogPage() { alertPool_.waitForDone(); }

void JogPage::startConfirming() { confirmTimer_.start(); }

void JogPage::stopConfirming() { confirmTimer_.stop(); }

bool JogPage::eventFilter(QObject *watched, QEvent *event) {
    // A modal window keeps the held button's release from arriving: the motion stops before it shows.
    if (event->type() == QEvent::Show && engine_ && engine_->holdRunning() && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow() && w->isModal()) {
            stopConfirming();
            engine_->interruptHold();
        }
    }
    return QObject::eventFilter(watched, event);
}

void JogPage::connectHold(QAbstractButton *b, std::function<void()> pressed, std::function<void()> released) {
    connect(b, &QAbstractButton::pressed, this, [this, pressed] {
        startConfirming();
        pressed();
    });
    connect(b, &QAbstractButton::released, this, [this, released] {
        stopConfirming();
        released();
    });
}

template <class T> T *JogPage::widget(const char *name) const {
    QPointer<QObject> &slot = widgets_[name];
    if (!slot) slot = frame_.widget<T>(QLatin1String(name));
    return qobject_cast<T *>(slot.data());
}

void JogPage::connectEngine() {
    JogEngine *e = engine_;
    // Queued even from the GUI thread, so that texts keep their order.
    connect(
        e, &JogEngine::statusText, this, [this](const QString &text) { frame_.showStatus(text); },
        Qt::QueuedConnection);
    connect(e, &JogEngine::valueText, this, [this](const QString &text) {
        if (auto *label = widget<QLabel>("tchPchValue")) label->setText(text);
    });
    connect(e, &JogEngine::historyEvent, this, &JogPage::record);
    connect(e, &JogEngine::messageRequested, this, [this](const QString &title, const QString &text) {
        frame_.messages().Popup_MsgBox(title, text);
    });
    // The alert's pauses must hold neither the screen nor the worker that found the target unreachable.
    connect(
        e, &JogEngine::alert, this, [this] { alertPool_.start([] { device::Device_Toggle(); }); },
        Qt::DirectConnection);
    connect(e, &JogEngine::armedChanged, this, &JogPage::showArmed);
    connect(e, &JogEngine::rowSelected, this, &JogPage::selectRow, Qt::QueuedConnection);
    connect(e, &JogEngine::targetFieldsComputed, this, &JogPage::showTargetFields);
    connect(e, &JogEngine::targetRollback, this, [this] {
        if (hooks_.rollbackTeachTargetWidget) hooks_.rollbackTeachTargetWidget();
    });
    e->setQuestion([this](const QString &title, const QString &text) {
        return frame_.messages().Popup_MsgBox_Choice(title, text) == QMessageBox::Yes;
    });
}

void JogPage::set_jog_History(const QString &keyword1, const QString &keyword2, const QString &keyword3) {
    record(History::eventText(keyword1, keyword2, keyword3));
}

void JogPage::record(const QString &text) {
    if (history_) history_->record(text);
}

// --- Engine outputs -------------------------------------------------------------------

void JogPage::showArmed(int waitFlag, bool armed) {
    auto *b = widget<QAbstractButton>(jogcore::holdButton(waitFlag).name);
    if (!b) return;
    // setChecked and setText don't emit clicked, so the handler that JOG_init puts on this button
    // isn't run from here.
    b->setChecked(armed);
    const jogcore::HoldButton &h = jogcore::holdButton(waitFlag);
    b->setText(QLatin1String(armed ? h.armedText : h.idleText));
}

void JogPage::showTargetFields(bool joints, const QStringList &texts) {
    // With `joints` set, text 2 goes to index 2 + 6 = 8, which is Tch_Target_J3. A list shorter
    // than six leaves the remaining fields as they were.
    for (int i = 0; i < 6 && i < texts.size(); ++i)
        if (auto *f = widget<QLineEdit>(kTargetFields[i + (joints ? 6 : 0)])) f->setText(texts[i]);
}

void JogPage::selectRow(int row) {
    auto *table = widget<QTableWidget>("tchRecordTable");
    // The signal arrives queued, so the table may have lost rows since the engine sent it; a row
    // that is gone is ignored.
    if (!table || row < 0 || row >= table->rowCount()) return;
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->selectRow(row);
}

// --- Inputs ------------------------------------------------------------------------------

bool JogPage::useCC() const {
    auto *cc = widget<QAbstractButton>("Tch_UseCC");
    return cc && cc->isChecked();
}

bool JogPage::toolSelected() const {
    // A missing field counts as no tool. With a field present, the exact text "No Tool" is the one
    // that means none.
    auto *field = widget<QLineEdit>("Tch_Select_Tool");
    return field && field->text() != QLatin1String("No Tool");
}

JogEngine::TargetInput JogPage::targetInput() const {
    // Takes the fields as raw text, all twelve whatever the motion kind, and leaves parsing to the
    // engine. A missing number field leaves its entry as TargetInput set it up; a missing
    // multiturn field is replaced by "0x000000".
    JogEngine::TargetInput in;
    for (std::size_t i = 0; i < 12; ++i)
        if (auto *f = widget<QLineEdit>(kTargetFields[i])) in.numbers[i] = f->text();
    auto *posture = widget<QLineEdit>("Tch_Target_Posture_1");
    auto *mt = widget<QLineEdit>("Tch_Target_Mt_1");
    in.posture = posture ? posture->text() : QString();
    in.multiturn = mt ? mt->text() : QStringLiteral("0x000000");
    in.useCC = useCC();
    return in;
}

// --- Speed and pitch ------------------------------------------------------------------

void JogPage::applyValueLabelLook(bool pitch) {
    if (hooks_.valueLabelLook) hooks_.valueLabelLook(pitch);
}

void JogPage::showPitch(bool cartesian) {
    if (!engine_) return;
    // Read before the slider is touched: narrowing the range can clamp the slider and emit
    // valueChanged, which goes to the engine as a new setting. A slider at 57, for instance, jumps
    // to 3 under the range 1 to 3.
    const double pitch = engine_->pitch(cartesian);
    if (auto *slider = widget<QSlider>("tchPosSpd")) {
        // The range goes first so that the value is never clamped by the
        // other kind's range; the value change then sets the pitch.
        slider->setRange(1, cartesian ? 3 : 4);
        slider->setSingleStep(1);
        slider->setPageStep(1);
        slider->setValue(jogcore::sliderForPitch(cartesian, pitch));
    }
    // Written directly, because setValue emits nothing when the slider already stands at that
    // value, and the label would keep its old text.
    if (auto *label = widget<QLabel>("tchPchValue")) label->setText(jogcore::pitchText(pitch));
}

// Reads the two buttons rather than taking an argument, so JOG_init can also call it to bring the
// engine in line with the form's initial state. With neither button checked, nothing changes.
void JogPage::Teach_spdradiobutton_clicked() {
    if (!engine_) return;
    auto *pitchBtn = widget<QAbstractButton>("tchPchBtn");
    auto *speedBtn = widget<QAbstractButton>("tchSpdBtn");
    auto *tabs = widget<QTabWidget>("tabWidget_3");
    const bool jogTab = tabs && (tabs->currentIndex() == 0 || tabs->currentIndex() == 1);
    if (pitchBtn && pitchBtn->isChecked()) {
        // The engine's mode is switched before the slider is set up, because the slider's changes
        // reach the engine and must be taken as pitch steps, not percent.
        engine_->setPitchMode(true, jogTab);
        applyValueLabelLook(true);
        showPitch(engine_->motionKind() == JogEngine::MODE_CPMOVE);
    } else if (speedBtn && speedBtn->isChecked()) {
        engine_->setPitchMode(false, jogTab);
        applyValueLabelLook(false);
        // Fetched before the slider moves, for the same reason as the pitch in showPitch: the
        // slider's own signals could change it.
        const int percent = engine_->speedPercent();
        if (auto *slider = widget<QSlider>("tchPosSpd")) {
            slider->setRange(1, 100);
            slider->setSingleStep(1);
            slider->setPageStep(10);
            slider->setValue(percent);
        }
        if (auto *label = widget<QLabel>("tchPchValue")) label->setText(QString::number(percent));
    }
}

void JogPage::coordinateChanged(bool cartesian) {
    if (!engine_) return;
    engine_->setMotionKind(cartesian ? JogEngine::MODE_CPMOVE : JogEngine::MODE_JNTMOVE);
    // In speed mode the slider holds percent, which doesn't depend on the coordinate kind, so it
    // is left alone.
    if (engine_->pitchMode()) showPitch(cartesian);
}

// Two pairs of buttons show the same choice, and the pair just used is copied to the other.
// setChecked doesn't emit clicked, so the other pair's handler isn't started and the two can't
// call each other in turn. The engine is told once, after the copy.
void JogPage::followMoveKind(const char *lin, const char *ptp, const char *otherLin, const char *otherPtp) {
    if (!engine_) return;
    auto *l = widget<QAbstractButton>(lin);
    auto *p = widget<QAbstractButton>(ptp);
    if (l && l->isChecked()) {
        if (auto *b = widget<QAbstractButton>(otherLin)) b->setChecked(true);
        engine_->setMoveKind(JogEngine::MOVETO_LIN);
    } else if (p && p->isChecked()) {
        if (auto *b = widget<QAbstractButton>(otherPtp)) b->setChecked(true);
        engine_->setMoveKind(JogEngine::MOVETO_PTP);
    }
}

void JogPage::Teach_dialradiobutton_clicked() {
    followMoveKind("tchLnrBtn", "tchPTPBtn", "tchLnrBtn_2", "tchPTPBtn_2");
}

void JogPage::Teach_dialradiobutton_clicked_2() {
    followMoveKind("tchLnrBtn_2", "tchPTPBtn_2", "tchLnrBtn", "tchPTPBtn");
}

// --- Wiring ------------------------------------------------------------------------

void JogPage::hold(const char *name, const std::function<void()> &pressed,
                   const std::function<void()> &released) {
    auto *b = widget<QAbstractButton>(name);
    if (!b) {
        qCWarning(lcUi, "button %s missing from the form", name);
        return;
    }
    auto guarded = [name](std::function<void()> fn) {
        return [name, fn] {
            try {
                fn();
            } catch (const std::exception &e) {
                qCWarning(lcUi, "%s: %s", name, e.what());
            }
        };
    };
    connectHold(b, guarded(pressed), guarded(released));
}

void JogPage::JOG_init() {
    JogEngine *e = engine_;
    if (!e) return;
    qApp->installEventFilter(this);
    for (int i = 0; i < JogEngine::kAxes; ++i) {
        auto *b = widget<QAbstractButton>(kJogButtons[i]);
        if (!b) {
            qCWarning(lcUi, "jog button %s missing from the form", kJogButtons[i]);
            continue;
        }
        connectHold(
            b,
            [this, e, i] {
                e->setToolFrame(toolSelected());
                e->pressAxis(i);
            },
            [e] { e->Teach_jog_released(); });
    }
    if (auto *slider = widget<QSlider>("tchPosSpd")) {
        slider->setRange(1, 100);
        e->setSliderValue(slider->value());
        connect(slider, &QSlider::valueChanged, this, [e](int v) {
            try {
                e->Change_Jog_Speed(v);
            } catch (const std::exception &ex) {
                qCWarning(lcUi, "Change_Jog_Speed: %s", ex.what());
            }
        });
    }
    for (const char *name : {"tchPchBtn", "tchSpdBtn"})
        if (auto *b = widget<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, &JogPage::Teach_spdradiobutton_clicked);
    Teach_spdradiobutton_clicked();
    Teach_dialradiobutton_clicked();
    for (const char *name : {"tchLnrBtn", "tchPTPBtn"})
        if (auto *b = widget<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, &JogPage::Teach_dialradiobutton_clicked);
    for (const char *name : {"tchLnrBtn_2", "tchPTPBtn_2"})
        if (auto *b = widget<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, &JogPage::Teach_dialradiobutton_clicked_2);

    hold(
        "tchMoveToBtn", [this, e] { e->Teach_movetobutton_pressed(targetInput()); },
        [this, e] { e->Teach_movetobutton_released(targetInput()); });
    hold(
        "tchMoveBackToBtn", [this, e] { e->Teach_movebacktobutton_pressed(useCC()); },
        [this, e] { e->Teach_movebacktobutton_released(useCC()); });
    hold(
        "tchMoveToHome", [e] { e->Teach_MoveToHome_pressed(); }, [e] { e->Teach_MoveToHome_released(); });
    hold(
        "tchMoveToEncReset", [e] { e->Teach_MoveToEncReset_pressed(); },
        [e] { e->Teach_MoveToEncReset_released(); });
    hold(
        "tchMoveToHandAlign", [e] { e->Teach_MoveToHandAlign_pressed(); },
        [e] { e->Teach_MoveToHandAlign_released(); });
    // Arming Cycle or Step shows the target list.
    auto showList = [this, e](int k, bool wasArmed) {
        if (wasArmed || !e->isArmed(k)) return;
        if (auto *box = widget<QStackedWidget>("tchPosBox")) box->setCurrentIndex(3);
    };
    hold(
        "tchRunTarget_Cycle",
        [this, e, showList] {
            const bool wasArmed = e->isArmed(JogEngine::kCycle);
            e->Teach_run_target_Cycle_pressed(targetRows());
            showList(JogEngine::kCycle, wasArmed);
        },
        [this, e] {
            auto *table = widget<QTableWidget>("tchRecordTable");
            e->Teach_run_target_Cycle_released(table ? table->rowCount() : 0);
        });
    hold(
        "tchRunTarget_Step",
        [this, e, showList] {
            const bool wasArmed = e->isArmed(JogEngine::kStep);
            auto *table = widget<QTableWidget>("tchRecordTable");
            e->Teach_run_target_Step_pressed(targetRows(), table ? table->currentRow() : -1);
            showList(JogEngine::kStep, wasArmed);
        },
        [this, e] {
            auto *table = widget<QTableWidget>("tchRecordTable");
            e->Teach_run_target_Step_released(table ? table->rowCount() : 0);
        });
    // A touch toggles a checkable button; the hold buttons show armed as checked, whatever the touch did.
    for (const jogcore::HoldButton &h : jogcore::kHoldButtons)
        if (auto *b = widget<QAbstractButton>(h.name))
            connect(b, &QAbstractButton::clicked, this,
                    [b, e, k = h.waitFlag] { b->setChecked(e->isArmed(k)); });
    const std::pair<const char *, void (JogPage::*)()> edits[] = {
        {"tchRemoveTarget", &JogPage::Teach_remove_target},
        {"tchUpTarget", &JogPage::Teach_up_target},
        {"tchDownTarget", &JogPage::Teach_down_target},
    };
    for (const auto &ed : edits)
        if (auto *b = widget<QAbstractButton>(ed.first))
            connect(b, &QAbstractButton::pressed, this, ed.second);
    if (auto *b = widget<QAbstractButton>("tchRecordClrBtn"))
        connect(b, &QAbstractButton::clicked, this, &JogPage::Teach_target_list_clear);
    if (auto *table = widget<QTableWidget>("tchRecordTable")) table->setColumnCount(jogcore::RECORD_COLUMNS);
    if (auto *cc = widget<QAbstractButton>("Tch_UseCC"))
        connect(cc, &QAbstractButton::toggled, this, &JogPage::Teach_UseCC_changed);
}

// --- The target list -----------------------------------------------------------------------

bool JogPage::appendTargetRow(QTableWidget *table, const QStringList &cells) {
    // Returns false and adds nothing when the list already holds kMaxTargets rows. Surplus cells
    // are ignored, while missing ones leave the table without an item there, which targetRows
    // reads back as an empty text.
    if (!table || table->rowCount() >= jogcore::kMaxTargets) return false;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setRowHeight(row, 50);
    for (int c = 0; c < cells.size() && c < jogcore::RECORD_COLUMNS; ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        item->setTextAlignment(Qt::AlignCenter);
        // The table takes ownership of the item and deletes it with its row.
        table->setItem(row, c, item);
    }
    return true;
}

QVector<QStringList> JogPage::targetRows() const {
    // Copies the table as plain texts, each row with RECORD_COLUMNS cells, so the receiver holds
    // no pointers to items that later edits may delete.
    QVector<QStringList> rows;
    auto *table = widget<QTableWidget>("tchRecordTable");
    if (!table) return rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < jogcore::RECORD_COLUMNS; ++c) {
            const QTableWidgetItem *item = table->item(r, c);
            cells << (item ? item->text() : QString());
        }
        rows << cells;
    }
    return rows;
}

void JogPage::Teach_add_target_tchReplacePage() {
    auto *table = widget<QTableWidget>("tchRecordTable");
    if (!table) return;
    if (table->rowCount() >= jogcore::kMaxTargets) {
        frame_.messages().Popup_MsgBox(QStringLiteral("Message"), QStringLiteral("The target list is full."));
        return;
    }
    const bool joint = engine_ && engine_->motionKind() == JogEngine::MODE_JNTMOVE;
    jogcore::Vec6 values{};
    for (std::size_t i = 0; i < 6; ++i) {
        auto *f = widget<QLineEdit>(kTargetFields[i + (joint ? 6 : 0)]);
        const auto v = jogcore::parseNumber(f ? f->text() : QString());
        if (!v) {
            frame_.messages().Popup_MsgBox(QStringLiteral("Message"),
                                           QStringLiteral("Target Position Error"));
            return;
        }
        values[i] = *v;
    }
    auto *name = widget<QLineEdit>("tchFilePosName");
    auto *lin = widget<QAbstractButton>("tchLnrBtn_2");
    auto *posture = widget<QLineEdit>("Tch_Target_Posture_1");
    auto *mt = widget<QLineEdit>("Tch_Target_Mt_1");
    appendTargetRow(
        table, jogcore::makeRow(jogcore::addedRowName(name ? name->text() : QString(), table->rowCount() + 1),
                                joint, lin && lin->isChecked(), values, posture ? posture->text() : QString(),
                                mt ? mt->text() : QString()));
}

namespace {

// Swaps rows r and r + 1 cell by cell and keeps the current cell on the moved row.
void swapRows(QTableWidget *table, int r, int currentRowAfter) {
    const int c = table->currentColumn();
    for (int col = 0; col < jogcore::RECORD_COLUMNS; ++col) {
        // takeItem releases an item without deleting it, whereas setItem deletes the item it
        // replaces. Both cells therefore have to be emptied before either is filled.
        QTableWidgetItem *a = table->takeItem(r, col), *b = table->takeItem(r + 1, col);
        table->setItem(r, col, b);
        table->setItem(r + 1, col, a);
    }
    table->setCurrentCell(currentRowAfter, c);
}

} // namespace

void JogPage::Teach_up_target() {
    auto *table = widget<QTableWidget>("tchRecordTable");
    // Covers both the first row, which can't go higher, and -1 for no current row.
    if (!table || table->currentRow() <= 0) return;
    const int r = table->currentRow();
    // With row 3 current, rows 2 and 3 change places and row 2 becomes current, so repeated
    // presses keep moving the same target.
    swapRows(table, r - 1, r - 1);
}

void JogPage::Teach_down_target() {
    auto *table = widget<QTableWidget>("tchRecordTable");
    if (!table) return;
    const int r = table->currentRow();
    // The last row has nothing to swap with: in a list of five, row 4 gives 4 + 1 >= 5 and stops.
    if (r < 0 || r + 1 >= table->rowCount()) return;
    swapRows(table, r, r + 1);
}

void JogPage::Teach_remove_target() {
    auto *table = widget<QTableWidget>("tchRecordTable");
    if (!table || table->currentRow() < 0) return;
    QVector<QStringList> rows = targetRows();
    // The removal is done on a copy of the texts and the table is then rebuilt from it. The
    // current row has to be read before the table is emptied, as it is lost at that point. The
    // copy came from the list itself, so the limit in appendTargetRow doesn't cut it short.
    jogcore::removeRow(rows, table->currentRow());
    table->setRowCount(0);
    for (const QStringList &row : rows)
        appendTargetRow(table, row);
    // Row numbers the engine was given earlier may no longer match the table, so its path starts
    // over.
    if (engine_) engine_->resetPath();
}

void JogPage::Teach_target_list_clear() {
    if (auto *table = widget<QTableWidget>("tchRecordTable")) table->setRowCount(0);
    if (engine_) engine_->resetPath();
}

// --- Choosers ----------------------------------------------------------------------------

void JogPage::Sel_Posture_clicked(int mode) {
    if (mode < 0 || mode > 7) return;
    if (auto *field = widget<QLineEdit>("Tch_Target_Posture_1")) field->setText(QString::number(mode));
    set_jog_History(QStringLiteral("posture"), QStringLiteral("Changed to"), QString::number(mode));
}

void JogPage::Sel_Tool_clicked(int mode) {
    if (hooks_.openTool) hooks_.openTool(mode);
}

void JogPage::Teach_UseCC_changed() {
    // Runs after the box has changed, so useCC() already gives the new state.
    set_jog_History(QStringLiteral("crossover counter"),
                    useCC() ? QStringLiteral("is enabled") : QStringLiteral("is disabled"), QString());
}

// The page's `Tch_UseCC` is looked up through the widget cache, filled when
// the page was wired and so never the dialog's box of the same name.
void JogPage::Show_CC(QWidget *form) {
    if (!form) return;
    if (QAbstractButton *box = dialogUseCC(form)) {
        box->setStyleSheet(QStringLiteral("QCheckBox { font: bold 10pt " PENDANT_FONT "; }"
                                          "QCheckBox::indicator { width: 25px; height: 25px; }"
                                          "QCheckBox::indicator:unchecked { image: "
                                          "url(../image/Button_general/button_checkBox_off.png); }"
                                          "QCheckBox::indicator:checked { image: "
                                          "url(../image/Button_general/button_checkBox_on.png); }"));
        box->setChecked(useCC());
    }
    form->setGeometry(380, 214, 521, 373);
    auto *mt = widget<QLineEdit>("Tch_Target_Mt_1");
    ccform::preset(form, jogcore::ccDigitsFromText(mt ? mt->text() : QString()));
    form->show();
}

void JogPage::CC_Btn_clicked(QWidget *form, const QString &mode) { ccform::pick(form, mode); }

void JogPage::Apply_CC(QWidget *form) {
    if (!form) return;
    const std::optional<QString> text = jogcore::ccTextFromDigits(ccform::read(form));
    if (!text) {
        // A joint whose field digit was none of F, 0, 1 and that got no choice.
        frame_.messages().Popup_MsgBox(QStringLiteral("Message"), ccform::incompleteText());
        return;
    }
    const QAbstractButton *box = dialogUseCC(form);
    if (auto *page = widget<QAbstractButton>("Tch_UseCC"); page && box) page->setChecked(box->isChecked());
    if (auto *mt = widget<QLineEdit>("Tch_Target_Mt_1")) mt->setText(*text);
    form->close();
    set_jog_History(QStringLiteral("crossover counter"), QStringLiteral("Changed to"), *text);
}
