// What the jog engine and the watch threads tell each other about the robot's
// motion: the alarm gates the alarm watch reads from the controller, whether
// a motion the engine started still runs, and the status line's text. One
// object, owned by the jog engine; each value is written whole and read
// without a lock by any thread.
#pragma once

#include <QString>

#include <atomic>
#include <mutex>

namespace motion {

class MotionState {
public:
    // Motion gates, true when there is no alarm.
    struct Gates {
        bool singular = true;     // not at a singular point
        bool nearSingular = true; // not close to one (Cartesian pitch then goes slower)
        bool speed = true;        // no speed limit
        bool angle = true;        // no joint angle limit
    };
    Gates gates() const { return {singular_.load(), nearSingular_.load(), speed_.load(), angle_.load()}; }
    void setGates(const Gates &g) {
        singular_ = g.singular;
        nearSingular_ = g.nearSingular;
        speed_ = g.speed;
        angle_ = g.angle;
    }

    // A motion the engine started runs (`joint`: in joint coordinates), until
    // the watch sees the controller's queue empty.
    bool moving() const { return moving_; }
    bool jointMoving() const { return jointMoving_; }
    void setMoving(bool joint) {
        moving_ = true;
        if (joint) jointMoving_ = true;
    }
    void motionEnded() {
        moving_ = false;
        jointMoving_ = false;
    }

    // While set, the status line keeps a motion's own text rather than the feed's.
    bool motionText() const { return motionText_; }
    void setMotionText(bool on) { motionText_ = on; }

    // The status line's text; the last writer wins.
    QString text() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    void setText(const QString &text) {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ = text;
    }

private:
    std::atomic<bool> singular_{true}, nearSingular_{true}, speed_{true}, angle_{true};
    std::atomic<bool> moving_{false}, jointMoving_{false};
    std::atomic<bool> motionText_{false};
    mutable std::mutex mutex_;
    QString text_;
};

} // namespace motion
