// Exchanges per second of the command client against the virtual controller,
// and of a raw blocking ping-pong carrying the same bytes over the same
// loopback to the same server, measured in one run; their ratio shows what the
// client itself costs (framing, lock, parsing, conversions).
//
//   bench_link [path/to/qx90-sim] [exchanges-per-round]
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
#include <fcntl.h>
#include <memory>
#include <mutex>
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

// Stand-in server: answers every request with [true, 0, 8] under its own
// command number, one thread per connection.
struct Echo {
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
                talkers.emplace_back([s] { talk(*s); });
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

} // namespace

int main(int argc, char **argv) {
    const std::string simPath = argc > 1 ? argv[1] : PENDANT_BINARY_DIR "/sim/qx90-sim";
    const int perRound = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const int rounds = 20;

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

    try {
        rblib3::Robot rb("127.0.0.1", port);
        if (!rb.open()) throw std::runtime_error("cannot connect to the server");
        platform::TcpStream raw = platform::TcpStream::connect("127.0.0.1", port);

        // The reply's size, learnt once, so the raw loop moves exactly the same bytes.
        raw.writeAll(kRequest);
        std::string reply;
        while (pyjson::completeLength(reply) == 0)
            reply += raw.readSome(4096);
        const std::size_t replySize = reply.size();

        for (int i = 0; i < 200; ++i) { // warm-up of both paths
            rb.syssts(5);
            rawExchange(raw, replySize);
        }
        // Rounds alternate so that both see the same machine load; the best round counts.
        double bestClient = 0, bestRaw = 0;
        for (int r = 0; r < rounds; ++r) {
            double t0 = seconds();
            for (int i = 0; i < perRound; ++i) {
                pyjson::Value v = rb.syssts(5);
                if (!v.isArray() || !v[0].truthy())
                    throw std::runtime_error("syssts failed: " + pyjson::dumps(v));
            }
            double t1 = seconds();
            for (int i = 0; i < perRound; ++i)
                rawExchange(raw, replySize);
            double t2 = seconds();
            bestClient = std::max(bestClient, perRound / (t1 - t0));
            bestRaw = std::max(bestRaw, perRound / (t2 - t1));
        }
        rb.close();
        std::printf("request %zu bytes, reply %zu bytes, %d rounds of %d exchanges\n", kRequest.size(),
                    replySize, rounds, perRound);
        std::printf("Robot::syssts          %10.0f exchanges/s\n", bestClient);
        std::printf("raw TCP ping-pong      %10.0f exchanges/s\n", bestRaw);
        std::printf("ratio client/raw       %10.3f (target >= 0.9)\n", bestClient / bestRaw);
        std::printf("figure:   Robot::syssts %.0f exchanges/s\n", bestClient);
        std::printf("baseline: raw TCP ping-pong with the same texts %.0f exchanges/s (this run)\n", bestRaw);
        std::printf("target:   client/raw >= 0.9: %.3f (%s)\n", bestClient / bestRaw,
                    bestClient / bestRaw >= 0.9 ? "met" : "not met");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_link: %s\n", e.what());
        return 1;
    }
    return 0;
}
