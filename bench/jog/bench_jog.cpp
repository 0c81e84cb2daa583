// Jog latency against the virtual controller on loopback, through a recording
// relay that stamps each request as it reaches the controller's side.
//
//   (a) release -> abortm arriving, (b) press -> first motion segment arriving,
//   each over many presses, as median and 99th percentile, and as a ratio to
//   the median round trip of one nop exchange measured in the same run (the
//   physical floor); presses both after an idle link and right after a status
//   query has woken it, and the press path's gaps frame by frame;
//   (c) for a held joint jog, the longest time the controller's queue stood empty;
//   (d) release of a held move-to and of a held Cycle -> abortm arriving, as (a);
//   (e) for a held Cycle over 20 targets, the longest time the queue stood empty.
//
// bench_jog [presses of each kind (default 200)] [held seconds (default 10)]
#include "../support/tapped_controller.h"

#include "device/device.h"
#include "link/rblib3.h"
#include "link/shared_client.h"
#include "motion/jog.h"
#include "motion/jog_core.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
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

// Waits for a motion command (cpmove, jntmove, ptpmove_mt) stamped at or after `since`.
bool motionArrival(WireTap &tap, Clock::time_point since) {
    return tap.waitFor(
        [&](const std::vector<WireTap::Frame> &fs) {
            for (const auto &f : fs)
                if (f.request && (f.cmd == 5 || f.cmd == 7 || f.cmd == 43) && f.at >= since) return true;
            return false;
        },
        10);
}

// Samples the controller's queue while `running` holds; the longest stretch it
// stood empty after the first motion arrived (with `tail`, also the stretch
// still running at the end). `started`: the queue ever held a motion.
template <class F>
double longestEmptyWhile(simtest::SimProcess &sim, F running, bool tail, long *samples, bool *started_) {
    double longest = 0;
    bool started = false, empty = false;
    Clock::time_point emptySince{};
    while (running()) {
        const int n = std::atoi(sim.controlOk("buffered").c_str());
        const auto now = Clock::now();
        ++*samples;
        if (n > 0) {
            started = true;
            if (empty) longest = std::max(longest, ms(now - emptySince));
            empty = false;
        } else if (started && !empty) {
            empty = true;
            emptySince = now;
        }
        QApplication::processEvents();
    }
    if (tail && empty) longest = std::max(longest, ms(Clock::now() - emptySince));
    *started_ = started;
    return longest;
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

    benchpendant::TappedController link;
    if (!link.open()) return 1;
    simtest::SimProcess &sim = link.sim;
    WireTap &tap = link.tap;
    const std::shared_ptr<rblib3::Robot> &rb = link.rb;
    rblib3::set_rb(rb);
    rblib3::rb_opened = true;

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

    // Each press is measured twice over, alternately. As it comes: the link
    // has stood idle since the last release, so the relay's and the
    // controller's threads sleep on dozing cores and the first exchange
    // pays for waking them. And woken: a status query through the pendant's
    // client just before the press, so that the press finds the link as the
    // baseline's back-to-back nops find it.
    std::vector<double> toSegment, toSegmentWoken, toAbort;
    // The press path frame by frame up to the first segment (idle link): the
    // gap before each frame, named by its place and the frames on either side.
    std::vector<std::string> stepOrder;
    std::map<std::string, std::vector<double>> stepGaps;
    std::map<int, std::vector<double>> exchange; // controller's answer time by command
    for (int i = 0; i < 2 * presses; ++i) {
        QAbstractButton *b = i % 2 ? low : high; // back and forth, so the arm stays near home
        const bool woken = i % 4 >= 2;
        if (woken) {
            tap.clear();
            rb->syssts(5);
            // The relay passes a reply on before it records it.
            if (!tap.waitFor([](const std::vector<WireTap::Frame> &fs) {
                    return std::any_of(fs.begin(), fs.end(),
                                       [](const WireTap::Frame &f) { return !f.request && f.cmd == 19; });
                })) {
                std::fprintf(stderr, "press %d: no status reply\n", i);
                return 1;
            }
        }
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
        if (!woken) {
            Clock::time_point prev = pressed;
            std::string prevName = "press";
            int place = 0;
            for (const auto &f : fs) {
                if (f.at > seg) break;
                const std::string name = std::to_string(f.cmd) + (f.request ? " req" : " reply");
                char key[64];
                std::snprintf(key, sizeof key, "%2d %-9s -> %-9s", place++, prevName.c_str(), name.c_str());
                if (!stepGaps.count(key)) stepOrder.push_back(key);
                stepGaps[key].push_back(ms(f.at - prev));
                prev = f.at;
                prevName = name;
            }
        }
        (woken ? toSegmentWoken : toSegment).push_back(ms(seg - pressed));
        toAbort.push_back(ms(abort - released));
        app.processEvents();
    }

    const Stats a = stats(toAbort), p = stats(toSegment), pw = stats(toSegmentWoken);

    // A held joint jog: sample the controller's queue as fast as the control channel answers.
    auto *j1 = w->findChild<QAbstractButton *>("tchJ1HighBtn");
    emit j1->pressed();
    const auto start = Clock::now();
    long samples = 0;
    bool started = false;
    const double longestEmpty = longestEmptyWhile(
        sim, [&] { return ms(Clock::now() - start) < heldSeconds * 1000; }, true, &samples, &started);
    emit j1->released();
    app.processEvents();

    // Held move-to, released on the way: joint targets 60 degrees either side.
    MsgBox::setDismissUnanswered(true);
    engine->mode = jog::MODE_JNTMOVE;
    engine->moveto_mode = jog::MOVETO_PTP;
    auto *moveTo = w->findChild<QAbstractButton *>("tchMoveToBtn");
    const char *const jointFields[6] = {"Tch_Target_J1", "Tch_Target_J2", "Tch_Target_J3",
                                        "Tch_Target_J4", "Tch_Target_J5", "Tch_Target_J6"};
    const double rest[6] = {0, 0, 90, 0, 90, 0};
    // One held press released once the motion reached the controller: the
    // time from the release to abortm arriving; negative when either never came.
    auto holdAndRelease = [&](QAbstractButton *button, const char *what, int i) {
        tap.clear();
        const auto pressed = Clock::now();
        emit button->pressed();
        if (!motionArrival(tap, pressed)) {
            std::fprintf(stderr, "%s %d: no motion arrived\n", what, i);
            return -1.0;
        }
        const auto released = Clock::now();
        emit button->released();
        Clock::time_point abort;
        if (!arrival(tap, 21, released, abort)) {
            std::fprintf(stderr, "%s %d: no abortm arrived\n", what, i);
            return -1.0;
        }
        app.processEvents();
        return ms(abort - released);
    };
    std::vector<double> moveToAbort;
    for (int i = 0; i < presses; ++i) {
        for (int k = 0; k < 6; ++k)
            w->findChild<QLineEdit *>(jointFields[k])
                ->setText(jogcore::fieldText(rest[k] + (k == 0 ? (i % 2 ? -60 : 60) : 0)));
        const double t = holdAndRelease(moveTo, "move-to", i);
        if (t < 0) return 1;
        moveToAbort.push_back(t);
    }

    // Held Cycle, released on the way: a list of two targets far apart.
    auto *table = w->findChild<QTableWidget *>("tchRecordTable");
    auto *cycle = w->findChild<QAbstractButton *>("tchRunTarget_Cycle");
    for (double j : {60.0, -60.0})
        jog::appendTargetRow(table,
                             jogcore::makeRow("T", true, false, {j, 0, 90, 0, 90, 0}, "0", "0x000000"));
    MsgBox::prepareAnswer("YES");
    emit cycle->pressed();
    emit cycle->released();
    std::vector<double> cycleAbort;
    for (int i = 0; i < presses; ++i) {
        // The path worker's pass after a release aborts and rewinds the list.
        // A press before it races the worker's own bookkeeping of the row it
        // sent (shared values, no lock): on a loaded machine the press could
        // then find the list finished and nothing would move.
        const auto rewound = Clock::now() + std::chrono::seconds(10);
        while (engine->path_index != 0 && Clock::now() < rewound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double t = holdAndRelease(cycle, "cycle", i);
        if (t < 0) return 1;
        cycleAbort.push_back(t);
    }

    // A held Cycle over 20 targets two degrees apart.
    engine->Teach_target_list_clear();
    for (int k = 1; k <= 20; ++k)
        jog::appendTargetRow(table,
                             jogcore::makeRow("T", true, false, {2.0 * k, 0, 90, 0, 90, 0}, "0", "0x000000"));
    engine->last_path_index = 0;
    emit cycle->pressed();
    long cycleSamples = 0;
    bool cycleStarted = false;
    const auto cycleStart = Clock::now();
    const double cycleEmpty = longestEmptyWhile(
        sim, [&] { return engine->thread_flag == 1 && ms(Clock::now() - cycleStart) < 120000; }, false,
        &cycleSamples, &cycleStarted);
    const bool finished = engine->thread_flag == -1;
    emit cycle->released();
    const Stats m = stats(moveToAbort), c = stats(cycleAbort);

    std::printf("nop round trip, median of %zu        : %8.3f ms (baseline)\n", rtt.size(), floor);
    std::printf("nop through the pendant's client       : %8.3f ms; release p99 %.1f x, press p99 %.1f x\n",
                stats(clientRtt).median, a.p99 / stats(clientRtt).median, p.p99 / stats(clientRtt).median);
    auto releaseLine = [&](const char *what, std::size_t n, const Stats &st) {
        std::printf("%-39s: median %8.3f ms  p99 %8.3f ms  = %5.1f / %5.1f round trips (target p99 <= 6)\n",
                    (std::string(what) + " -> abortm, " + std::to_string(n) + " releases").c_str(), st.median,
                    st.p99, st.median / floor, st.p99 / floor);
    };
    releaseLine("release", toAbort.size(), a);
    auto pressLine = [&](const char *link, std::size_t n, const Stats &st) {
        std::printf("%-39s: median %8.3f ms  p99 %8.3f ms  = %5.1f / %5.1f round trips (target p99 <= 12)\n",
                    ("press -> segment, " + std::string(link) + " link, " + std::to_string(n)).c_str(),
                    st.median, st.p99, st.median / floor, st.p99 / floor);
    };
    pressLine("idle", toSegment.size(), p);
    pressLine("woken", toSegmentWoken.size(), pw);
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
    for (const auto &k : stepOrder) {
        const Stats st = stats(stepGaps[k]);
        std::printf("press step %s: median %7.3f ms  p99 %7.3f ms (%zu)\n", k.c_str(), st.median, st.p99,
                    stepGaps[k].size());
    }
    std::printf("held joint jog %.0f s                 : longest empty queue %.3f ms (%ld samples%s)\n",
                heldSeconds, longestEmpty, samples, started ? "" : ", queue never filled");
    releaseLine("move-to release", moveToAbort.size(), m);
    releaseLine("cycle release", cycleAbort.size(), c);
    std::printf("held cycle over 20 targets             : longest empty queue %.3f ms (%ld samples%s)\n",
                cycleEmpty, cycleSamples, finished && cycleStarted ? "" : ", list not finished");
    const double releaseTrips = a.p99 / floor, pressTrips = p.p99 / floor, wokenTrips = pw.p99 / floor;
    const double moveToTrips = m.p99 / floor, cycleTrips = c.p99 / floor;
    std::printf(
        "figure:   release -> abortm p99 %.1f round trips (jog), %.1f (move-to), %.1f (Cycle); press -> "
        "first segment p99 %.1f round trips (idle link), %.1f (woken link)\n",
        releaseTrips, moveToTrips, cycleTrips, pressTrips, wokenTrips);
    std::printf("baseline: nop round trip to the same controller, median %.3f ms (this run)\n", floor);
    const bool releasesMet = releaseTrips <= 6 && moveToTrips <= 6 && cycleTrips <= 6;
    std::printf(
        "target:   every release p99 <= 6 round trips (%s); press p99 <= 12 round trips (idle link %s, "
        "woken link %s)\n",
        releasesMet ? "met" : "not met", pressTrips <= 12 ? "met" : "not met",
        wokenTrips <= 12 ? "met" : "not met");
    w.reset();
    rblib3::set_rb(nullptr);
    return 0;
}
