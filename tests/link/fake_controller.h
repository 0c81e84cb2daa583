// A scriptable command server on loopback: records every request it reads and
// answers with canned replies, so that the client's transport can be driven
// through its odd cases (split, wrong, missing and oversized replies).
#pragma once

#include "link/command_ids.h"
#include "platform/pyjson.h"
#include "platform/tcp.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace fake {

// What the server does with one request: the pieces it sends one after the
// other (a short pause between them, so they reach the client as separate
// reads), then optionally hangs up. No pieces and no hang-up = stays silent.
struct Reply {
    std::vector<std::string> pieces;
    bool hangUp = false;
    bool reset = false; // hang up with a TCP reset: the client's read fails
};

// The reply a controller sends for `cmd` with `results` (a JSON list text).
inline std::string answer(int cmd, const std::string &results) {
    return "{\"cmd\": " + std::to_string(cmd) + ", \"results\": " + results + "}";
}

class Controller {
public:
    // The default answer: version [true, 0, versionMinor], syssts [true, typ],
    // position queries ten zeros after true, everything else [true].
    explicit Controller(int versionMinor = 7) : minor_(versionMinor) {
        listener_ = platform::TcpListener::listen("127.0.0.1", 0);
        thread_ = std::thread([this] { serve(); });
    }
    ~Controller() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
            if (conn_) conn_->interrupt();
        }
        listener_.interrupt();
        thread_.join();
    }

    int port() const { return listener_.port(); }

    // Replies for the next requests, in order, before the default ones.
    void queue(Reply r) {
        std::lock_guard<std::mutex> g(m_);
        script_.push_back(std::move(r));
    }
    void queue(std::string whole) { queue(Reply{{std::move(whole)}, false}); }

    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> g(m_);
        return requests_;
    }
    std::string lastRequest() {
        std::lock_guard<std::mutex> g(m_);
        return requests_.empty() ? std::string() : requests_.back();
    }
    int connections() {
        std::lock_guard<std::mutex> g(m_);
        return connections_;
    }
    // Waits until `n` requests have arrived (the client may not wait for replies).
    void waitForRequests(std::size_t n) {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [&] { return requests_.size() >= n || stop_; });
    }

private:
    void serve() {
        for (;;) {
            platform::TcpStream s;
            try {
                s = listener_.accept();
            } catch (const platform::SocketError &) {
                return;
            }
            {
                std::lock_guard<std::mutex> g(m_);
                if (stop_) return;
                conn_ = &s;
                ++connections_;
            }
            talk(s);
            std::lock_guard<std::mutex> g(m_);
            conn_ = nullptr;
        }
    }

    void talk(platform::TcpStream &s) {
        std::string buf;
        try {
            for (;;) {
                std::size_t n;
                while ((n = pyjson::completeLength(buf)) == 0) {
                    std::string chunk = s.readSome(4096);
                    if (chunk.empty()) return;
                    buf += chunk;
                }
                std::string text = buf.substr(0, n);
                buf.erase(0, n);
                Reply r;
                {
                    std::lock_guard<std::mutex> g(m_);
                    requests_.push_back(text);
                    if (!script_.empty()) {
                        r = std::move(script_.front());
                        script_.pop_front();
                    } else {
                        r = defaultReply(text);
                    }
                }
                cv_.notify_all();
                for (std::size_t i = 0; i < r.pieces.size(); ++i) {
                    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    s.writeAll(r.pieces[i]);
                }
                if (r.reset) {
                    linger hard{1, 0};
                    ::setsockopt(s.fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                    return;
                }
                if (r.hangUp) return;
            }
        } catch (const std::exception &) {
        }
    }

    Reply defaultReply(const std::string &text) const {
        pyjson::Value req = pyjson::loads(text);
        int cmd = static_cast<int>(req.at("cmd").asInt());
        using Id = rblib3::CommandIds;
        if (cmd == Id::_VERSION) return {{answer(cmd, "[true, 0, " + std::to_string(minor_) + "]")}, false};
        // A status query answers with its own type, so a reply shows whose it is.
        if (cmd == Id::_SYSSTS)
            return {{answer(cmd, "[true, " + pyjson::dumps(req.at("params")[0]) + "]")}, false};
        // Position queries answer with a zero pose or joint set, long enough to convert.
        if (cmd == Id::_MARK || cmd == Id::_JMARK || cmd == Id::_J2R || cmd == Id::_R2J ||
            cmd == Id::_MARK_MT || cmd == Id::_J2R_MT || cmd == Id::_R2J_MT || cmd == Id::_MMARK)
            return {{answer(cmd, "[true, 0, 0, 0, 0, 0, 0, 0, 0, 0]")}, false};
        return {{answer(cmd, "[true]")}, false};
    }

    int minor_;
    platform::TcpListener listener_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Reply> script_;
    std::vector<std::string> requests_;
    platform::TcpStream *conn_ = nullptr;
    int connections_ = 0;
    bool stop_ = false;
};

} // namespace fake
