// Jog latency against the virtual controller on loopback, through a recording
// relay that stamps each request as it reaches the controller's side.
//
//   (a) release -> abortm arriving, (b) press -> first motion segment arriving,
//   each over many presses, as median and 99th percentile, and as a ratio to
//   the median round trip of one nop exchange measured in the same run (the
//   physical floor);
//   (c) for a held joint jog, the longest time the controller's queue stood empty.
//
// bench_jog [presses (default 200)] [held seconds (default 10)]
#include "tests/jog/wire_tap.h"
#include "tests/support/sim_process.h"

#include "device/device.h"
#include "link/rblib3.h"
#include "motion/jog.h"
#include "motion/jog_state.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
    double median, p99;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const std::size_t k = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n))) - 1;
    return {v[n / 2], v[std::min(k, n - 1)]};
}

// Waits for the first request of `cmd` stamped at or after `since`.
bool arrival(WireTap &tap, int cmd, Clock::time_point since, Clock::time_point &at) {
    return tap.waitFor(
        [&](const std::vector<WireTap::Frame> &fs) {
            for (const auto &f : fs)
                if (f.request && f.cmd == cmd && f.at >= since) {
                    at = f.at;
                    return true;
                }
            return false;
        },
        10);
}

// The floor: nop round trips on a bare connection through the same relay, and
// the same through the pendant's client. They alternate one for one after a
// warm-up: measured one block after the other, whichever ran first met dozing
// cores and came out slower, the bare one even slower than the client.
struct Baseline {
    std::vector<double> raw, client; // ms
};
Baseline measureBaseline(int port, rblib3::Robot &rb) {
    Baseline b;
    simtest::SimConnection conn(port);
    // The client's nop echoes the request on standard output, silenced meanwhile.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    std::vector<double> ratio;
    for (int i = -200; i < 1000; ++i) {
        auto t0 = Clock::now();
        conn.call(1);
        const double raw = ms(Clock::now() - t0);
        t0 = Clock::now();
        rb.nop();
        const double client = ms(Clock::now() - t0);
        if (i < 0) continue; // warm-up
        b.raw.push_back(raw);
        b.client.push_back(client);
        ratio.push_back(client / raw);
    }
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(null);
    ::close(saved);
    std::sort(ratio.begin(), ratio.end());
    std::printf("nop client/bare per pair, %zu pairs     : median %.3f (p10 %.3f, p90 %.3f)\n", ratio.size(),
                ratio[ratio.size() / 2], ratio[ratio.size() / 10], ratio[ratio.size() * 9 / 10]);
    return b;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const double heldSeconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    // A working directory of its own beside the staged forms.
    QTemporaryDir tmp;
    QDir root(tmp.path());
    root.mkpath("wd");
    const QString stage = QStringLiteral(PENDANT_STAGE_DIR);
    for (const char *d : {"_uiFiles", "image", "Font"})
        QFile::link(stage + "/" + d, root.filePath(d));
    QFile::copy(stage + "/wd/org", root.filePath("wd/org"));
    QDir::setCurrent(root.filePath("wd"));
    device::setDevices(device::makeHostDevices());

    simtest::SimProcess sim;
    WireTap tap(sim.commandPort());
    auto rb = std::make_shared<rblib3::Robot>("127.0.0.1", tap.port());
    if (!rb->open()) {
        std::fprintf(stderr, "cannot open the command link\n");
        return 1;
    }
    jog_state::set_rb(rb);
    jog_state::rb_opened = true;

    const Baseline base = measureBaseline(tap.port(), *rb);
    const std::vector<double> &rtt = base.raw, &clientRtt = base.client;
    const double floor = stats(rtt).median;

    auto w = std::make_unique<MainWindow>();
    jog *engine = w->jog_.get();
    auto *high = w->findChild<QAbstractButton *>("tchXHighBtn");
    auto *low = w->findChild<QAbstractButton *>("tchXLowBtn");
    if (!engine || !high || !low) {
        std::fprintf(stderr, "no jog engine or jog buttons\n");
        return 1;
    }

    std::vector<double> toSegment, toAbort;
    std::map<int, std::vector<double>> exchange; // controller's answer time by command
    for (int i = 0; i < presses; ++i) {
        QAbstractButton *b = i % 2 ? low : high; // back and forth, so the arm stays near home
        tap.clear();
        const auto pressed = Clock::now();
        emit b->pressed();
        Clock::time_point seg, abort;
        if (!arrival(tap, 7, pressed, seg)) {
            std::fprintf(stderr, "press %d: no segment arrived\n", i);
            return 1;
        }
        const auto released = Clock::now();
        emit b->released();
        if (!arrival(tap, 21, released, abort)) {
            std::fprintf(stderr, "release %d: no abortm arrived\n", i);
            return 1;
        }
        // Only the pendant's connection talks now: requests and replies alternate.
        const auto fs = tap.frames();
        for (std::size_t k = 0; k + 1 < fs.size(); ++k)
            if (fs[k].request && !fs[k + 1].request && fs[k].cmd == fs[k + 1].cmd)
                exchange[fs[k].cmd].push_back(ms(fs[k + 1].at - fs[k].at));
        toSegment.push_back(ms(seg - pressed));
        toAbort.push_back(ms(abort - released));
        app.processEvents();
    }

    const Stats a = stats(toAbort), p = stats(toSegment);

    // A held joint jog: sample the controller's queue as fast as the control channel answers.
    auto *j1 = w->findChild<QAbstractButton *>("tchJ1HighBtn");
    emit j1->pressed();
    const auto start = Clock::now();
    double longestEmpty = 0;
    long samples = 0;
    bool started = false;
    Clock::time_point emptySince{};
    bool empty = false;
    while (ms(Clock::now() - start) < heldSeconds * 1000) {
        const int n = std::atoi(sim.controlOk("buffered").c_str());
        const auto now = Clock::now();
        ++samples;
        if (n > 0) {
            started = true;
            if (empty) longestEmpty = std::max(longestEmpty, ms(now - emptySince));
            empty = false;
        } else if (started && !empty) {
            empty = true;
            emptySince = now;
        }
    }
    if (empty) longestEmpty = std::max(longestEmpty, ms(Clock::now() - emptySince));
    emit j1->released();

    std::printf("nop round trip, median of %zu        : %8.3f ms (baseline)\n", rtt.size(), floor);
    std::printf("nop through the pendant's client       : %8.3f ms; release p99 %.1f x, press p99 %.1f x\n",
                stats(clientRtt).median, a.p99 / stats(clientRtt).median, p.p99 / stats(clientRtt).median);
    std::printf(
        "release -> abortm, %d releases     : median %8.3f ms  p99 %8.3f ms  = %5.1f / %5.1f round trips "
        "(target p99 <= 6)\n",
        presses, a.median, a.p99, a.median / floor, a.p99 / floor);
    std::printf(
        "press -> first segment, %d presses : median %8.3f ms  p99 %8.3f ms  = %5.1f / %5.1f round trips "
        "(target p99 <= 12)\n",
        presses, p.median, p.p99, p.median / floor, p.p99 / floor);
    // The press path's own floor: its ten exchanges at the controller's median answer time each.
    double pathFloor = 0;
    std::printf("controller answer time, median by command:");
    for (int cmd : {44, 14, 24, 23, 25, 24, 10, 11, 19, 7}) {
        const double m = exchange[cmd].empty() ? 0 : stats(exchange[cmd]).median;
        pathFloor += m;
        std::printf(" %d:%.3f", cmd, m);
    }
    std::printf(" ms\n");
    std::printf("press path floor (10 exchanges)        : %8.3f ms; press -> first segment median %.2f x, "
                "p99 %.2f x\n",
                pathFloor, p.median / pathFloor, p.p99 / pathFloor);
    std::printf("held joint jog %.0f s                 : longest empty queue %.3f ms (%ld samples%s)\n",
                heldSeconds, longestEmpty, samples, started ? "" : ", queue never filled");
    const double releaseTrips = a.p99 / floor, pressTrips = p.p99 / floor;
    std::printf(
        "figure:   release -> abortm p99 %.1f round trips; press -> first segment p99 %.1f round trips\n",
        releaseTrips, pressTrips);
    std::printf("baseline: nop round trip to the same controller, median %.3f ms (this run)\n", floor);
    std::printf("target:   release p99 <= 6 round trips (%s); press p99 <= 12 round trips (%s)\n",
                releaseTrips <= 6 ? "met" : "not met", pressTrips <= 12 ? "met" : "not met");
    w.reset();
    jog_state::set_rb(nullptr);
    return 0;
}
