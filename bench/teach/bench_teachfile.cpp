// Reading and writing back a 10,000-record teach file: TolvarTeachFile against
// Python's json module (load, then dumps with indent=4) on the same file in
// the same run. Prints both times and the ratio.
#include "bench/teach/teach_document.h"
#include "teach/tolvarteach_HRK.h"

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kRecords = 10000;
constexpr int kRounds = 3;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main() {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/bench").toStdString();
    TolvarTeachFile::writeWholeFile(path, pyjson::dumps(bench::teachDocument(kRecords), 4));

    double ours = 1e9;
    for (int r = 0; r < kRounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        TolvarTeachFile f(path, path + ".ours");
        f.readDataFrame();
        f.writeDataFrame();
        ours = std::min(ours, seconds(t0));
    }

    // Python times itself, so that its start-up is not counted.
    const char *script = "import json, sys, time\n"
                         "best = 1e9\n"
                         "for _ in range(int(sys.argv[2])):\n"
                         "    t0 = time.perf_counter()\n"
                         "    with open(sys.argv[1], encoding='utf-8') as f: d = json.load(f)\n"
                         "    with open(sys.argv[1] + '.py', 'w') as f: f.write(json.dumps(d, indent=4))\n"
                         "    best = min(best, time.perf_counter() - t0)\n"
                         "print(best)\n";
    QProcess py;
    py.start("python3", {"-c", script, QString::fromStdString(path), QString::number(kRounds)});
    if (!py.waitForFinished(-1) || py.exitCode() != 0) {
        std::fprintf(stderr, "python3 failed: %s\n", py.readAllStandardError().constData());
        return 1;
    }
    const double python = py.readAllStandardOutput().trimmed().toDouble();
    std::printf("teach file read+write, %d records\n", kRecords);
    std::printf("  TolvarTeachFile: %.4f s\n", ours);
    std::printf("  python3 json:    %.4f s\n", python);
    std::printf("  ratio:           %.1fx (target >= 10x)\n", python / ours);
    std::printf("figure:   TolvarTeachFile read+write of %d records %.4f s\n", kRecords, ours);
    std::printf("baseline: python3 json load + dumps(indent=4) of the same file %.4f s (this run)\n", python);
    std::printf("target:   >= 10x faster: %.1fx (%s)\n", python / ours,
                python / ours >= 10 ? "met" : "not met");
    return 0;
}
