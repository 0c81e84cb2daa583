// Hold-to-run when the release cannot be trusted to come: the guard's stop of
// a stale or interrupted hold, and the stops it shares with the releases.
#include "motion/jog.h"

#include "link/rblib3.h"
#include "platform/log.h"

#include <exception>

const QString JogEngine::kStaleHoldText = QStringLiteral("Stopped: the screen did not answer");
const QString JogEngine::kInterruptedHoldText = QStringLiteral("Stopped: a message box opened");

void JogEngine::beginHold(Hold kind, const char *word) {
    holdKind_ = kind;
    holdWord_ = word;
    guard_.start();
}

void JogEngine::interruptHold() { guard_.interrupt(); }

void JogEngine::releaseStop() {
    auto rb = client();
    if (!rb) return;
    // The bare stop needs no permission, so nothing stands before it on the
    // wire; the bracketed one stops a controller that refuses it without.
    rb->abortm();
    rb->acq_permission();
    rb->abortm();
    rb->rel_permission();
}

void JogEngine::pathStop() {
    // The worker checks the flag under the motion lock before each target, so
    // nothing new starts once it is down. abortm goes out at once, whatever
    // the worker is doing; a target it had already decided on and sent after
    // that abortm is stopped by a second one, so an abortm is the last word.
    path_flag = false;
    step_flag = false;
    const unsigned sentBefore = pathSends_;
    auto rb = client();
    if (!rb) return;
    rb->abortm();
    {
        // Counted under the lock the worker waits with, so its wake-up cannot be missed.
        std::lock_guard<std::mutex> lock(segmentMutex_);
        ++pathStops_;
        if (pathSends_ != sentBefore) rb->abortm();
    }
    pathStopped_.notify_all();
}

void JogEngine::guardStop(motion::HoldGuard::Reason why) {
    try {
        switch (holdKind_.load()) {
        case Hold::Jog: stopContinuous(client()); break; // the worker gives the permission back
        case Hold::Single: releaseStop(); break;
        case Hold::Path: pathStop(); break;
        }
    } catch (const std::exception &e) {
        qCWarning(lcMotion, "hold stop: %s", e.what());
    }
    state_.setMotionText(false);
    set_jog_History(QLatin1String(holdWord_.load()), QStringLiteral("Button"), QStringLiteral("Released"));
    showStatus(why == motion::HoldGuard::Reason::Stale ? kStaleHoldText : kInterruptedHoldText);
    qCWarning(lcMotion, "%s held: motion stopped, %s", holdWord_.load(),
              why == motion::HoldGuard::Reason::Stale ? "the screen did not confirm the hold"
                                                      : "a modal box took the touch");
    emit holdEnded();
}
