// What the jog engine needs from the window that holds it: the operation
// history, the message boxes, the value label's look, the choosers it keeps
// open and the tool dialog. The engine knows no window class; the main window
// hands it one of these.
#pragma once

#include <QString>

class QWidget;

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
    // The chooser forms while one is open, else null: the posture and tool
    // choosers and the crossover-counter dialog.
    virtual QWidget *postureChooser() = 0;
    virtual QWidget *toolChooser() = 0;
    virtual QWidget *crossoverForm() = 0;
    // Tool n picked: the tool offsets take over (no tool, or the tool dialog).
    virtual void openTool(int n) = 0;
};
