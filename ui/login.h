// The three login levels and what each unlocks: the plain rules of the login
// form, kept apart from the widgets that show them.
#pragma once

#include "app/settings.h"

#include <QString>

namespace login {

enum Level { USER, ENGINEER, EXPERT };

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

} // namespace login
