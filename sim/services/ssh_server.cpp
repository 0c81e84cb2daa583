#include "sim/services/ssh_server.h"

#include "platform/log.h"
#include "platform/thread_name.h"
#include "sim/services/commands.h"
#include "sim/services/files.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim::services {

// Every served command line, for tracing (QT_LOGGING_RULES="qx90.sim.ssh.debug=true").
Q_LOGGING_CATEGORY(lcCommands, "qx90.sim.ssh", QtInfoMsg)

struct SshServer::Connection {
    ssh_session session = nullptr;
    std::thread thread;
    // Set as the thread's last step, after the disconnect, so once it is true the client's
    // connection is closed and a join returns quickly.
    std::atomic<bool> done{false};
    std::atomic<bool> busy{false}; // a command is running
    std::mutex socketMutex;
    bool socketOpen = true; // guarded by socketMutex; the fd may be reused once closed
};

namespace {

// Compares without leaking through timing where the two differ.
bool samePassword(const std::string &a, const std::string &b) {
    // The zero padding below would make "ab" equal to "ab" plus a NUL byte, so unequal lengths
    // start diff at 1. Differences are only ORed in, with no early exit: the loop covers the
    // longer length whatever matches.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

// The caller must free the returned key or hand it on. An existing file that cannot be read is an
// error and is not replaced, since clients that remember the old key would meet a changed
// identity.
ssh_key loadOrMakeHostKey(const std::string &file) {
    ssh_key key = nullptr;
    if (::access(file.c_str(), F_OK) == 0) {
        if (ssh_pki_import_privkey_file(file.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK)
            throw std::runtime_error("cannot read host key " + file);
        return key;
    }
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK)
        throw std::runtime_error("cannot make a host key");
    // Written under a temporary name and renamed, so a half-written key never
    // becomes the controller's identity.
    const std::string tmp = file + ".new";
    ::unlink(tmp.c_str());
    // Makes the file private from its creation, before the chmod below. The mask applies to the
    // whole process, so the old one is put back right after the export.
    const mode_t old = ::umask(077);
    const int rc = ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, tmp.c_str());
    ::umask(old);
    if (rc != SSH_OK || ::chmod(tmp.c_str(), 0600) != 0 || std::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        ssh_key_free(key);
        throw std::runtime_error("cannot write host key " + file);
    }
    qCInfo(lcSim, "ssh: new host key written to %s", file.c_str());
    return key;
}

std::string publicKeyText(ssh_key key) {
    char *b64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK) throw std::runtime_error("cannot export host key");
    std::string text = std::string(ssh_key_type_to_char(ssh_key_type(key))) + " " + b64;
    ssh_string_free_char(b64);
    return text;
}

// Connects a running command to its client through one channel. The first failed write sets
// broken_, which is never cleared: later output is dropped, in() returns 0 and clientGone()
// answers true without touching the channel.
class ChannelIo : public CommandIo {
public:
    ChannelIo(ssh_session s, ssh_channel ch) : s_(s), ch_(ch) {}
    void out(const std::string &data) override { write(data, false); }
    void err(const std::string &data) override { write(data, true); }
    std::size_t in(char *buf, std::size_t len) override {
        if (broken_) return 0;
        // Waits at most 60 seconds. End of input, a timeout and an error all come back as 0, so
        // the caller cannot tell them apart.
        const int n = ssh_channel_read_timeout(ch_, buf, static_cast<uint32_t>(len), 0, 60000);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    bool clientGone() override {
        if (broken_) return true;
        // Polling without a wait lets libssh take in packets that have arrived, so a close sent by
        // the client shows in the tests below.
        ssh_channel_poll_timeout(ch_, 0, 0);
        return ssh_channel_is_closed(ch_) || !ssh_is_connected(s_);
    }

private:
    void write(const std::string &data, bool toErr) {
        std::size_t done = 0;
        while (!broken_ && done < data.size()) {
            // 70000 bytes go out as 32768, 32768 and 4464 when each write is accepted whole; a
            // shorter write just moves done by what was taken.
            const uint32_t k = static_cast<uint32_t>(std::min<std::size_t>(data.size() - done, 32768));
            const int n = toErr ? ssh_channel_write_stderr(ch_, data.data() + done, k)
                                : ssh_channel_write(ch_, data.data() + done, k);
            if (n <= 0) {
                broken_ = true;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    ssh_session s_;
    ssh_channel ch_;
    bool broken_ = false;
};

} // namespace

SshServer::SshServer(SshServerConfig config) : config_(std::move(config)) {}

SshServer::~SshServer() { stop(); }

void SshServer::start() {
    ssh_key key = loadOrMakeHostKey(config_.hostKeyFile);
    // The key still belongs to this function here, so a failed export or write has to free it.
    try {
        publicKey_ = publicKeyText(key);
        writeFileAtomically(config_.hostKeyFile + ".pub", publicKey_ + " qx90-sim\n", 0600);
    } catch (...) {
        ssh_key_free(key);
        throw;
    }
    ssh_bind b = ssh_bind_new();
    bind_ = b;
    bool no = false;
    ssh_bind_options_set(b, SSH_BIND_OPTIONS_PROCESS_CONFIG, &no);
    ssh_bind_options_set(b, SSH_BIND_OPTIONS_BINDADDR, config_.bindAddress.c_str());
    int port = config_.port;
    ssh_bind_options_set(b, SSH_BIND_OPTIONS_BINDPORT, &port);
    // The bind owns the key from here on.
    ssh_bind_options_set(b, SSH_BIND_OPTIONS_IMPORT_KEY, key);
    if (ssh_bind_listen(b) != SSH_OK) {
        // The error text belongs to the bind, so it is copied before the bind is freed. Clearing
        // bind_ then makes stop() do nothing.
        const std::string err = ssh_get_error(b);
        ssh_bind_free(b);
        bind_ = nullptr;
        throw std::runtime_error("ssh: cannot listen on " + config_.bindAddress + ":" +
                                 std::to_string(config_.port) + ": " + err);
    }
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    // With a configured port of 0 the system picks a free one, so the real number is read back
    // from the socket. The configured value stays if that lookup fails.
    port_ = config_.port;
    if (getsockname(ssh_bind_get_fd(b), reinterpret_cast<sockaddr *>(&addr), &len) == 0) {
        if (addr.ss_family == AF_INET)
            port_ = ntohs(reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
        else if (addr.ss_family == AF_INET6)
            port_ = ntohs(reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port);
    }
    stopping_ = false;
    acceptThread_ = std::thread([this] {
        platform::nameThisThread("ssh-accept");
        acceptLoop();
    });
    qCInfo(lcSim, "ssh: serving %s:%d", config_.bindAddress.c_str(), port_);
}

void SshServer::stop() {
    // bind_ doubles as the running flag, so a second call, or one after a failed start(), returns
    // here.
    if (!bind_) return;
    stopping_ = true;
    // The accept loop has to end first: otherwise a connection could join the list after the
    // sockets below were shut down, and nothing would wake its thread.
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::lock_guard<std::mutex> lock(connMutex_);
        for (auto &c : connections_) {
            std::lock_guard<std::mutex> sl(c->socketMutex);
            if (c->socketOpen) ::shutdown(ssh_get_fd(c->session), SHUT_RDWR);
        }
    }
    // Joins every session thread before the bind goes. A running command can learn of the stop
    // through env.stopping, which points at stopping_.
    reapFinished(true);
    ssh_bind_free(static_cast<ssh_bind>(bind_));
    bind_ = nullptr;
}

int SshServer::dropSessions(bool all) {
    // These pointers are later compared with the list's entries but never followed, because the
    // accept loop may free a connection once it is done.
    std::vector<Connection *> dropped;
    {
        std::lock_guard<std::mutex> lock(connMutex_);
        for (auto &c : connections_) {
            std::lock_guard<std::mutex> sl(c->socketMutex);
            // A session still logging in counts as idle, since busy is set just around
            // runCommand(). With three sessions open and one running a command, a call without all
            // drops two and returns 2.
            if (c->socketOpen && !c->done && (all || !c->busy)) {
                ::shutdown(ssh_get_fd(c->session), SHUT_RDWR);
                dropped.push_back(c.get());
            }
        }
    }
    // Ended before the reply, so a test's next call meets a closed session.
    // Only the accept loop removes connections, and it waits for these.
    for (int i = 0; i < 500; ++i) {
        // A dropped connection has ended when done is set or it has left the list. The wait gives
        // up after 500 rounds of 10 ms, about 5 seconds, and the count is returned all the same.
        bool ended = true;
        {
            std::lock_guard<std::mutex> lock(connMutex_);
            for (const auto &c : connections_)
                for (Connection *d : dropped)
                    if (c.get() == d && !c->done) ended = false;
        }
        if (ended) break;
        ::poll(nullptr, 0, 10);
    }
    return static_cast<int>(dropped.size());
}

void SshServer::reapFinished(bool all) {
    // Connections are moved out under the lock but joined after its release, so a slow thread does
    // not hold up openConnections() or dropSessions().
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard<std::mutex> lock(connMutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &c : finished) {
        if (c->thread.joinable()) c->thread.join();
        ssh_free(c->session);
    }
}

// Finished connections still waiting to be reaped are left out, so they take no place under the
// limit.
int SshServer::openConnections() {
    std::lock_guard<std::mutex> lock(connMutex_);
    int n = 0;
    for (const auto &c : connections_)
        n += c->done ? 0 : 1;
    return n;
}

void SshServer::acceptLoop() {
    const int fd = ssh_bind_get_fd(static_cast<ssh_bind>(bind_));
    while (!stopping_) {
        reapFinished(false);
        pollfd p{fd, POLLIN, 0};
        // The 200 ms limit lets the loop recheck stopping_ and reap finished sessions even when no
        // client comes.
        if (::poll(&p, 1, 200) <= 0) continue;
        ssh_session s = ssh_new();
        if (!s) continue;
        // The key exchange is left to serve() on the session's own thread, so a slow client does
        // not keep others from being accepted.
        if (ssh_bind_accept(static_cast<ssh_bind>(bind_), s) != SSH_OK) {
            ssh_free(s);
            continue;
        }
        // Asked before connMutex_ is taken below, because openConnections() locks it too and the
        // mutex is not recursive.
        if (openConnections() >= kMaxConnections) {
            // One thread per connection: a flood of them must not exhaust the host.
            qCWarning(lcSim, "ssh: connection refused: %d connections open", kMaxConnections);
            ssh_disconnect(s);
            ssh_free(s);
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->session = s;
        Connection *raw = c.get();
        std::lock_guard<std::mutex> lock(connMutex_);
        connections_.push_back(std::move(c));
        raw->thread = std::thread([this, raw] {
            platform::nameThisThread("ssh-session");
            serve(*raw);
            {
                // Closing the socket and clearing the flag are one step under the lock, so stop()
                // and dropSessions() cannot act on the descriptor in between.
                std::lock_guard<std::mutex> sl(raw->socketMutex);
                ssh_disconnect(raw->session);
                raw->socketOpen = false;
            }
            raw->done = true;
        });
    }
}

namespace {

// "ADDRESS PORT LOCALPORT" of a connected socket, or "" when it cannot be told.
std::string peerText(int fd) {
    sockaddr_storage peer{}, self{};
    socklen_t plen = sizeof peer, slen = sizeof self;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &plen) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&self), &slen) != 0)
        return {};
    char host[INET6_ADDRSTRLEN] = {};
    int port = 0, local = 0;
    // Both ends of a connected socket share one address family, so the peer's family also selects
    // the cast for the local end.
    if (peer.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&peer);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
        local = ntohs(reinterpret_cast<const sockaddr_in *>(&self)->sin_port);
    } else if (peer.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&peer);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
        local = ntohs(reinterpret_cast<const sockaddr_in6 *>(&self)->sin6_port);
    } else {
        return {};
    }
    return std::string(host) + " " + std::to_string(port) + " " + std::to_string(local);
}

} // namespace

// Password logins until one succeeds; nullptr after three refusals or when
// the client goes.
const SshAccount *SshServer::login(ssh_session s) {
    const SshAccount *account = nullptr;
    int failures = 0;
    while (!account && !stopping_) {
        ssh_message msg = ssh_message_get(s);
        if (!msg) return nullptr;
        if (!waitWhileHung()) {
            ssh_message_free(msg);
            return nullptr;
        }
        if (ssh_message_type(msg) == SSH_REQUEST_AUTH &&
            ssh_message_subtype(msg) == SSH_AUTH_METHOD_PASSWORD) {
            const char *user = ssh_message_auth_user(msg);
// The message API hands the password over directly; the callback API that
// replaces it would split the login out of this sequential loop.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            const char *pass = ssh_message_auth_password(msg);
#pragma GCC diagnostic pop
            for (const auto &a : config_.accounts)
                if (user && pass && a.name == user && !a.password.empty() && samePassword(a.password, pass))
                    account = &a;
            if (account) {
                ssh_message_auth_reply_success(msg, 0);
                qCInfo(lcSim, "ssh: %s logged in", account->name.c_str());
            } else {
                qCInfo(lcSim, "ssh: password refused for user \"%s\"", user ? user : "");
                ssh_message_auth_set_methods(msg, SSH_AUTH_METHOD_PASSWORD);
                ssh_message_reply_default(msg);
                ++failures;
            }
        } else {
            ssh_message_auth_set_methods(msg, SSH_AUTH_METHOD_PASSWORD);
            ssh_message_reply_default(msg);
        }
        ssh_message_free(msg);
        if (failures >= 3) return nullptr;
    }
    return account;
}

// Exec requests run as served commands, one channel each, until the client goes.
void SshServer::serveCommands(ssh_session s, const SshAccount &account, std::atomic<bool> &busy) {
    RootFs fs(config_.root, account.home);
    CommandEnv env;
    env.fs = &fs;
    env.clock = config_.clock;
    env.python = config_.python;
    env.scriptEnv = config_.scriptEnv;
    env.scriptEnv.push_back("HOME=" + fs.hostHome());
    env.scriptEnv.push_back("USER=" + account.name);
    env.scriptEnv.push_back("LOGNAME=" + account.name);
    // As OpenSSH does: scripts such as the link watcher learn where the client is.
    if (const std::string client = peerText(ssh_get_fd(s)); !client.empty())
        env.scriptEnv.push_back("SSH_CLIENT=" + client);
    env.stopping = &stopping_;

    while (!stopping_) {
        ssh_message msg = ssh_message_get(s);
        if (!msg) return;
        if (!waitWhileHung()) {
            ssh_message_free(msg);
            return;
        }
        const int type = ssh_message_type(msg);
        const int sub = ssh_message_subtype(msg);
        if (type == SSH_REQUEST_CHANNEL_OPEN && sub == SSH_CHANNEL_SESSION) {
            ssh_message_channel_request_open_reply_accept(msg);
        } else if (type == SSH_REQUEST_CHANNEL && sub == SSH_CHANNEL_REQUEST_EXEC) {
            ssh_channel ch = ssh_message_channel_request_channel(msg);
            const std::string line = ssh_message_channel_request_command(msg);
            ssh_message_channel_request_reply_success(msg);
            ssh_message_free(msg);
            qCDebug(lcCommands, "ssh %s: %s", account.name.c_str(), line.c_str());
            ChannelIo io(s, ch);
            busy = true;
            const int status = runCommand(line, env, io);
            busy = false;
            ssh_channel_request_send_exit_status(ch, status);
            ssh_channel_send_eof(ch);
            ssh_channel_close(ch);
            ssh_channel_free(ch);
            continue;
        } else if (type == SSH_REQUEST_CHANNEL &&
                   (sub == SSH_CHANNEL_REQUEST_ENV || sub == SSH_CHANNEL_REQUEST_PTY)) {
            ssh_message_channel_request_reply_success(msg);
        } else {
            // Interactive shells, subsystems and forwarding are not served.
            ssh_message_reply_default(msg);
        }
        ssh_message_free(msg);
    }
}

bool SshServer::waitWhileHung() {
    while (hung_ && !stopping_)
        ::poll(nullptr, 0, 20);
    return !stopping_;
}

void SshServer::serve(Connection &c) {
    ssh_session s = c.session;
    // The greeting is part of the key exchange: a hanging service sends none.
    if (!waitWhileHung()) return;
    ssh_set_auth_methods(s, SSH_AUTH_METHOD_PASSWORD);
    if (ssh_handle_key_exchange(s) != SSH_OK) {
        qCInfo(lcSim, "ssh: key exchange failed: %s", ssh_get_error(s));
        return;
    }
    if (const SshAccount *account = login(s)) serveCommands(s, *account, c.busy);
}

} // namespace sim::services
