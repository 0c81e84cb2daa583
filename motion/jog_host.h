// What the jog engine needs from the window that holds it: the operation
// history, the message boxes and the value label's look. The engine knows no
// window class; the main window hands it one of these.
#pragma once

#include <QString>

class JogHost {
public:
    virtual ~JogHost() = default;
    // One history line, stamped `time`.
    virtual void recordHistory(const QString &text, const QString &time) = 0;
    // Modal OK box. GUI thread only.
    virtual void message(const QString &title, const QString &text) = 0;
    // YES/NO question; true for YES. GUI thread only.
    virtual bool ask(const QString &title, const QString &text) = 0;
    // The value label's look for speed (false) or pitch (true) mode.
    virtual void valueLabelLook(bool pitch) = 0;
};
