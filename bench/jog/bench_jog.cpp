// Jog latency against the virtual controller on loopback, through a recording
// relay that stamps each request as it reaches the controller's side.
//
//   (a) release -> abortm arriving, for every hold-to-run button: jog, move-to,
//   back, Home, Encoder Reset, Hand Alignment, Cycle and Step, each released
//   while the robot still moves; as median and 99th percentile, and as a ratio
//   to the median round trip of one nop exchange measured in the same run (the
//   physical floor), with what went out on the wire between a release and its
//   abortm (where a slow release waited);
//   (b) press -> first motion segment arriving, after an idle link and right
//   after a status query has woken it, and the press path's gaps frame by frame;
//   (c) for a held joint jog, the longest time the controller's queue stood empty;
//   (d) for a held Cycle over 20 targets, the longest time the queue stood empty;
//   (e) stall -> abortm arriving: the screen's thread blocked for 2 s during a
//   held jog and a held move-to, against the hold guard's limit.
//
// The pendant is driven only through the main window's widgets (by object
// name), the wire tap and the virtual controller's control channel.
//
// bench_jog [presses of each kind (default 100)] [held seconds (default 5)]
#include "../support/tapped_controller.h"

#include "device/device.h"
#include "link/rblib3.h"
#include "motion/hold_guard.h"
#include "motion/jog.h"
#include "motion/jog_core.h"
#include "tests/support/composed_window.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>
#include <array>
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

// The encoder-reset posture comes with robot identification, which the
// virtual controller's models do not carry; no widget sets it. The one place
// the bench reaches into the jog engine.
void setEncoderResetPosture(ComposedWindow &w, const std::array<double, 6> &joints) {
    w.root().jogEngine()->setEncoderResetPosition(joints);
}

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
    double median, p99;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    if (n == 0) return {0, 0};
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

bool isMotion(int cmd) { return cmd == 5 || cmd == 6 || cmd == 7 || cmd == 43; }

// Waits up to `seconds` for a motion command (jntmove, ptpmove, cpmove,
// ptpmove_mt) stamped at or after `since`.
bool motionArrival(WireTap &tap, Clock::time_point since, double seconds) {
    return tap.waitFor(
        [&](const std::vector<WireTap::Frame> &fs) {
            for (const auto &f : fs)
                if (f.request && isMotion(f.cmd) && f.at >= since) return true;
            return false;
        },
        seconds);
}

// What crossed the wire between one release and its abortm: the requests
// that went out first, and the exchange in flight at the release (command,
// or 0 when the link was idle).
struct ReleaseWire {
    double ms = 0;
    int inFlight = 0;
    double answered = -1;    // ms from the release to the reply of the exchange in flight
    std::vector<int> before; // requests after the release, ahead of the abortm
};

ReleaseWire releaseWire(const std::vector<WireTap::Frame> &fs, Clock::time_point released,
                        Clock::time_point abort) {
    ReleaseWire r;
    r.ms = ms(abort - released);
    for (const auto &f : fs) {
        if (f.at < released) {
            r.inFlight = f.request ? f.cmd : 0;
            continue;
        }
        if (f.at >= abort) break;
        if (!f.request && r.inFlight && f.cmd == r.inFlight && r.answered < 0)
            r.answered = ms(f.at - released);
        if (f.request) r.before.push_back(f.cmd);
    }
    return r;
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
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const double heldSeconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    benchpendant::TappedController link;
    if (!link.open()) return 1;
    simtest::SimProcess &sim = link.sim;
    WireTap &tap = link.tap;
    const std::shared_ptr<rblib3::Robot> &rb = link.rb;

    const Baseline base = measureBaseline(tap.port(), *rb);
    const std::vector<double> &rtt = base.raw, &clientRtt = base.client;
    const double floor = stats(rtt).median;

    Composition::Options withLink;
    withLink.client = [rb] { return rb; };
    auto w = ComposedWindow::make(withLink);
    bool missing = false;
    auto button = [&](const char *name) {
        auto *b = w->findChild<QAbstractButton *>(name);
        if (!b) {
            std::fprintf(stderr, "no button %s\n", name);
            missing = true;
        }
        return b;
    };
    QAbstractButton *high = button("tchXHighBtn"), *low = button("tchXLowBtn"), *j1 = button("tchJ1HighBtn");
    QAbstractButton *moveTo = button("tchMoveToBtn"), *back = button("tchMoveBackToBtn");
    QAbstractButton *home = button("tchMoveToHome"), *encReset = button("tchMoveToEncReset");
    QAbstractButton *handAlign = button("tchMoveToHandAlign");
    QAbstractButton *cycle = button("tchRunTarget_Cycle"), *step = button("tchRunTarget_Step");
    QAbstractButton *addTarget = button("tchAddTarget"), *clearTargets = button("tchRecordClrBtn");
    QAbstractButton *jointCoords = button("tchReplaceCurrentCoord_2"), *ptp = button("tchPTPBtn");
    auto *table = w->findChild<QTableWidget *>("tchRecordTable");
    if (missing || !table) return 1;
    MsgBox::setDismissUnanswered(true);

    // Each press is measured twice over, alternately. As it comes: the link
    // has stood idle since the last release, so the relay's and the
    // controller's threads sleep on dozing cores and the first exchange
    // pays for waking them. And woken: a status query through the pendant's
    // client just before the press, so that the press finds the link as the
    // baseline's back-to-back nops find it.
    std::vector<double> toSegment, toSegmentWoken;
    std::vector<ReleaseWire> jogReleases;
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
        jogReleases.push_back(releaseWire(fs, released, abort));
        app.processEvents();
    }
    const Stats p = stats(toSegment), pw = stats(toSegmentWoken);

    // A held joint jog: sample the controller's queue as fast as the control channel answers.
    emit j1->pressed();
    const auto start = Clock::now();
    long samples = 0;
    bool started = false;
    const double longestEmpty = longestEmptyWhile(
        sim, [&] { return ms(Clock::now() - start) < heldSeconds * 1000; }, true, &samples, &started);
    emit j1->released();
    app.processEvents();

    // --- Every hold-to-run button, released while the robot moves --------------------------

    // Puts the arm at `q` (nothing may move meanwhile: a stop is sent first if need be).
    auto place = [&](const std::array<double, 6> &q) {
        char line[160];
        std::snprintf(line, sizeof line, "place %g %g %g %g %g %g", q[0], q[1], q[2], q[3], q[4], q[5]);
        for (int tries = 0; tries < 100; ++tries) {
            if (sim.control(line).rfind("ok", 0) == 0) return true;
            rb->abortm();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            app.processEvents();
        }
        std::fprintf(stderr, "cannot place the arm: %s\n", line);
        return false;
    };
    auto setJointFields = [&](const std::array<double, 6> &q) {
        const char *const names[6] = {"Tch_Target_J1", "Tch_Target_J2", "Tch_Target_J3",
                                      "Tch_Target_J4", "Tch_Target_J5", "Tch_Target_J6"};
        for (int k = 0; k < 6; ++k)
            w->findChild<QLineEdit *>(names[k])->setText(jogcore::fieldText(q[static_cast<std::size_t>(k)]));
    };
    // Two-stage buttons ask YES / NO on the first press and stay armed (checked)
    // for a while after each release; later presses run.
    auto armed = [&](QAbstractButton *b) {
        for (int tries = 0; !b->isChecked() && tries < 3; ++tries) {
            MsgBox::prepareAnswer("YES");
            emit b->pressed();
            emit b->released();
            app.processEvents();
        }
        MsgBox::clearPreparedAnswers();
        if (!b->isChecked()) std::fprintf(stderr, "%s would not arm\n", qPrintable(b->objectName()));
        return b->isChecked();
    };

    struct Kind {
        std::string name;
        std::vector<ReleaseWire> releases;
        int moving = 0, skipped = 0;
    };
    std::vector<Kind> kinds;
    kinds.reserve(8); // references to them are kept while more are added
    auto kind = [&](const char *name) -> Kind & {
        for (auto &k : kinds)
            if (k.name == name) return k;
        kinds.push_back({name, {}, 0, 0});
        return kinds.back();
    };
    Kind &jogKind = kind("jog");
    jogKind.releases = jogReleases;
    jogKind.moving = static_cast<int>(jogReleases.size());

    // One held press, released once its motion reached the controller and
    // while the controller still runs it. False when nothing arrived to
    // release (the press is then let go and not counted).
    // Presses `b` until its motion reached the controller; false (and let go) when none did.
    auto pressUntilMotion = [&](QAbstractButton *b) {
        tap.clear();
        const auto pressed = Clock::now();
        emit b->pressed();
        if (motionArrival(tap, pressed, 3)) return true;
        emit b->released();
        app.processEvents();
        return false;
    };
    auto holdAndRelease = [&](QAbstractButton *b, Kind &k, double holdSeconds = 0) {
        if (!pressUntilMotion(b)) {
            ++k.skipped;
            return false;
        }
        for (const auto until = Clock::now() + std::chrono::duration<double>(holdSeconds);
             Clock::now() < until;)
            app.processEvents(QEventLoop::AllEvents, 5);
        const bool moving = std::atoi(sim.controlOk("buffered").c_str()) > 0;
        const auto released = Clock::now();
        emit b->released();
        Clock::time_point abort;
        if (!arrival(tap, 21, released, abort)) {
            std::fprintf(stderr, "%s: no abortm arrived\n", k.name.c_str());
            return false;
        }
        k.releases.push_back(releaseWire(tap.frames(), released, abort));
        k.moving += moving;
        app.processEvents();
        return true;
    };
    const std::array<double, 6> rest{0, 0, 90, 0, 90, 0};
    auto shifted = [&](double j1Offset) {
        std::array<double, 6> q = rest;
        q[0] += j1Offset;
        return q;
    };
    // Presses of a kind that found nothing to release are tried again, a few times over.
    const int budget = 2 * presses;

    // Hand alignment: the tool tilted a little off straight down is turned upright.
    {
        Kind &k = kind("Hand Alignment");
        for (int i = 0, tries = 0; i < presses && tries < budget; ++tries) {
            if (!place({0, 0, 90, 5, 80, 3}) || !armed(handAlign)) return 1;
            i += holdAndRelease(handAlign, k);
        }
    }

    // Move-to and back in joint coordinates (point to point): J1 60 degrees
    // either side, held a while so that back, which returns towards where the
    // move-to began, has some way to go.
    jointCoords->click();
    ptp->click();
    app.processEvents();
    {
        Kind &to = kind("move-to"), &from = kind("back");
        for (int i = 0, tries = 0; i < presses && tries < budget; ++tries) {
            setJointFields(shifted(i % 2 ? -60 : 60));
            if (!holdAndRelease(moveTo, to, 0.2)) continue;
            holdAndRelease(back, from);
            ++i;
        }
    }

    // A stall of the screen's thread while a jog or a move-to is held: the
    // release cannot come, the hold guard stops the motion.
    std::vector<double> jogStall, moveStall;
    {
        const int stalls = std::max(5, presses / 10);
        for (int i = 0; i < 2 * stalls; ++i) {
            const bool jog = i % 2 == 0;
            if (!place(rest)) return 1;
            if (!jog) setJointFields(shifted(i % 4 == 1 ? 60 : -60));
            QAbstractButton *b = jog ? j1 : moveTo;
            if (!pressUntilMotion(b)) continue;
            // The screen confirms the hold for a while, then stalls.
            for (const auto until = Clock::now() + std::chrono::milliseconds(100); Clock::now() < until;)
                app.processEvents(QEventLoop::AllEvents, 5);
            const auto stalled = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(2));
            Clock::time_point abort;
            const bool stopped = arrival(tap, 21, stalled, abort);
            emit b->released();
            app.processEvents();
            if (!stopped) {
                std::fprintf(stderr, "stall %d: no abortm arrived\n", i);
                return 1;
            }
            (jog ? jogStall : moveStall).push_back(ms(abort - stalled));
        }
    }

    // Home and encoder reset from 20 degrees away.
    {
        Kind &k = kind("Home");
        for (int i = 0, tries = 0; i < presses && tries < budget; ++tries) {
            if (!place(shifted(i % 2 ? -20 : 20)) || !armed(home)) return 1;
            i += holdAndRelease(home, k);
        }
    }
    {
        Kind &k = kind("Encoder Reset");
        setEncoderResetPosture(w, {0, 0, 145, 0, 0, 0});
        for (int i = 0, tries = 0; i < presses && tries < budget; ++tries) {
            if (!place(shifted(i % 2 ? -20 : 20)) || !armed(encReset)) return 1;
            i += holdAndRelease(encReset, k);
        }
    }

    // Cycle and Step over two joint targets far apart, added from the target
    // fields (arming the path check shows the page that adds them).
    place(rest);
    clearTargets->click();
    if (!armed(cycle)) return 1;
    for (double j : {60.0, -60.0}) {
        setJointFields(shifted(j));
        emit addTarget->pressed();
    }
    if (table->rowCount() != 2) {
        std::fprintf(stderr, "the target list has %d rows, not 2\n", table->rowCount());
        return 1;
    }
    for (auto [b, name] : {std::pair<QAbstractButton *, const char *>{cycle, "Cycle"}, {step, "Step"}}) {
        Kind &k = kind(name);
        for (int i = 0, tries = 0; i < presses && tries < budget; ++tries) {
            if (!armed(b)) return 1;
            i += holdAndRelease(b, k);
        }
    }

    // A held Cycle over 20 targets two degrees apart, from the first one.
    place(shifted(2));
    clearTargets->click();
    for (int k = 1; k <= 20; ++k) {
        setJointFields(shifted(2.0 * k));
        emit addTarget->pressed();
    }
    if (!armed(cycle)) return 1;
    emit cycle->pressed();
    long cycleSamples = 0;
    bool cycleStarted = false, finished = false;
    const auto cycleStart = Clock::now();
    long polls = 0;
    // Running until the arm stands still at the last target (or two minutes).
    const double cycleEmpty = longestEmptyWhile(
        sim,
        [&] {
            if (++polls % 50 == 0) {
                const double at = std::atof(sim.controlOk("joints").c_str());
                finished = std::fabs(at - 40) < 0.01 && sim.controlOk("buffered") == "0";
            }
            return !finished && ms(Clock::now() - cycleStart) < 120000;
        },
        false, &cycleSamples, &cycleStarted);
    emit cycle->released();
    app.processEvents();

    std::printf("nop round trip, median of %zu        : %8.3f ms (baseline)\n", rtt.size(), floor);
    std::printf("nop through the pendant's client       : %8.3f ms\n", stats(clientRtt).median);
    auto pressLine = [&](const char *link, std::size_t n, const Stats &st) {
        std::printf("%-39s: median %8.3f ms  p99 %8.3f ms  = %5.1f / %5.1f round trips (target p99 <= 12)\n",
                    ("press -> segment, " + std::string(link) + " link, " + std::to_string(n)).c_str(),
                    st.median, st.p99, st.median / floor, st.p99 / floor);
    };
    pressLine("idle", toSegment.size(), p);
    pressLine("woken", toSegmentWoken.size(), pw);
    // The press path's own floor: its ten exchanges at the controller's median answer time each.
    double pathFloor = 0;
    std::printf("controller answer time by command, median / p99:");
    for (int cmd : {44, 14, 24, 23, 25, 10, 11, 19, 7}) {
        const Stats st = stats(exchange[cmd]);
        pathFloor += st.median * (cmd == 24 ? 2 : 1);
        std::printf(" %d:%.3f/%.3f", cmd, st.median, st.p99);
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
    std::printf("held joint jog %.0f s                  : longest empty queue %.3f ms (%ld samples%s)\n",
                heldSeconds, longestEmpty, samples, started ? "" : ", queue never filled");
    std::printf("held cycle over 20 targets             : longest empty queue %.3f ms (%ld samples%s)\n",
                cycleEmpty, cycleSamples, finished && cycleStarted ? "" : ", list not finished");

    // Per kind: the figures, and for the releases past six round trips what
    // stood between the release and its abortm on the wire.
    bool releasesMet = true;
    std::string figure;
    for (const Kind &k : kinds) {
        std::vector<double> t;
        for (const auto &r : k.releases)
            t.push_back(r.ms);
        const Stats st = stats(t);
        const bool met = !t.empty() && st.p99 / floor <= 6;
        releasesMet = releasesMet && met;
        std::printf("release -> abortm, %-15s: median %7.3f ms  p99 %7.3f ms = %5.1f / %5.1f round trips "
                    "(%zu releases, %d while moving%s)\n",
                    k.name.c_str(), st.median, st.p99, st.median / floor, st.p99 / floor, t.size(), k.moving,
                    k.skipped ? (", " + std::to_string(k.skipped) + " presses moved nothing").c_str() : "");
        // Grouped by what stood before the abortm; the in-flight exchange's
        // answer time tells a slow controller from a release held up in the pendant.
        std::map<std::string, std::vector<double>> slow;
        for (const auto &r : k.releases) {
            if (r.ms / floor <= 6) continue;
            std::string why =
                "in flight " + (r.inFlight ? std::to_string(r.inFlight) : std::string("none")) + ", then";
            for (int c : r.before)
                why += " " + std::to_string(c);
            if (r.before.empty()) why += " nothing";
            slow[why].push_back(r.answered);
        }
        for (const auto &[why, answered] : slow) {
            std::string when;
            for (double a : answered)
                when += a < 0 ? " -" : " " + std::to_string(a).substr(0, 5);
            std::printf(
                "    past 6 round trips %3zu x: %s before the abortm; in-flight reply at (ms after the "
                "release):%s\n",
                answered.size(), why.c_str(), when.c_str());
        }
        char part[64];
        std::snprintf(part, sizeof part, "%s%.1f (%s)", figure.empty() ? "" : ", ", st.p99 / floor,
                      k.name.c_str());
        figure += part;
    }
    const double limit = static_cast<double>(motion::HoldGuard::kLimit.count());
    bool stallsMet = true;
    for (auto [name, v] :
         {std::pair<const char *, const std::vector<double> *>{"jog", &jogStall}, {"move-to", &moveStall}}) {
        const Stats st = stats(*v);
        const bool met = !v->empty() && st.p99 <= limit + 2 * floor;
        stallsMet = stallsMet && met;
        // The stall begins up to one confirmation period after the last confirmation, so below the limit is
        // usual.
        std::printf("stall -> abortm, held %-8s        : median %7.3f ms  p99 %7.3f ms; p99 - limit %+7.3f "
                    "ms = %+5.1f "
                    "round trips (%zu stalls of 2 s; limit %.0f ms)\n",
                    name, st.median, st.p99, st.p99 - limit, (st.p99 - limit) / floor, v->size(), limit);
    }
    std::printf("figure:   release -> abortm p99 in round trips: %s; press -> first segment p99 %.1f round "
                "trips (idle link), %.1f (woken link)\n",
                figure.c_str(), p.p99 / floor, pw.p99 / floor);
    std::printf("baseline: nop round trip to the same controller, median %.3f ms (this run)\n", floor);
    std::printf(
        "target:   every release p99 <= 6 round trips (%s); press p99 <= 12 round trips (idle link %s, "
        "woken link %s)\n",
        releasesMet ? "met" : "not met", p.p99 / floor <= 12 ? "met" : "not met",
        pw.p99 / floor <= 12 ? "met" : "not met");
    std::printf("target:   stall -> abortm p99 <= limit + 2 round trips (%s)\n",
                stallsMet ? "met" : "not met");
    w.reset();
    return 0;
}
