// Resident memory of the idle pendant against the virtual controller, beside
// that of an empty Qt window of the same size, both measured in this run.
//
//   bench_memory [seconds (default 60)]
//
// Each runs as a process of its own (this program again with --pendant, and
// the program empty_window) on the offscreen platform; both start
// together and are measured together, `seconds` after their start. The
// pendant runs its whole start-up and has shown every page of its main window
// and of its help once by then.
#include "pendant_process.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace benchpendant;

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
    return benchMain(argc, argv, "bench_memory", [](int seconds) {
        PendantRun run;
        const auto start = Clock::now();
        Child pendant = run.start();
        Child empty(EMPTY_WINDOW, {"empty_window"});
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
    });
}
