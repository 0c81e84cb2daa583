// The three login levels and what each unlocks: the plain rules of the login
// form, kept apart from the widgets that show them.
#pragma once

#include "model/settings.h"

#include <QString>

#include <vector>

namespace login {

enum Level { USER, ENGINEER, EXPERT };
// Nobody logged in: below every level.
constexpr int kGuest = -1;

struct LevelInfo {
    const char *name;    // shown in modeName and written to the history
    const char *radio;   // the form's radio button of the level
    const char *logLine; // written to the application log on a login
    int frameHeight;     // settingFrame_2: EXPERT also sees the lowest 80 px
};
const LevelInfo &info(Level level);

// True when `id` and `password` are exactly the account's. An account with
// an empty ID or password never matches, so a level left unconfigured
// cannot be entered with empty fields.
bool matches(const LoginAccount &account, const QString &id, const QString &password);

// What a level may do. Each privileged operation needs at least the level
// this table gives; the handlers ask it before they act, and the page enables
// the operation's controls by it, so that a control a level may not use takes
// neither a touch nor the keyboard focus.
enum class Operation {
    Teaching,     // the teaching page
    Setting,      // the setting page
    SetClock,     // the pendant's and the controller's clock
    DeviceTest,   // speaker, vibration and servo lamp tests
    ClearHistory, // the operation history
    SetCard,      // the service-contact card
    Update,       // choosing and installing a pendant package
};
struct OperationRule {
    Operation op;
    int least;                          // kGuest, USER, ENGINEER or EXPERT
    std::vector<const char *> controls; // object names of the controls that start it
};
const std::vector<OperationRule> &operationRules();
// True when `level` (kGuest or a Level) may run `op`.
bool allows(int level, Operation op);

} // namespace login
