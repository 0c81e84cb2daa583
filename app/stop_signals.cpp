/*
 * A signal crosses into the Qt event loop as one byte on a socket pair: the handler writes the
 * signal number to one end, the notifier sees the other end turn readable, and readSignal() takes
 * the byte and runs the callback there.
 */
#include "stop_signals.h"
#include "platform/log.h"

#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the socket pair.
void onSignal(int sig) {
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], &byte, 1);
}

} // namespace

StopSignals::StopSignals(std::function<void()> onStop, QObject *parent)
    : QObject(parent), onStop_(std::move(onStop)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds) != 0) {
        qCWarning(lcApp) << "stop signals: no socket pair; Ctrl-C ends the pendant at once";
        return;
    }
    // The notifier is connected before sigaction() installs the handler, so the first signal
    // already finds valid descriptors and a reader.
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::readSignal);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

// The default actions come back first, so a later signal cannot make onSignal() write to a closed
// descriptor.
StopSignals::~StopSignals() {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    for (int &fd : pipeFds)
        if (fd >= 0) ::close(fd), fd = -1;
}

void StopSignals::readSignal() {
    char byte = 0;
    if (::read(pipeFds[0], &byte, 1) != 1) return;
    qCInfo(lcApp).noquote() << "signal" << int(byte) << "received: closing the pendant";
    if (onStop_) onStop_();
}
