// Cost of the I/O watch's round against the virtual controller on loopback,
// through a recording relay that counts the requests reaching the controller.
//
// The round runs as the watch runs it (inputs read, then arm inputs, model,
// outputs and arm outputs from the status words) on the real forms, back to
// back instead of once a second: once with nothing changing, once with all
// 16 inputs changing every round. Per round it prints the ioctrl exchanges
// (target: one per word pair read, i.e. one) and the CPU time of the calling
// thread, widget updates included, against one bare ioctrl read through the
// same client, measured in the same run.
//
// bench_io [rounds (default 200)]
#include "../support/tapped_controller.h"

#include "app/vexo.h"
#include "app/watch.h"
#include "device/device.h"
#include "io/IO_Control.h"
#include "link/rblib3.h"
#include "model/io_words.h"
#include "tests/support/composed_window.h"
#include "ui/io_page.h"
#include "ui/mainwindow.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Cost {
    double exchanges, cpuMs;
};

Cost measure(WireTap &tap, int rounds, const std::function<void(int)> &round) {
    tap.clear();
    const double t0 = threadCpuMs();
    for (int i = 0; i < rounds; ++i)
        round(i);
    const double cpu = threadCpuMs() - t0;
    return {static_cast<double>(tap.requests(15).size()) / rounds, cpu / rounds};
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchpendant::TappedController link;
    if (!link.open()) return 1;
    simtest::SimProcess &sim = link.sim;
    WireTap &tap = link.tap;
    const std::shared_ptr<rblib3::Robot> &rb = link.rb;

    ComposedWindow root = ComposedWindow::make();
    MainWindow &window = *root;
    IOSet io([rb] { return rb; });
    IoPage page(&window, io, window.statusLabel(), &root.root().history());
    TeachOutputs teach(&window, io, window.statusLabel(), &root.root().history());
    VEXO idle(platform::ssh::SshSettings{}, VEXO::Hooks{});
    IoWords words;
    IO_Checker watch(idle, words, ioMonitor(io));
    words.setArm((1 << 16) | 1);
    words.setDigital(1 << 17);

    // Baseline: one bare read exchange through the same client and relay.
    const Cost bare = measure(
        tap, rounds, [&](int) { rb->ioctrl(0, 4294967295ll, 4294967295ll, 4294967295ll, 4294967295ll); });

    watch.round(); // first round paints everything
    const Cost steady = measure(tap, rounds, [&](int) { watch.round(); });
    const int changing = std::max(1, rounds / 10); // each waits 16 settle pauses
    const Cost busy = measure(tap, changing, [&](int i) {
        sim.controlOk(i % 2 ? "io 0 0" : "io 0 65535");
        watch.round();
    });

    std::printf("I/O round, inputs steady: %.2f ioctrl exchanges, %.3f ms CPU (%.2fx bare, %.3f %% of a core "
                "at 1 s)\n",
                steady.exchanges, steady.cpuMs, steady.cpuMs / bare.cpuMs, steady.cpuMs / 10.0);
    std::printf("I/O round, all 16 inputs changing: %.2f ioctrl exchanges, %.3f ms CPU (%.2fx bare)\n",
                busy.exchanges, busy.cpuMs, busy.cpuMs / bare.cpuMs);
    std::printf("figure:   I/O round %.2f ioctrl exchanges (inputs steady), %.2f (all changing)\n",
                steady.exchanges, busy.exchanges);
    std::printf("baseline: one bare ioctrl exchange: %.3f ms CPU\n", bare.cpuMs);
    std::printf("target:   1 ioctrl exchange per word pair read (1 per round)\n");
    return steady.exchanges == 1.0 && busy.exchanges == 1.0 ? 0 : 1;
}
