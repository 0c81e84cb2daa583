// The start-up thread's work: open the command link with retries, check (and
// if needed update) the controller-side scripts, and report each step as a
// line of the start-up window.
#pragma once

#include "link/ports.h"
#include "link/rblib3.h"
#include "platform/ssh/ssh.h"
#include "update/version.h"

#include <QString>
#include <functional>
#include <memory>

struct StartupContext {
    QString address;
    int port = ports::kCommand;
    double receiveTimeout = rblib3::Robot::kReceiveTimeout;
    // Appends one line to the start-up window; called on the start-up thread,
    // so it must hand the text to the GUI thread.
    std::function<void(const QString &)> append;
    // Opens the version check's session (throws on failure).
    std::function<std::unique_ptr<VersionUpdate>()> makeVersionUpdate;
    // First contact: the version check's session met a host key that the
    // known-hosts file does not list. `offerHostKey` reads the key the
    // controller offers, `confirmHostKey` asks the integrator on the screen
    // (true: trust it; called on the start-up thread), `trustHostKey` adds
    // it to the file. Without them an unlisted key is never trusted; a key
    // that differs from the listed one never is.
    std::function<platform::ssh::HostKeyOffer()> offerHostKey;
    std::function<bool(const QString &fingerprint)> confirmHostKey;
    std::function<void(const platform::ssh::HostKeyOffer &)> trustHostKey;
    // Called before every open attempt with its number from 0 (tests use it
    // to bring a controller up after a given number of attempts).
    std::function<void(int attempt)> beforeAttempt;
};

// Runs every step and returns when the start-up window may close. The link
// is stored as commandlink::client() and commandlink::opened is set once it is open.
void thread_init(const StartupContext &ctx);
