// The cell view qx90-view:
//  - frame time of the picture at 1280 x 800 while the arm moves (median and
//    99th percentile) against the 16.7 ms of a 60 Hz frame, beside the time
//    of a frame that only fills the background;
//  - how long a new status record takes to be on the screen, against 50 ms;
//  - idle CPU and resident memory of the view against a still arm, beside the
//    idle pendant's and an empty Qt window's, over the same stretch of time.
//
//   bench_view [seconds (default 60)]
#include "cpu_time.h"
#include "pendant_process.h"

#include "sim/view/cell_view.h"

#include "gui_wait.h"
#include "qx90shm.h"
#include "sim_test_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace benchpendant;

double residentMB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string key; status >> key;) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

void writeTeachFile(const QString &dir) {
    std::ofstream(dir.toStdString() + "/pick.py") << "";
    std::ofstream out(dir.toStdString() + "/pick");
    out << R"({"version": "100", "teach_data": [)";
    for (int i = 0; i < 12; ++i)
        out << (i ? ", " : "") << R"({"idx": )" << i + 1 << R"(, "PositionName": "pick", "Array": )" << i
            << R"(, "DataType": 1, "PosX": )" << 250 + 20 * i << R"(, "PosY": )" << -300 + 50 * i
            << R"(, "PosZ": 300.0, "PosRz": 180.0, "PosRy": 0.0, "PosRx": 180.0, "PosPosture": 0, "PosMulti": 0,)"
            << R"( "ToolNo": 0})";
    out << R"(], "frame_offset": [], "tool_offset": []})";
}

// Frame times of the scene painted into an image of the window's format, the
// arm moving a little between frames.
void frameTimes(const QString &teachDir) {
    simview::CellView view({"/qx90-bench-no-controller", teachDir.toStdString(), "esamanru"});
    view.resize(1280, 800);
    view.scene().camera().setViewport(QSizeF(1280, 800));
    QImage img(1280, 800, QImage::Format_ARGB32_Premultiplied);
    simview::ViewState s = view.scene().state();
    std::vector<double> full, empty;
    const int frames = 600;
    for (int i = 0; i < frames; ++i) {
        s.joints = {20 * std::sin(i * 0.02), 10 * std::sin(i * 0.013),     90 + 20 * std::sin(i * 0.017),
                    30.0 * i / frames,       90 - 30 * std::sin(i * 0.01), i * 0.5};
        s.tcp = sim::frameToPose(view.scene().arm().forward(s.joints));
        s.servo = true;
        view.scene().setState(s, i / 30.0);
        QElapsedTimer t;
        t.start();
        {
            QPainter p(&img);
            view.scene().paint(p, i / 30.0);
        }
        full.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        {
            QPainter p(&img);
            QLinearGradient ground(0, 0, 0, 800);
            ground.setColorAt(0, Qt::white);
            ground.setColorAt(1, QColor(0xCC, 0xE1, 0xF1));
            p.fillRect(img.rect(), ground);
        }
        empty.push_back(t.nsecsElapsed() / 1e6);
    }
    const double med = percentile(full, 0.5), p99 = percentile(full, 0.99);
    std::printf(
        "figure:   frame at 1280x800 while the arm moves (%d frames, 12 taught positions): median %.2f ms,"
        " p99 %.2f ms\n",
        frames, med, p99);
    std::printf("baseline: background-only frame (this run): median %.2f ms; a 60 Hz frame: 16.7 ms\n",
                percentile(empty, 0.5));
    std::printf("ratio:    median / 16.7 ms = %.3f, p99 / 16.7 ms = %.3f (%s)\n", med / 16.7, p99 / 16.7,
                p99 <= 16.7 ? "within a frame" : "over a frame");
}

// A joint move on the controller; a thread notes when each new record appears
// in shared memory, the view when it first paints that state.
void latency(const std::string &shm, simtest::SimProcess &sim) {
    simview::CellView view({shm, "", "esamanru"});
    view.resize(640, 800);
    view.show();
    simtest::waitFor([&] { return view.scene().connected(); }, 30);

    std::mutex mu;
    std::vector<std::pair<double, qint64>> seen; // J1, ns
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        char buf[QX90SHM_CAPACITY + 1];
        double last = -1e9;
        while (!stop) {
            if (qx90shm_read(shm.c_str(), buf, sizeof buf) > 0) {
                if (auto r = simview::parseStatusRecord(buf); r && r->joints[0] != last) {
                    last = r->joints[0];
                    std::lock_guard<std::mutex> lk(mu);
                    seen.emplace_back(last, clock.nsecsElapsed());
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // The arm stands still for a while first, so that the first pose of the
    // move is read at the still arm's pace.
    QElapsedTimer still;
    still.start();
    simtest::waitFor([&] { return still.elapsed() > 1500; }, 5);
    simtest::SimConnection rb(sim.commandPort());
    rb.call(24);
    rb.call(10, simtest::arr({1}));
    const qint64 moveStart = clock.nsecsElapsed();
    rb.call(5, simtest::jointMove({40, 0, 90, 0, 90, 0}, 20.0));
    std::vector<std::pair<double, qint64>> shown;
    const long frames0 = view.frames();
    double lastShown = view.shownState().joints[0];
    simtest::waitFor(
        [&] {
            if (view.shownState().joints[0] != lastShown) {
                lastShown = view.shownState().joints[0];
                shown.emplace_back(lastShown, clock.nsecsElapsed());
            }
            return lastShown >= 40 - 1e-9;
        },
        30);
    const long painted = view.frames() - frames0;
    const double seconds = (clock.nsecsElapsed() - moveStart) / 1e9;
    stop = true;
    watcher.join();
    // For each painted state: since when did the record hold it?
    std::vector<double> lag;
    for (const auto &[j1, at] : shown)
        for (const auto &[r, when] : seen)
            if (r == j1) {
                lag.push_back((at - when) / 1e6);
                break;
            }
    if (lag.empty()) throw std::runtime_error("the view showed no record of the motion");
    std::printf(
        "figure:   status record to screen while the arm moves: median %.1f ms, p99 %.1f ms (%zu states);"
        " %.0f pictures per second\n",
        percentile(lag, 0.5), percentile(lag, 0.99), lag.size(), painted / seconds);
    std::printf("figure:   the first pose of the move, from standing still: %.1f ms\n", lag.front());
    std::printf("target:   <= 50 ms: %s; >= 30 pictures per second: %s\n",
                std::max(percentile(lag, 0.99), lag.front()) <= 50 ? "met" : "not met",
                painted / seconds >= 30 ? "met" : "not met");
}

} // namespace

int main(int argc, char **argv) {
    return benchMain(argc, argv, "bench_view", [&](int seconds) {
        QApplication app(argc, argv);
        QTemporaryDir teach;
        writeTeachFile(teach.path());
        frameTimes(teach.path());
        {
            simtest::SimProcess sim;
            latency(sim.shmName(), sim);
        }

        // Idle: the view against a still arm, the pendant and an empty window.
        PendantRun run;
        Child pendant = run.start();
        Child empty(EMPTY_WINDOW, {"empty_window"});
        Child view(QX90_VIEW, {"qx90-view", "--shm-name", run.env.sim->shmName(), "--root",
                               run.env.path("/").toStdString(), "--geometry", "640x800"});
        const auto deadline = Clock::now() + std::chrono::seconds(180);
        if (!pendant.waitFor("visited", deadline)) throw std::runtime_error("the pendant did not come up");
        if (!empty.waitFor("visited", deadline)) throw std::runtime_error("the empty window did not come up");
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const auto from = Clock::now();
        const double v0 = cpuSeconds(view.pid), p0 = cpuSeconds(pendant.pid), e0 = cpuSeconds(empty.pid);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double v1 = cpuSeconds(view.pid), p1 = cpuSeconds(pendant.pid), e1 = cpuSeconds(empty.pid);
        const double wall = std::chrono::duration<double>(Clock::now() - from).count();
        const double viewPct = 100 * (v1 - v0) / wall, pendantPct = 100 * (p1 - p0) / wall;
        std::printf(
            "figure:   idle cell view, arm still, over %.1f s: %.2f %% of one core, resident %.1f MB\n", wall,
            viewPct, residentMB(view.pid));
        std::printf("beside:   idle pendant: %.2f %% of one core, resident %.1f MB\n", pendantPct,
                    residentMB(pendant.pid));
        std::printf("baseline: empty Qt window 1280x800 (this run): %.2f %% of one core, resident %.1f MB\n",
                    100 * (e1 - e0) / wall, residentMB(empty.pid));
        std::printf("target:   view's idle CPU <= the pendant's: %s\n",
                    viewPct <= pendantPct ? "met" : "not met");
    });
}
