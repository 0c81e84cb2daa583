// Resident memory of the idle pendant against the virtual controller, beside
// that of an empty Qt window of the same size, both measured in this run.
//
//   bench_memory [seconds (default 60)]
//
// Each runs as a process of its own (this program again with --pendant, and
// the program empty_window beside it) on the offscreen platform; both start
// together and are measured together, `seconds` after their start. The
// pendant runs its whole start-up and has shown every page of its main window
// and of its help once by then.
#include "controller_env.h"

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
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Tells the measuring process that this one is up; what it prints later goes
// nowhere, so that a full pipe never holds it up.
void sayVisited() {
    std::printf("visited\n");
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
}

void visitPages(MainWindow &w) {
    const std::vector<void (MainWindow::*)()> pages = {
        &MainWindow::Action_teaching, &MainWindow::Action_tchPage, &MainWindow::Action_viewerPage,
        &MainWindow::Action_IOPage,   &MainWindow::Action_setting, &MainWindow::Action_program,
        &MainWindow::Action_runPage,  &MainWindow::Action_home};
    for (auto page : pages) {
        (w.*page)();
        QApplication::processEvents();
    }
    // The help with each of its pages, then closed again.
    if (Help *help = w.help.get()) {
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

int pendantChild(int argc, char **argv, const char *workDir) {
    if (::chdir(workDir) != 0) return 2;
    MsgBox::setDismissUnanswered(true); // nobody is there to answer
    return runPendant(argc, argv, [](Pendant &p) {
        QTimer::singleShot(0, [&p] {
            visitPages(*p.window());
            sayVisited();
        });
    });
}

struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string seen;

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

struct Memory {
    double rss = 0, anon = 0, file = 0, heap = 0; // MB
    int threads = 0;
    std::vector<std::pair<double, std::string>> largest; // MB by mapped file or kind
};

Memory measure(pid_t pid) {
    Memory m;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string key; status >> key;) {
        double v = 0;
        if (key == "Threads:")
            status >> m.threads;
        else if (key == "VmRSS:" && status >> v)
            m.rss = v / 1024;
        else if (key == "RssAnon:" && status >> v)
            m.anon = v / 1024;
        else if (key == "RssFile:" && status >> v)
            m.file = v / 1024;
        status.ignore(1 << 20, '\n');
    }
    std::map<std::string, double> byName;
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string name;
    for (std::string line; std::getline(smaps, line);) {
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (first.find('-') != std::string::npos && first.back() != ':') {
            std::string skip;
            in >> skip >> skip >> skip >> skip;
            if (!(in >> name)) name = "[anonymous]";
        } else if (first == "Rss:") {
            double kb = 0;
            in >> kb;
            byName[name] += kb / 1024;
        }
    }
    m.heap = byName["[heap]"];
    for (const auto &[n, mb] : byName)
        m.largest.emplace_back(mb, n);
    std::sort(m.largest.rbegin(), m.largest.rend());
    return m;
}

void print(const char *what, const Memory &m) {
    std::printf("%-13s: resident %6.1f MB (anonymous %.1f, heap %.1f; files %.1f), %d threads\n", what, m.rss,
                m.anon, m.heap, m.file, m.threads);
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 2 && std::string(argv[1]) == "--pendant") return pendantChild(argc, argv, argv[2]);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    qputenv("QT_QPA_PLATFORM", "offscreen");

    try {
        ControllerEnv env;
        env.installControllerSet();
        ControllerEnv::writeFile(env.path("/home/qx90usr/pick.py"), "");
        // The pendant's run folder, laid out as on the pendant.
        QTemporaryDir run;
        const QString stage = PENDANT_STAGE_DIR;
        QDir(run.path()).mkdir("wd");
        for (const char *res : {"_uiFiles", "image", "Font"})
            QFile::link(stage + "/" + res, run.filePath(res));
        QFile::copy(stage + "/wd/org", run.filePath("wd/org"));
        QString error;
        if (!env.settings.save(run.filePath("wd/pendant.conf"), &error))
            throw std::runtime_error(error.toStdString());

        const auto start = Clock::now();
        const std::string self = QFileInfo("/proc/self/exe").canonicalFilePath().toStdString();
        const std::string here = QFileInfo(QString::fromStdString(self)).absolutePath().toStdString();
        Child pendant(self, {"pendant", "--pendant", run.filePath("wd").toStdString()});
        Child empty(here + "/empty_window", {"empty_window"});
        const auto deadline = start + std::chrono::seconds(seconds + 120);
        if (!pendant.waitFor("visited", deadline)) throw std::runtime_error("the pendant did not come up");
        if (!empty.waitFor("visited", deadline)) throw std::runtime_error("the empty window did not come up");
        const double upAfter = std::chrono::duration<double>(Clock::now() - start).count();
        std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
        const Memory p = measure(pendant.pid), e = measure(empty.pid);

        std::printf("pendant up and every page (and help page) shown after %.1f s; measured after %d s\n",
                    upAfter, seconds);
        print("pendant", p);
        print("empty window", e);
        std::printf("largest parts of the pendant (MB):");
        for (std::size_t i = 0; i < p.largest.size() && i < 8; ++i)
            std::printf(" %s %.1f%s",
                        QFileInfo(QString::fromStdString(p.largest[i].second)).fileName().toUtf8().data(),
                        p.largest[i].first, i < 7 ? "," : "");
        std::printf("\n");
        std::printf("figure:   idle pendant against the virtual controller, %d s, every page shown: %.1f MB "
                    "resident\n",
                    seconds, p.rss);
        std::printf("baseline: empty Qt window 1280x800 on the same platform (this run): %.1f MB resident\n",
                    e.rss);
        std::printf("target:   pendant <= 45 MB: %.1f MB (%s)\n", p.rss, p.rss <= 45 ? "met" : "not met");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_memory: %s\n", e.what());
        return 1;
    }
    return 0;
}
