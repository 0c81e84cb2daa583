// Reading and writing back a 10,000-record teach file: TolvarTeachFile against
// Python's json module (load, then dumps with indent=4) on the same file in
// the same run. Prints both times and the ratio.
#include "teach/tolvarteach_HRK.h"

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

using pyjson::Value;

namespace {

constexpr int kRecords = 10000;
constexpr int kRounds = 3;

Value record(int i) {
    Value r = Value::object();
    r.set("idx", i + 1);
    r.set("PositionName", "pos" + std::to_string(i / 4));
    r.set("Array", i % 4);
    r.set("DataType", 1 + i % 5);
    r.set("Replace", i % 2);
    r.set("DateTime", "2021-03-04 09:05:07");
    const char *reals[] = {"PosX", "PosY", "PosZ", "PosRz", "PosRy", "PosRx"};
    for (int k = 0; k < 6; ++k)
        r.set(reals[k], (i * 7 + k) * 0.123 - 250.0);
    r.set("PosPosture", i % 8);
    r.set("PosMulti", i % 3 ? 0 : 0xF101);
    for (int k = 1; k <= 6; ++k)
        r.set("Jnt" + std::to_string(k), (i + k) * 1.5e-3 - 90.0);
    for (int k = 1; k <= 6; ++k)
        r.set("Pls" + std::to_string(k), 1000000LL * k + i);
    r.set("VarInt", i);
    r.set("VarFloat", i / 3.0);
    r.set("FrameNo", 0);
    r.set("ToolNo", i % 4);
    r.set("RobotNo", 1);
    r.set("Description", "Punkt f\xc3\xbcr Teil " + std::to_string(i));
    return r;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main() {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/bench").toStdString();
    Value records = Value::array();
    for (int i = 0; i < kRecords; ++i)
        records.push_back(record(i));
    Value doc = Value::object();
    doc.set("version", "100");
    doc.set("teach_data", records);
    doc.set("frame_offset", Value::array());
    doc.set("tool_offset", Value::array());
    TolvarTeachFile::writeWholeFile(path, pyjson::dumps(doc, 4));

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
