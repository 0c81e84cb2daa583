/*
 * Accepts connections in one thread and starts another for each one it serves, keeping them in a
 * list guarded by mu_. A connection thread marks its entry done but can't join itself, so the
 * accept loop and stop do that through reap. Listen comes first, then limit and start, because the
 * running threads read the cap and handlers without the lock.
 */
#include "platform/tcp_acceptor.h"

#include "platform/thread_name.h"

#include <iterator>

namespace platform {

TcpAcceptor::TcpAcceptor(std::string acceptThreadName, std::string connectionThreadName)
    : acceptName_(std::move(acceptThreadName)), connectionName_(std::move(connectionThreadName)) {}

TcpAcceptor::~TcpAcceptor() { stop(); }

bool TcpAcceptor::listen(const std::string &address, int port, std::string *error) {
    try {
        listener_ = TcpListener::listen(address, port);
        return true;
    } catch (const SocketError &e) {
        if (error) *error = e.what();
        return false;
    }
}

void TcpAcceptor::limit(int max, Handler refuse) {
    max_ = max;
    refuse_ = std::move(refuse);
}

void TcpAcceptor::start(Handler serve) {
    if (!listener_.isOpen()) return;
    serve_ = std::move(serve);
    acceptThread_ = std::thread([this] {
        nameThisThread(acceptName_.c_str());
        acceptLoop();
    });
}

void TcpAcceptor::stop() {
    // The first call does the work and later ones, such as the destructor's, return at once. The
    // flag isn't reset, so a stopped acceptor can't be started again.
    if (stopping_.exchange(true)) return;
    listener_.interrupt();
    // Once this thread is joined no connection can be added, so interruptAll below reaches all
    // that are left and reap can't wait on one still reading.
    if (acceptThread_.joinable()) acceptThread_.join();
    listener_.close();
    interruptAll();
    reap(true);
}

void TcpAcceptor::acceptLoop() {
    while (!stopping_) {
        TcpStream stream;
        try {
            stream = listener_.accept();
        } catch (const SocketError &) {
            break; // the listener was shut down
        }
        reap(false);
        // With a cap of 16, a connection arriving while 16 are unfinished is refused here, in the
        // accepting thread; continue then destroys the stream, which closes it.
        if (max_ > 0 && connectionCount() >= max_) {
            // One thread per connection: a flood of them must not exhaust the host.
            try {
                if (refuse_) refuse_(stream);
            } catch (const SocketError &) {
            }
            continue;
        }
        std::lock_guard<std::mutex> lk(mu_);
        if (stopping_) break;
        // A list element keeps its address when others are added or when reap splices it away, so
        // the thread may hold a reference to it.
        Connection &c = connections_.emplace_back();
        c.stream = std::move(stream);
        c.thread = std::thread([this, &c] {
            nameThisThread(connectionName_.c_str());
            try {
                serve_(c.stream);
            } catch (const SocketError &) {
                // the peer has gone
            }
            // Closing under the lock keeps interruptAll from shutting down a number that has just
            // been released and reused.
            std::lock_guard<std::mutex> lk(mu_);
            c.stream.close();
            c.done = true;
        });
    }
}

int TcpAcceptor::interruptAll() {
    std::lock_guard<std::mutex> lk(mu_);
    int n = 0;
    for (auto &c : connections_) {
        if (c.done) continue;
        // The connection's own thread closes the stream when its read ends.
        c.stream.interrupt();
        ++n;
    }
    return n;
}

int TcpAcceptor::connectionCount() const {
    std::lock_guard<std::mutex> lk(mu_);
    int n = 0;
    for (auto &c : connections_)
        n += c.done ? 0 : 1;
    return n;
}

// Joins outside the lock: a finishing connection thread takes it to mark itself done.
void TcpAcceptor::reap(bool all) {
    std::list<Connection> finished;
    {
        std::lock_guard<std::mutex> lk(mu_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            // Taken before the splice, after which the iterator walks the other list.
            auto next = std::next(it);
            if (all || it->done) finished.splice(finished.end(), connections_, it);
            it = next;
        }
    }
    for (auto &c : finished)
        if (c.thread.joinable()) c.thread.join();
}

} // namespace platform
