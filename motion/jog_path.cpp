// Path check: Cycle and Step with the path worker, and the arrival check at
// their release.
#include "motion/jog.h"

#include "link/err.h"
#include "link/rblib3.h"
#include "motion/jog_reply.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <chrono>

using jogreply::accepted;
using jogreply::refusedWith;

namespace {

QString pathTitle(bool cycle) {
    return cycle ? QStringLiteral("Path Check (Cycle)") : QStringLiteral("Path Check (Step)");
}

} // namespace

void JogEngine::resetPath() {
    // Both indexes go back together: a Cycle press resumes from last_path_index, so clearing
    // path_index alone would not restart the list.
    path_index = last_path_index = 0;
    selectRow(0);
}

// --- Cycle and Step -------------------------------------------------------------------------

void JogEngine::pathPressed(bool cycle, const QVector<QStringList> &rows, int currentRow) {
    const int k = cycle ? kCycle : kStep;
    // The first press only asks and arms the button; nothing moves until it is pressed again.
    if (!armed(k)) {
        // pathPass adds one for each pass that finds the queue empty, and the release looks for an
        // arrival only above 0. From -1 that takes two such passes: -1, 0, 1.
        start_cnt = -1;
        thread_flag = -1;
        const QString question = cycle ? QStringLiteral("Are you sure to check Path 1 Cycle?")
                                       : QStringLiteral("Are you sure to check Path 1 Step?");
        if (!arm(k, pathTitle(cycle), question)) return;
        // A newly armed Cycle starts at the top of the list, while Step leaves the selected row
        // alone.
        if (cycle) {
            selectRow(0);
            last_path_index = 0;
        }
        return;
    }
    history(cycle ? "cycle path check" : "step path check", "Button", "Pressed");
    wait_flag = 0;
    if (rows.isEmpty()) {
        message(pathTitle(cycle), QStringLiteral("No Target"));
        disarm(k);
        return;
    }
    // Rows, start index and flags change under one lock, so sendRow, which checks the flags under
    // it, cannot see half of a new press.
    std::lock_guard<std::mutex> lock(segmentMutex_);
    pathRows_ = rows;
    // The guard keeps only the pointer to this word, so it has to be a literal or something else
    // that outlives the hold.
    beginHold(Hold::Path, cycle ? "cycle path check" : "step path check");
    if (cycle) {
        // Resumes with the last row sent, not the one after it, since the release may have cut
        // that move short. Let go on the way to row 2 (path_index 3), the next press sends row 2
        // again.
        path_index = last_path_index.load();
        step_flag = false;
        path_flag = true;
        thread_flag = 1;
    } else {
        // A negative currentRow means that no row is selected; Step then repeats the last row
        // sent.
        path_index = currentRow >= 0 ? currentRow : last_path_index.load();
        path_flag = true;
        thread_flag = 2;
        // Raised last: a worker waiting in pathPass polls this flag without the lock and goes on
        // as soon as it is up, so the index and the other flags must be in place by then.
        step_flag = true;
    }
}

void JogEngine::pathReleased(bool cycle, int rowCount) {
    // False when the guard has stopped this hold already: no second stop,
    // no arrival to tell.
    const bool stop = endHold();
    const int k = cycle ? kCycle : kStep;
    if (!armed(k)) return;
    if (stop) {
        // The stop goes out before the history line, so that bookkeeping does not delay it.
        pathStop();
        history(cycle ? "cycle path check" : "step path check", "Button", "Released");
    }
    holdReleased(k);
    if (rowCount > 0) {
        thread_flag = cycle ? 1 : 2;
        state_.setMotionText(false);
        // ret_path_check is 0 after a row that failed, 1 after a finished list and -1 in between.
        // Only a failed row, a hold the guard stopped or too few idle passes rule out the arrival
        // check.
        if (stop && ret_path_check != 0 && start_cnt > 0) check_arrived_path(cycle ? 1 : 2);
    }
    // A row was unreadable or refused during this hold, so the next press has to ask for
    // confirmation again.
    if (errcheck) {
        disarm(k);
        errcheck = false;
    }
    holdDone();
}

void JogEngine::Teach_run_target_Cycle_pressed(const QVector<QStringList> &rows) {
    pathPressed(true, rows, -1);
}
void JogEngine::Teach_run_target_Cycle_released(int rowCount) { pathReleased(true, rowCount); }
void JogEngine::Teach_run_target_Step_pressed(const QVector<QStringList> &rows, int currentRow) {
    pathPressed(false, rows, currentRow);
}
void JogEngine::Teach_run_target_Step_released(int rowCount) { pathReleased(false, rowCount); }

// --- The path worker ------------------------------------------------------------------------

void JogEngine::abortIfMoving(const std::shared_ptr<rblib3::Robot> &rb) {
    // Asks for the queue anew instead of relying on the count the pass began with. An empty queue,
    // or a negative count, leaves the permission alone.
    if (jogreply::queued(rb->syssts(5)) < 1) return;
    rb->acq_permission();
    rb->abortm();
    rb->rel_permission();
}

// One round of the path worker: read the queue, let pathAction choose the step, carry it out and
// leave the outcome in ret_path_check for the release.
void JogEngine::pathPass(bool step) {
    auto rb = client();
    if (!rb) return;
    const pyjson::Value sts = rb->syssts(5);
    if (!accepted(sts)) return;
    // A negative count is taken as an empty queue.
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
        // In Step mode the worker holds here until a press raises step_flag, then takes the flag
        // down again, so one press sends one row. quit_ ends the wait at shutdown.
        if (step) {
            rb->abortm();
            while (!step_flag && !quit_)
                platform::sleep(0.1);
            step_flag = false;
        }
        // Read only after the wait, because the press that ended it may have chosen another row.
        const int row = path_index;
        bool sent = false;
        if (sendRow(row, step, &sent)) {
            // When sendRow returns true without having sent, both indexes stay, and a later pass
            // can try the same row. After row 2 has gone out they are 2 and 3.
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
        // The last move may still be running. Until the queue is empty the pass changes nothing
        // and reports -1, and a later one asks again.
        if (jogreply::queued(rb->syssts(5)) < 1) {
            path_flag = false;
            settleHold(); // the list is done: nothing left for the guard to stop
            // The button stays armed for the next run.
            const int k = step ? kStep : kCycle;
            // Queued so that the button state changes on this object's own thread, not on the
            // worker's; k is captured by value because the call runs after this pass has moved on.
            QMetaObject::invokeMethod(
                this, [this, k] { setArmed(k, true); }, Qt::QueuedConnection);
            path_index = last_path_index = 0;
            selectRow(0);
            int running = step ? 2 : 1;
            // Stands the worker down only if this run is still the current one. If a Cycle press
            // has put 1 here while a Step pass expected 2, the new value stays.
            thread_flag.compare_exchange_strong(running, -1);
            result = 1;
        }
        break;
    }
    ret_path_check = result;
}

// False means that the row itself failed and errcheck is set. No connection, a row out of range or
// a release in the meantime return true with sent left false.
bool JogEngine::sendRow(int row, bool step, bool *sent) {
    *sent = false;
    auto rb = client();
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
        settleHold();
        errcheck = true;
        return false;
    }
    rb->acq_permission();
    pyjson::Value r;
    {
        // Held from the flag check until the send is counted. pathStop takes the same lock after
        // its first abortm, so it either finds the flag respected or sees the new count and sends
        // a second abortm.
        std::unique_lock<std::mutex> lock(segmentMutex_);
        // pathStop raises this count under the same lock, so any difference later on means that a
        // stop has been sent since.
        const unsigned stopsBefore = pathStops_;
        // Released (or stood down) since the pass began: nothing more goes out.
        if (!path_flag || thread_flag != (step ? 2 : 1)) {
            lock.unlock();
            rb->rel_permission();
            return true;
        }
        const auto &v = t->values;
        if (t->joint) {
            // Kept as the goal that check_arrived_path compares the robot's position with after
            // the release.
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
    state_.setMotionText(true);
    if (accepted(r)) {
        *sent = true;
        // The move was accepted and counts as sent even if this box comes up; the box only warns.
        if (!showAcceptedStatus(jogcore::Motion::Move, false) && !state_.gates().singular) {
            const QString why = r.size() >= 3
                                    ? QString::fromStdString(err::message(r[1].asInt(), r[2].asInt()))
                                    : QStringLiteral("Close to Singular Point");
            message(QStringLiteral("ERR!"), why);
        }
        return true;
    }
    // The refused move has been aborted above, so the guard has nothing left to stop in this hold.
    settleHold();
    if (refusedWith(r, 3, 12)) emit alert();
    showStatus(QString::fromStdString(err::message(r)));
    errcheck = true;
    return false;
}

std::optional<jogcore::TargetRow> JogEngine::storedTarget(int row) const {
    std::lock_guard<std::mutex> lock(segmentMutex_);
    if (row < 0 || row >= pathRows_.size() || row >= jogcore::kMaxTargets) return std::nullopt;
    const auto t = jogcore::parseRow(pathRows_[row]);
    if (!t) return std::nullopt;
    // The row's own kind picks the list. A slot that was never filled comes back empty, just like
    // a row out of range or unreadable.
    const auto &store = t->joint ? target_jnt_list : target_pos_list;
    return store[static_cast<std::size_t>(row)];
}

void JogEngine::check_arrived_path(int mode_) {
    const bool cycle = mode_ == 1;
    int rows;
    {
        // The lock is let go before storedTarget, which takes the same mutex; holding it across
        // that call would deadlock.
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
    // Step stays armed while path_index is past the first row, so the next row needs no new
    // confirmation. Cycle is disarmed at each confirmed arrival.
    if (cycle || path_index == 0) disarm(cycle ? kCycle : kStep);
    message(pathTitle(cycle), QStringLiteral("Target Arrived"));
}
