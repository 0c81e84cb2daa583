// Path check: the target list and its editing, Cycle and Step with the path
// worker, and the arrival check at their release.
#include "motion/jog.h"

#include "device/device.h"
#include "link/err.h"
#include "link/shared_client.h"
#include "motion/jog_reply.h"
#include "motion/jog_state.h"
#include "platform/clock.h"

#include <QAbstractButton>
#include <QDebug>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableWidget>

#include <chrono>

using jogreply::accepted;
using jogreply::refusedWith;

namespace {

const char *const kCartFields[6] = {"Tch_Target_X",  "Tch_Target_Y",  "Tch_Target_Z",
                                    "Tch_Target_Rz", "Tch_Target_Ry", "Tch_Target_Rx"};
const char *const kJointFields[6] = {"Tch_Target_J1", "Tch_Target_J2", "Tch_Target_J3",
                                     "Tch_Target_J4", "Tch_Target_J5", "Tch_Target_J6"};

constexpr int kCycle = 3, kStep = 4;

QString pathTitle(bool cycle) {
    return cycle ? QStringLiteral("Path Check (Cycle)") : QStringLiteral("Path Check (Step)");
}

} // namespace

// --- The list ---------------------------------------------------------------------------

bool jog::appendTargetRow(QTableWidget *table, const QStringList &cells) {
    if (!table || table->rowCount() >= jogcore::kMaxTargets) return false;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setRowHeight(row, 50);
    for (int c = 0; c < cells.size() && c < jogcore::RECORD_COLUMNS; ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, c, item);
    }
    return true;
}

QVector<QStringList> jog::targetRows() const {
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

void jog::Teach_add_target_tchReplacePage() {
    auto *table = widget<QTableWidget>("tchRecordTable");
    if (!table) return;
    if (table->rowCount() >= jogcore::kMaxTargets) {
        message(QStringLiteral("Message"), QStringLiteral("The target list is full."));
        return;
    }
    const bool joint = mode == MODE_JNTMOVE;
    jogcore::Vec6 values{};
    for (std::size_t i = 0; i < 6; ++i) {
        auto *f = widget<QLineEdit>(joint ? kJointFields[i] : kCartFields[i]);
        const auto v = jogcore::parseNumber(f ? f->text() : QString());
        if (!v) {
            message(QStringLiteral("Message"), QStringLiteral("Target Position Error"));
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

void jog::Teach_up_target() {
    auto *table = widget<QTableWidget>("tchRecordTable");
    if (!table || table->currentRow() <= 0) return;
    const int r = table->currentRow(), c = table->currentColumn();
    for (int col = 0; col < jogcore::RECORD_COLUMNS; ++col) {
        QTableWidgetItem *a = table->takeItem(r - 1, col), *b = table->takeItem(r, col);
        table->setItem(r - 1, col, b);
        table->setItem(r, col, a);
    }
    table->setCurrentCell(r - 1, c);
}

void jog::Teach_down_target() {
    auto *table = widget<QTableWidget>("tchRecordTable");
    if (!table) return;
    const int r = table->currentRow(), c = table->currentColumn();
    if (r < 0 || r + 1 >= table->rowCount()) return;
    for (int col = 0; col < jogcore::RECORD_COLUMNS; ++col) {
        QTableWidgetItem *a = table->takeItem(r, col), *b = table->takeItem(r + 1, col);
        table->setItem(r, col, b);
        table->setItem(r + 1, col, a);
    }
    table->setCurrentCell(r + 1, c);
}

void jog::Teach_remove_target() {
    auto *table = widget<QTableWidget>("tchRecordTable");
    if (!table || table->currentRow() < 0) return;
    QVector<QStringList> rows = targetRows();
    jogcore::removeRow(rows, table->currentRow());
    table->setRowCount(0);
    for (const QStringList &row : rows)
        appendTargetRow(table, row);
    path_index = last_path_index = 0;
    selectRow(0);
}

void jog::Teach_target_list_clear() {
    if (auto *table = widget<QTableWidget>("tchRecordTable")) table->setRowCount(0);
    path_index = last_path_index = 0;
    selectRow(0);
}

void jog::selectRow(int row) {
    QPointer<jog> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, row] {
            if (!self) return;
            auto *table = self->widget<QTableWidget>("tchRecordTable");
            if (!table || row < 0 || row >= table->rowCount()) return;
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            table->selectRow(row);
        },
        Qt::QueuedConnection);
}

// --- Cycle and Step -------------------------------------------------------------------------

void jog::pathPressed(bool cycle) {
    const int k = cycle ? kCycle : kStep;
    if (!armed(k)) {
        start_cnt = -1;
        thread_flag = -1;
        const QString question = cycle ? QStringLiteral("Are you sure to check Path 1 Cycle?")
                                       : QStringLiteral("Are you sure to check Path 1 Step?");
        if (!arm(k, pathTitle(cycle), question)) return;
        if (auto *box = widget<QStackedWidget>("tchPosBox")) box->setCurrentIndex(3);
        if (cycle) {
            selectRow(0);
            last_path_index = 0;
        }
        return;
    }
    history(cycle ? "cycle path check" : "step path check", "Button", "Pressed");
    wait_flag = 0;
    const QVector<QStringList> rows = targetRows();
    if (rows.isEmpty()) {
        message(pathTitle(cycle), QStringLiteral("No Target"));
        disarm(k);
        return;
    }
    auto *table = widget<QTableWidget>("tchRecordTable");
    std::lock_guard<std::mutex> lock(segmentMutex_);
    pathRows_ = rows;
    if (cycle) {
        path_index = last_path_index.load();
        step_flag = false;
        path_flag = true;
        thread_flag = 1;
    } else {
        const int current = table ? table->currentRow() : -1;
        path_index = current >= 0 ? current : last_path_index.load();
        path_flag = true;
        thread_flag = 2;
        step_flag = true;
    }
}

void jog::pathReleased(bool cycle) {
    const int k = cycle ? kCycle : kStep;
    if (!armed(k)) return;
    // The worker checks the flag under the motion lock before each target, so
    // nothing new starts once it is down. abortm goes out at once, whatever
    // the worker is doing; a target it had already decided on and sent after
    // that abortm is stopped by a second one, so an abortm is the last word.
    path_flag = false;
    step_flag = false;
    const unsigned sentBefore = pathSends_;
    if (auto rb = rblib3::rb()) {
        rb->abortm();
        {
            // Counted under the lock the worker waits with, so its wake-up cannot be missed.
            std::lock_guard<std::mutex> lock(segmentMutex_);
            ++pathStops_;
            if (pathSends_ != sentBefore) rb->abortm();
        }
        pathStopped_.notify_all();
    }
    history(cycle ? "cycle path check" : "step path check", "Button", "Released");
    holdReleased(k);
    if (!targetRows().isEmpty()) {
        thread_flag = cycle ? 1 : 2;
        jog_state::flag_stsmsg = false;
        if (ret_path_check != 0 && start_cnt > 0) check_arrived_path(cycle ? 1 : 2);
    }
    if (errcheck) {
        disarm(k);
        errcheck = false;
    }
}

void jog::Teach_run_target_Cycle_pressed() { pathPressed(true); }
void jog::Teach_run_target_Cycle_released() { pathReleased(true); }
void jog::Teach_run_target_Step_pressed() { pathPressed(false); }
void jog::Teach_run_target_Step_released() { pathReleased(false); }

// --- The path worker ------------------------------------------------------------------------

void jog::pathcheckPass() {
    const int flag = thread_flag;
    if (flag == 1)
        Teach_path_check_motion_cycle();
    else if (flag == 2)
        Teach_path_check_motion_step();
}

void jog::Teach_path_check_motion_cycle() { pathPass(false); }
void jog::Teach_path_check_motion_step() { pathPass(true); }

void jog::abortIfMoving(const std::shared_ptr<rblib3::Robot> &rb) {
    if (jogreply::queued(rb->syssts(5)) < 1) return;
    rb->acq_permission();
    rb->abortm();
    rb->rel_permission();
}

void jog::pathPass(bool step) {
    auto rb = rblib3::rb();
    if (!rb) return;
    const pyjson::Value sts = rb->syssts(5);
    if (!accepted(sts)) return;
    const long long queued = std::max(0LL, jogreply::queued(sts));
    if (queued < 1) ++start_cnt;
    int rows;
    {
        std::lock_guard<std::mutex> lock(segmentMutex_);
        rows = pathRows_.size();
    }
    int result = -1;
    switch (jogcore::pathAction(queued, path_flag, path_index, rows)) {
    case jogcore::PathAction::Wait: break;
    case jogcore::PathAction::AbortQueued:
        abortIfMoving(rb);
        {
            // A press meanwhile has set where to resume.
            std::lock_guard<std::mutex> lock(segmentMutex_);
            if (!path_flag) path_index = 0;
        }
        pause(0.05);
        break;
    case jogcore::PathAction::Send: {
        selectRow(path_index);
        if (step) {
            rb->abortm();
            while (!step_flag && !quit_)
                platform::sleep(0.1);
            step_flag = false;
        }
        const int row = path_index;
        bool sent = false;
        if (sendRow(row, step, &sent)) {
            if (sent) {
                last_path_index = row;
                path_index = row + 1;
            }
        } else {
            result = 0;
        }
        break;
    }
    case jogcore::PathAction::Finish:
        if (jogreply::queued(rb->syssts(5)) < 1) {
            path_flag = false;
            const int k = step ? kStep : kCycle;
            QPointer<jog> self(this);
            QMetaObject::invokeMethod(
                this,
                [self, k] {
                    if (auto *b = self ? self->holdButton(k) : nullptr)
                        b->setText(QLatin1String(jogcore::holdButton(k).armedText));
                },
                Qt::QueuedConnection);
            path_index = last_path_index = 0;
            selectRow(0);
            int running = step ? 2 : 1;
            thread_flag.compare_exchange_strong(running, -1);
            result = 1;
        }
        break;
    }
    ret_path_check = result;
}

bool jog::sendRow(int row, bool step, bool *sent) {
    *sent = false;
    auto rb = rblib3::rb();
    if (!rb) return true;
    std::optional<jogcore::TargetRow> t;
    {
        std::lock_guard<std::mutex> lock(segmentMutex_);
        if (row < 0 || row >= pathRows_.size()) return true;
        t = jogcore::parseRow(pathRows_[row]);
    }
    if (!t) {
        // Nothing moves; the operator sees which row to mend.
        showStatus(QStringLiteral("Target %1 cannot be read").arg(row + 1));
        errcheck = true;
        return false;
    }
    rb->acq_permission();
    pyjson::Value r;
    {
        std::unique_lock<std::mutex> lock(segmentMutex_);
        const unsigned stopsBefore = pathStops_;
        // Released (or stood down) since the pass began: nothing more goes out.
        if (!path_flag || thread_flag != (step ? 2 : 1)) {
            lock.unlock();
            rb->rel_permission();
            return true;
        }
        const auto &v = t->values;
        if (t->joint) {
            target_jnt_list[static_cast<std::size_t>(row)] = t;
            r = rb->jntmove(v[0], v[1], v[2], v[3], v[4], v[5], jnt_spd, 0.4, 0.4);
        } else {
            target_pos_list[static_cast<std::size_t>(row)] = t;
            if (t->linear)
                r = rb->cpmove(v[0], v[1], v[2], v[3], v[4], v[5], t->posture, -1, move_cp_spd, 0.4, 0.4);
            else
                r = rb->ptpmove_mt(v[0], v[1], v[2], v[3], v[4], v[5], t->posture, -1, t->multiturn,
                                   SOLVER_NO_CC, jnt_spd, 0.4, 0.4);
        }
        ++pathSends_;
        if (!accepted(r)) rb->abortm();
        // Released during the move: that release's abortm is waiting for the
        // link. It goes first, so that the robot stops one exchange sooner;
        // the wait is bounded in case the release could not send it.
        if (!path_flag)
            pathStopped_.wait_for(lock, std::chrono::milliseconds(50),
                                  [&] { return pathStops_ != stopsBefore || quit_; });
        rb->rel_permission();
    }
    jog_state::flag_stsmsg = true;
    if (accepted(r)) {
        *sent = true;
        if (!showAcceptedStatus(jogcore::Motion::Move, false) && !jog_state::ret_singular) {
            const QString why = r.size() >= 3
                                    ? QString::fromStdString(err::message(r[1].asInt(), r[2].asInt()))
                                    : QStringLiteral("Close to Singular Point");
            message(QStringLiteral("ERR!"), why);
        }
        return true;
    }
    if (refusedWith(r, 3, 12)) device::Device_Toggle();
    showStatus(QString::fromStdString(err::message(r)));
    errcheck = true;
    return false;
}

std::optional<jogcore::TargetRow> jog::storedTarget(int row) const {
    std::lock_guard<std::mutex> lock(segmentMutex_);
    if (row < 0 || row >= pathRows_.size() || row >= jogcore::kMaxTargets) return std::nullopt;
    const auto t = jogcore::parseRow(pathRows_[row]);
    if (!t) return std::nullopt;
    const auto &store = t->joint ? target_jnt_list : target_pos_list;
    return store[static_cast<std::size_t>(row)];
}

void jog::check_arrived_path(int mode_) {
    const bool cycle = mode_ == 1;
    int rows;
    {
        std::lock_guard<std::mutex> lock(segmentMutex_);
        rows = pathRows_.size();
    }
    get_position();
    const int row = jogcore::arrivalRow(cycle, path_index, rows);
    const auto goal = storedTarget(row);
    if (!goal) return; // never sent: nothing to have arrived at
    const bool match = goal->joint ? curjnt.accepted && jogcore::poseMatches(curjnt.joints, goal->values)
                                   : curpos.accepted && jogcore::poseMatches(curpos.pose, goal->values);
    if (!match) return;
    if (cycle || path_index == 0) disarm(cycle ? kCycle : kStep);
    message(pathTitle(cycle), QStringLiteral("Target Arrived"));
}
