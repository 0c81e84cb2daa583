// Reading and writing back a 10,000-record teach file: TolvarTeachFile against
// Python's json module (load, then dumps with indent=4) on the same file in
// the same run. Prints both times and the ratio, and checks that both wrote
// the same bytes.
#include "bench/teach/teach_document.h"
#include "teach/tolvarteach_HRK.h"

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr int kRecords = 10000;
constexpr int kRounds = 5;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Python's rounds, one per line written to it, each timing itself so that
// its start-up is not counted. One process for all rounds: starting one per
// round would fork this process each time, and the copy-on-write marks the
// fork leaves on its memory would bill page faults to the next round here.
class PythonRounds {
public:
    explicit PythonRounds(const std::string &path) {
        const char *script =
            "import json, sys, time\n"
            "for _ in sys.stdin:\n"
            "    t0 = time.perf_counter()\n"
            "    with open(sys.argv[1], encoding='utf-8') as f: d = json.load(f)\n"
            "    with open(sys.argv[1] + '.py', 'w') as f: f.write(json.dumps(d, indent=4))\n"
            "    print(time.perf_counter() - t0, flush=True)\n";
        py_.start("python3", {"-c", script, QString::fromStdString(path)});
        if (!py_.waitForStarted(-1)) throw std::runtime_error("python3 does not start");
    }
    ~PythonRounds() {
        py_.closeWriteChannel();
        py_.waitForFinished(-1);
    }
    double round() {
        py_.write("\n");
        while (!py_.canReadLine())
            if (!py_.waitForReadyRead(-1))
                throw std::runtime_error("python3 failed: " + py_.readAllStandardError().toStdString());
        return py_.readLine().trimmed().toDouble();
    }

private:
    QProcess py_;
};

} // namespace

int main() {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/bench").toStdString();
    TolvarTeachFile::writeWholeFile(path, pyjson::dumps(bench::teachDocument(kRecords), 4));

    // Rounds alternate, so that a busy spell of the machine falls on both
    // sides alike; each keeps its best round. The save flushes its file to
    // disk (Python's write does not); the file system would make it flush
    // Python's freshly written file too, so the disk is brought up to date
    // before each round, outside the times.
    double ours = 1e9, python = 1e9;
    try {
        PythonRounds py(path);
        for (int r = 0; r < kRounds; ++r) {
            ::sync();
            auto t0 = std::chrono::steady_clock::now();
            TolvarTeachFile f(path, path + ".ours");
            f.readDataFrame();
            f.writeDataFrame();
            ours = std::min(ours, seconds(t0));
            ::sync();
            python = std::min(python, py.round());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const bool same =
        TolvarTeachFile::readWholeFile(path + ".ours") == TolvarTeachFile::readWholeFile(path + ".py");
    std::printf("teach file read+write, %d records, best of %d alternating rounds\n", kRecords, kRounds);
    std::printf("  TolvarTeachFile: %.4f s\n", ours);
    std::printf("  python3 json:    %.4f s\n", python);
    std::printf("  ratio:           %.1fx (target >= 10x); output %s Python's\n", python / ours,
                same ? "byte-identical to" : "DIFFERS from");
    std::printf("figure:   TolvarTeachFile read+write of %d records %.4f s\n", kRecords, ours);
    std::printf("baseline: python3 json load + dumps(indent=4) of the same file %.4f s (this run)\n", python);
    std::printf("target:   >= 10x faster with the same bytes: %.1fx (%s)\n", python / ours,
                python / ours >= 10 && same ? "met" : "not met");
    return same ? 0 : 1;
}
