// The idle pendant as a process of its own against the virtual controller,
// for the benchmarks that watch it from outside (memory, CPU):
//
//   int main(int argc, char **argv) {
//       return benchMain(argc, argv, "bench_x", [](int seconds) { ... });
//   }
//   PendantRun run;                        // virtual controller and run folder
//   Child pendant = run.start();           // this program again, as the pendant
//   Child empty(emptyWindowProgram(), {"empty_window"});
//   pendant.waitFor("visited", deadline);  // up, every page shown once
//
// The pendant shows every page of its main window and of its help once, then
// idles; both children run on the offscreen platform.
#pragma once

#include "pendant_run_folder.h"

#include "app/composition.h"
#include "app/pendant_main.h"
#include "app/wiring.h"
#include "ui/help.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchpendant {

using Clock = std::chrono::steady_clock;

// Tells the measuring process that this one is up; what it prints later goes
// nowhere, so that a full pipe never holds it up.
inline void sayVisited() {
    std::printf("visited\n");
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
}

inline void visitPages(Composition &root) {
    MainWindow &w = root.window();
    const std::vector<void (MainWindow::*)()> pages = {
        &MainWindow::Action_teaching, &MainWindow::Action_tchPage, &MainWindow::Action_viewerPage,
        &MainWindow::Action_IOPage,   &MainWindow::Action_setting, &MainWindow::Action_program,
        &MainWindow::Action_runPage,  &MainWindow::Action_home};
    for (auto page : pages) {
        (w.*page)();
        QApplication::processEvents();
    }
    // The help with each of its pages, then closed again.
    if (Help *help = &root.help()) {
        help->open_help();
        QApplication::processEvents();
        for (int page = 2; page <= ALL_PAGE; ++page) {
            help->go_afterPage();
            QApplication::processEvents();
        }
        help->close_helpGui();
        QApplication::processEvents();
    }
}

inline bool isPendantChild(int argc, char **argv) { return argc > 2 && std::string(argv[1]) == "--pendant"; }

// The pendant's side of the run: argv[2] is its working directory.
inline int runPendantChild(int argc, char **argv) {
    if (::chdir(argv[2]) != 0) return 2;
    MsgBox::setDismissUnanswered(true); // nobody is there to answer
    return runPendant(argc, argv, [](Pendant &p) {
        QTimer::singleShot(0, [&p] {
            visitPages(p.root());
            sayVisited();
        });
    });
}

struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string seen;

    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    Child(const std::string &program, const std::vector<std::string> &args) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("no pipe");
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            const int null = ::open("/dev/null", O_WRONLY); // its log is in its working directory
            ::dup2(null, STDERR_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char *> argv;
            for (const auto &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            std::_Exit(127);
        }
        ::close(fds[1]);
        out = fds[0];
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status;
            bool gone = false;
            for (int i = 0; i < 300 && !gone; ++i) { // the pendant releases the controller first
                gone = ::waitpid(pid, &status, WNOHANG) == pid;
                if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!gone) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
        }
        if (out >= 0) ::close(out);
    }
    // Waits for `line` on its output until `deadline`.
    bool waitFor(const std::string &line, Clock::time_point deadline) {
        while (seen.find(line + "\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) return false;
            seen.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
};

// The virtual controller and the pendant's run folder, laid out as on the pendant.
struct PendantRun : PendantRunFolder {
    // This program again, as the pendant in the run folder.
    Child start() {
        const std::string self = QFileInfo("/proc/self/exe").canonicalFilePath().toStdString();
        return Child(self, {"pendant", "--pendant", workDir().toStdString()});
    }
};

// The main of such a benchmark: the pendant's side when this process is the
// pendant, else `measure` with the seconds of argv[1] (default 60); failures
// are reported under `name`.
inline int benchMain(int argc, char **argv, const char *name,
                     const std::function<void(int seconds)> &measure) {
    if (isPendantChild(argc, argv)) return runPendantChild(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    try {
        measure(argc > 1 ? std::max(1, std::atoi(argv[1])) : 60);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
    return 0;
}

} // namespace benchpendant
