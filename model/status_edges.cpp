/*
 * Turns successive status records into the actions of one round by comparing each with what the
 * previous one left behind, so records must be passed once and in order.
 */
#include "model/status_edges.h"

RoundActions StatusEdges::step(const StatusRecord &r) {
    RoundActions a;
    if (r.svon == 1 && (svonFlag_ == 0 || svonFlag_ == 1)) {
        a.lamp = RoundActions::Lamp::On;
        svonFlag_ = 2;
    } else if (r.svon == 0 && (svonFlag_ == 0 || svonFlag_ == 2)) {
        a.lamp = RoundActions::Lamp::Off;
        svonFlag_ = 1;
    }
    a.emergencyStop = lastEmo_ == 0 && r.emo == 1;
    lastEmo_ = r.emo;

    a.identify = first_;
    first_ = false;

    const int mode = r.bits.I_CPU_MODE21;
    // Values 1 and 2 raise no notice but are remembered, so the sequence 3, 1, 0 announces
    // nothing.
    if (lastMode21_ && *lastMode21_ == 3 && mode == 0) {
        a.keySwitchLog = "Turn to Auto mode";
        a.keySwitchText = "Turn to AUTO Mode";
    } else if (lastMode21_ && *lastMode21_ == 0 && mode == 3) {
        a.keySwitchLog = "Turn to Teach mode";
        a.keySwitchText = "Turn to TEACH Mode";
    }
    lastMode21_ = mode;
    return a;
}
