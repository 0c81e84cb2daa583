// Exchanges per second of the command client against the virtual controller,
// and of a raw blocking ping-pong carrying the same bytes over the same
// loopback to the same server, measured in one run; their ratio shows what the
// client itself costs (framing, lock, parsing, conversions).
//
// A loopback ping-pong is dominated by how fast the two ends wake each other:
// a core that dozes off between exchanges makes one block several times slower
// than the next. So client and raw exchanges alternate one for one, the figure
// is the median of the per-pair ratios (with their spread), and both ends are
// pinned: once to the same core, once to different cores, each reported.
//
//   bench_link [path/to/qx90-sim] [exchanges-per-block]
//
// Without a virtual controller (not built) it falls back to a small echo
// server in this process that answers every request with a fixed reply, and
// says so.
#include "link/rblib3.h"
#include "platform/tcp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kRequest = R"({"cmd": 19, "params": [5]})"; // syssts(5), the most frequent command

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// qx90-sim on a free loopback port; stopped by its process id when done.
struct Sim {
    pid_t pid = -1;
    int port = 0;
    FILE *out = nullptr; // kept open while it runs, so its later lines find a reader
    ~Sim() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (out) std::fclose(out);
    }
    bool start(const std::string &path) {
        if (::access(path.c_str(), X_OK) != 0) return false;
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, STDERR_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execl(path.c_str(), path.c_str(), "--host", "127.0.0.1", "--port", "0", "--control-port", "off",
                    "--shm-name", "none", static_cast<char *>(nullptr));
            std::_Exit(127);
        }
        ::close(fds[1]);
        out = ::fdopen(fds[0], "r");
        char line[256];
        while (out && std::fgets(line, sizeof line, out)) {
            std::sscanf(line, "listening command %*s %d", &port);
            if (std::string(line).rfind("ready", 0) == 0) break;
        }
        return port > 0;
    }
};

// Pins thread `tid` (0: the calling one) to `cpu`.
bool pinThread(pid_t tid, int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return ::sched_setaffinity(tid, sizeof set, &set) == 0;
}

// Pins every thread of process `pid`; threads it starts later inherit the pin.
bool pinProcess(pid_t pid, int cpu) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR *d = ::opendir(dir.c_str());
    if (!d) return false;
    bool ok = true;
    while (dirent *e = ::readdir(d))
        if (e->d_name[0] != '.') ok = pinThread(static_cast<pid_t>(std::atoi(e->d_name)), cpu) && ok;
    ::closedir(d);
    return ok;
}

// Stand-in server: answers every request with [true, 0, 8] under its own
// command number, one thread per connection.
struct Echo {
    std::atomic<int> cpu{-1}; // where new connections are served; -1: anywhere
    platform::TcpListener listener = platform::TcpListener::listen("127.0.0.1", 0);
    std::thread thread;
    std::vector<std::thread> talkers;
    std::vector<platform::TcpStream *> open;
    std::mutex m;
    Echo() {
        thread = std::thread([this] {
            for (;;) {
                auto s = std::make_shared<platform::TcpStream>();
                try {
                    *s = listener.accept();
                } catch (const std::exception &) {
                    return;
                }
                std::lock_guard<std::mutex> g(m);
                open.push_back(s.get());
                talkers.emplace_back([this, s] {
                    if (cpu >= 0) pinThread(0, cpu);
                    talk(*s);
                });
            }
        });
    }
    static void talk(platform::TcpStream &s) {
        std::string buf;
        try {
            for (;;) {
                std::string chunk = s.readSome(4096);
                if (chunk.empty()) return;
                buf += chunk;
                while (std::size_t n = pyjson::completeLength(buf)) {
                    long long cmd = pyjson::loads(buf.substr(0, n)).at("cmd").asInt();
                    buf.erase(0, n);
                    s.writeAll("{\"cmd\": " + std::to_string(cmd) + ", \"results\": [true, 0, 8]}");
                }
            }
        } catch (const std::exception &) {
        }
    }
    ~Echo() {
        listener.interrupt();
        thread.join();
        for (auto *s : open)
            s->interrupt();
        for (auto &t : talkers)
            t.join();
    }
};

// One raw exchange: write the request bytes, read until the reply's bytes are all in.
void rawExchange(platform::TcpStream &s, std::size_t replySize) {
    s.writeAll(kRequest);
    std::size_t got = 0;
    while (got < replySize) {
        std::string chunk = s.readSome(replySize - got);
        if (chunk.empty()) throw std::runtime_error("server closed the connection");
        got += chunk.size();
    }
}

struct Spread {
    double median, low, high; // median and 10th / 90th percentiles
};
Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return {v[n / 2], v[n / 10], v[(n * 9) / 10 < n ? (n * 9) / 10 : n - 1]};
}

struct Placement {
    const char *name;
    int clientCpu, serverCpu;
};

struct Result {
    Spread ratio, client, raw; // client/raw per pair; exchanges/s of each side
};

// Pairs of client and raw blocks on fresh connections made after the pin, so
// that the server's connection threads inherit it.
Result measure(int port, int perBlock, int pairs) {
    rblib3::Robot rb("127.0.0.1", port);
    if (!rb.open()) throw std::runtime_error("cannot connect to the server");
    platform::TcpStream raw = platform::TcpStream::connect("127.0.0.1", port);

    // The reply's size, learnt once, so the raw loop moves exactly the same bytes.
    raw.writeAll(kRequest);
    std::string reply;
    while (pyjson::completeLength(reply) == 0)
        reply += raw.readSome(4096);
    const std::size_t replySize = reply.size();

    auto client = [&] {
        pyjson::Value v = rb.syssts(5);
        if (!v.isArray() || !v[0].truthy()) throw std::runtime_error("syssts failed: " + pyjson::dumps(v));
    };
    auto bare = [&] { rawExchange(raw, replySize); };
    // One pair: perBlock client and perBlock raw exchanges, one for one in
    // alternating order, so that both meet the same moment's load. Each side
    // counts by its median exchange: on a busy machine a few exchanges wait
    // for a whole time slice of another program, which says nothing about
    // either side's own cost.
    std::vector<double> clientTimes(perBlock), rawTimes(perBlock);
    auto pair = [&](double &clientTime, double &rawTime) {
        for (int i = 0; i < perBlock; ++i) {
            const double t0 = seconds();
            if (i % 2)
                bare();
            else
                client();
            const double t1 = seconds();
            if (i % 2)
                client();
            else
                bare();
            const double t2 = seconds();
            clientTimes[i] = i % 2 ? t2 - t1 : t1 - t0;
            rawTimes[i] = i % 2 ? t1 - t0 : t2 - t1;
        }
        clientTime = spread(clientTimes).median;
        rawTime = spread(rawTimes).median;
    };
    double c, r;
    for (int i = 0; i < 4; ++i) // warm-up of both paths
        pair(c, r);
    std::vector<double> ratios, clientRates, rawRates;
    for (int p = 0; p < pairs; ++p) {
        pair(c, r);
        ratios.push_back(r / c);
        clientRates.push_back(1 / c);
        rawRates.push_back(1 / r);
    }
    rb.close();
    return {spread(ratios), spread(clientRates), spread(rawRates)};
}

double loadAverage() {
    double one = -1;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &one) != 1) one = -1;
        std::fclose(f);
    }
    return one;
}

} // namespace

int main(int argc, char **argv) {
    const std::string simPath = argc > 1 ? argv[1] : PENDANT_BINARY_DIR "/sim/qx90-sim";
    const int perBlock = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    const int pairs = 41;

    Sim sim;
    std::unique_ptr<Echo> echo;
    int port;
    if (sim.start(simPath)) {
        port = sim.port;
        std::printf("server: qx90-sim %s (port %d)\n", simPath.c_str(), port);
    } else {
        echo = std::make_unique<Echo>();
        port = echo->listener.port();
        std::printf("server: in-process echo server (no qx90-sim at %s)\n", simPath.c_str());
    }

    // The first two processors this process may use.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
        if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
    std::vector<Placement> placements = {{"same core", cpus[0], cpus[0]}};
    if (cpus.size() > 1) placements.push_back({"different cores", cpus[0], cpus[1]});

    const double loadBefore = loadAverage();
    std::printf(
        "load average (1 min) %.2f on %ld processors; %d pairs of %d exchanges each way per placement\n",
        loadBefore, ::sysconf(_SC_NPROCESSORS_ONLN), pairs, perBlock);
    std::vector<std::pair<Placement, Result>> results;
    try {
        for (const Placement &pl : placements) {
            if (echo) {
                echo->cpu = pl.serverCpu;
            } else if (!pinProcess(sim.pid, pl.serverCpu)) {
                throw std::runtime_error("cannot pin the virtual controller's threads");
            }
            if (!pinThread(0, pl.clientCpu)) throw std::runtime_error("cannot pin the client thread");
            const Result r = measure(port, perBlock, pairs);
            results.emplace_back(pl, r);
            std::printf("%-16s Robot::syssts %8.0f /s  raw %8.0f /s  client/raw median %.3f (p10 %.3f, p90 "
                        "%.3f)\n",
                        pl.name, r.client.median, r.raw.median, r.ratio.median, r.ratio.low, r.ratio.high);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_link: %s\n", e.what());
        return 1;
    }
    std::printf("request %zu bytes; load average (1 min) after: %.2f\n", kRequest.size(), loadAverage());

    bool met = true;
    std::string figure, baseline, target;
    for (const auto &[pl, r] : results) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "%s%s %.0f exchanges/s", figure.empty() ? "" : "; ", pl.name,
                      r.client.median);
        figure += buf;
        std::snprintf(buf, sizeof buf, "%s%s %.0f exchanges/s", baseline.empty() ? "" : "; ", pl.name,
                      r.raw.median);
        baseline += buf;
        std::snprintf(buf, sizeof buf, "%s%s %.3f (p10 %.3f)", target.empty() ? "" : "; ", pl.name,
                      r.ratio.median, r.ratio.low);
        target += buf;
        met = met && r.ratio.median >= 0.9;
    }
    std::printf("figure:   Robot::syssts, median of %d pairs: %s\n", pairs, figure.c_str());
    std::printf("baseline: raw TCP ping-pong with the same texts, interleaved (this run): %s\n",
                baseline.c_str());
    std::printf("target:   client/raw >= 0.9, median of per-pair ratios at load %.2f: %s (%s)\n", loadBefore,
                target.c_str(), met ? "met" : "not met");
    return 0;
}
