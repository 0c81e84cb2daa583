// The pendant's objects and who gets what: the composition root builds the
// window's frame, then the history, the jog engine and page, the style
// object, the I/O set and pages, the teach session (the teach file link and
// its uploads on a thread of their own), the teaching and viewer pages, help
// and the input widgets, and hands each exactly the objects it uses. It owns
// them all; the window only reaches them. GUI thread only.
#pragma once

#include "model/settings.h"
#include "teach/working_copy.h"
#include "ui/style.h"
#include "ui/teach_view.h"

#include <functional>
#include <memory>
#include <optional>

class Help;
namespace rblib3 {
class Robot;
}
class History;
class IOSet;
class IoPage;
class JogEngine;
class JogPage;
class KeyPad;
class Keyboard;
class Keyboard_qline;
class MainWindow;
class Memo_Keyboard;
class TeachFileLink;
class TeachOutputs;
class TeachSession;
class TeachViewer;
class TeachingPage;

class Composition {
public:
    struct Accounts {
        LoginAccount user, engineer, expert;
    };
    // The command client to use at each exchange (it may be replaced or
    // emptied while the program runs).
    using Client = std::function<std::shared_ptr<rblib3::Robot>()>;
    struct Options {
        // None: the one start-up opened, once it is open.
        Client client;
        // Builds the teach file link; it throws when the link cannot be
        // opened, and the composition then ends with MainWindowError. None:
        // no link, no uploads.
        std::function<std::unique_ptr<TeachFileLink>()> makeTeachLink;
        // The login accounts; given, the login, help and input widgets are
        // connected to the window's entries and fields.
        std::optional<Accounts> accounts;
        // The window's redraws, choosers and teach-mode entries connected to
        // the teaching page, the jog page and the teach file link.
        bool wireTeaching = false;
    };

    Composition();
    explicit Composition(Options options);
    ~Composition();
    Composition(const Composition &) = delete;
    Composition &operator=(const Composition &) = delete;

    MainWindow &window() const { return *window_; }
    // Null without an open command link.
    JogEngine *jogEngine() const { return jog_.get(); }
    IOSet &io() const { return *io_; }
    Style_sheet &style() const { return *style_; }
    History &history() const { return *history_; }
    WorkingCopy &workingCopy() { return workingCopy_; }
    TeachView &teachView() { return view_; }
    TeachSession &teachSession() const { return *teachSession_; }
    TeachingPage &teaching() const { return *teaching_; }
    TeachViewer &viewer() const { return *viewer_; }
    JogPage &jogPage() const { return *jogPage_; }
    Help &help() const { return *help_; }
    KeyPad &keypad() const { return *keypad_; }
    Keyboard &keyboard() const { return *keyboard_; }
    Keyboard_qline &keyboardLine() const { return *keyboardLine_; }
    Memo_Keyboard &memoKeyboard() const { return *memoKeyboard_; }
    LoginState &login() { return login_; }
    // Ends the teach session's link (before the crypto library's exit); the
    // pages keep working without it.
    void endTeachLink();

private:
    void wireAccess(const Accounts &accounts);
    void wireTeaching();
    void buildTeaching();

    LoginState login_;
    WorkingCopy workingCopy_;
    TeachView view_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<History> history_;
    std::unique_ptr<JogEngine> jog_;
    std::unique_ptr<JogPage> jogPage_;
    std::unique_ptr<Style_sheet> style_;
    std::unique_ptr<TeachSession> teachSession_;
    std::unique_ptr<TeachingPage> teaching_;
    std::unique_ptr<TeachViewer> viewer_;
    std::unique_ptr<Memo_Keyboard> memoKeyboard_;
    std::unique_ptr<Keyboard_qline> keyboardLine_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<KeyPad> keypad_;
    std::unique_ptr<Help> help_;
    std::unique_ptr<IOSet> io_;
    std::unique_ptr<IoPage> ioPage_;
    std::unique_ptr<TeachOutputs> teachOutputs_;
};
