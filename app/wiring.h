// The running pendant: the composition root's objects (window, pages, working
// copy) and the threads that feed them, wired together. Start-up builds one
// once the command link is open.
#pragma once

#include "app/sessions.h"
#include "app/vexo.h"
#include "model/io_words.h"
#include "model/settings.h"
#include "motion/motion_state.h"
#include "platform/ssh/ssh.h"

#include <memory>

class Composition;
class MainWindow;
class TeachFileLink;
struct PendantWatches;

// Releases the robot permission if the command client exists.
void shutdownLink();
// Closes the command client if it exists; the end of the program.
void closeLink();
// The teach file link to the controller's user account; throws when either
// of its sessions cannot be opened.
std::unique_ptr<TeachFileLink> openTeachLink(const Settings &settings);

class Pendant {
public:
    // Throws MainWindowError when the window cannot be built whole (the teach
    // file link cannot be opened).
    explicit Pendant(const Settings &settings);
    ~Pendant();

    void show();
    // Status reader first (it publishes the first record), then after 1 s the
    // watch threads.
    void startThreads();
    // Releases the controller: permission, then the sessions, each logged.
    void shutdown();

    MainWindow *window() const;
    Composition &root() const { return *root_; }
    VEXO *statusReader() const { return vexo_.get(); }

private:
    void wireStatusReader();
    // The jog engine's, which the watch threads share; without an engine a
    // state of the pendant's own that no motion changes.
    motion::MotionState &motionState();

    const Settings &settings_;
    IoWords ioWords_; // the status reader writes them, the I/O watch reads them
    std::unique_ptr<Composition> root_;
    std::unique_ptr<VEXO> vexo_;
    std::unique_ptr<PendantWatches> watches_; // identification and the watch threads
    motion::MotionState noEngineMotion_;
    bool shutDown_ = false;
};
