// CPU use of the idle pendant connected to the virtual controller (its status
// reader, watch threads and link probes running), beside that of an empty Qt
// window of the same size, both over the same stretch of time in this run.
//
//   bench_idle_cpu [seconds (default 60)]
//
// Both run as processes of their own on the offscreen platform. The stretch
// starts once the pendant is up, has shown every page once and has settled.
#include "cpu_time.h"
#include "pendant_process.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace benchpendant;

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

} // namespace

int main(int argc, char **argv) {
    return benchMain(argc, argv, "bench_idle_cpu", [](int seconds) {
        PendantRun run;
        Child pendant = run.start();
        Child empty(EMPTY_WINDOW, {"empty_window"});
        const auto deadline = Clock::now() + std::chrono::seconds(180);
        if (!pendant.waitFor("visited", deadline)) throw std::runtime_error("the pendant did not come up");
        if (!empty.waitFor("visited", deadline)) throw std::runtime_error("the empty window did not come up");
        // Its threads start a second apart and the help's buffers go on the next turn.
        std::this_thread::sleep_for(std::chrono::seconds(5));

        const double load = loadAverage();
        const auto from = Clock::now();
        const double p0 = cpuSeconds(pendant.pid), e0 = cpuSeconds(empty.pid);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double p1 = cpuSeconds(pendant.pid), e1 = cpuSeconds(empty.pid);
        const double wall = std::chrono::duration<double>(Clock::now() - from).count();
        const double pendantPct = 100 * (p1 - p0) / wall, emptyPct = 100 * (e1 - e0) / wall;

        std::printf("measured over %.1f s; load average at the start %.2f\n", wall, load);
        std::printf("figure:   idle pendant connected to the virtual controller: %.2f %% of one core\n",
                    pendantPct);
        std::printf(
            "baseline: empty Qt window 1280x800 on the same platform (this run): %.2f %% of one core\n",
            emptyPct);
        std::printf("target:   pendant <= 3 %% of one core: %.2f %% (%s)\n", pendantPct,
                    pendantPct <= 3 ? "met" : "not met");
    });
}
