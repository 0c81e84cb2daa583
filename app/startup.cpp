#include "startup.h"

#include "app/command_link.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <QDebug>

namespace {

// One open attempt. A controller that accepts the connection but refuses the
// version query is told apart from one that cannot be reached, so that the
// operator sees why start-up does not go on.
bool attemptOpen(rblib3::Robot &rb, const StartupContext &ctx, QString &lastRefusal) {
    try {
        return rb.open();
    } catch (const std::exception &e) {
        const QString why = QString::fromUtf8(e.what());
        if (why != lastRefusal) {
            ctx.append("Controller answered but refused the link (" + why + "). Retrying..");
            qCWarning(lcApp).noquote() << "open failed:" << why;
            lastRefusal = why;
        }
        return false;
    }
}

// The controller's host key is not listed. Asked once per start: after a no
// the integrator places the key file (start-up keeps retrying meanwhile) or
// restarts the pendant to be asked again. True when the key was just trusted.
bool firstContact(const StartupContext &ctx, bool &asked) {
    using Standing = platform::ssh::HostKeyOffer::Standing;
    if (!ctx.offerHostKey || !ctx.confirmHostKey || !ctx.trustHostKey) return false;
    const platform::ssh::HostKeyOffer offer = ctx.offerHostKey();
    const QString fingerprint = QString::fromStdString(offer.fingerprint);
    // Listed meanwhile (placed by the integrator): the next try uses it.
    if (offer.standing == Standing::Known) return false;
    if (asked) return false;
    asked = true;
    if (offer.standing == Standing::Changed) {
        ctx.append("The controller's host key " + fingerprint +
                   " differs from the listed one: not trusted. Correct the known-hosts file.");
        qCWarning(lcApp).noquote() << "controller host key differs from the listed one:" << fingerprint;
        return false;
    }
    ctx.append("First contact: controller host key " + fingerprint);
    if (!ctx.confirmHostKey(fingerprint)) {
        ctx.append("Host key not trusted.");
        qCWarning(lcApp).noquote() << "controller host key refused:" << fingerprint;
        return false;
    }
    ctx.trustHostKey(offer);
    qCInfo(lcApp).noquote() << "controller host key trusted:" << fingerprint;
    return true;
}

// Checks the controller-side scripts, retrying while the check's session or
// commands fail: the status reader and the link watch must not start against
// scripts of another version.
void checkVersion(const StartupContext &ctx) {
    QString lastError;
    bool asked = false;
    for (int attempt = 0;; ++attempt) {
        try {
            std::unique_ptr<VersionUpdate> vu = ctx.makeVersionUpdate();
            const VersionUpdate::Check c = vu->version_check();
            ctx.append("Checking Version : " + QString(c.controllerText).remove('\n'));
            if (!c.same) {
                vu->version_update();
                ctx.append("Updating Version : " + c.pendantVersion);
            }
            vu->disconnect();
            return;
        } catch (const platform::ssh::HostKeyError &e) {
            bool listed = false;
            try {
                listed = firstContact(ctx, asked);
            } catch (const std::exception &f) {
                qCWarning(lcApp).noquote() << "host key:" << f.what();
            }
            if (listed) continue;
            const QString why = QString::fromUtf8(e.what());
            if (why != lastError || attempt % 10 == 0)
                ctx.append("Version check failed (" + why + "). Retrying..");
            lastError = why;
            platform::sleep(1.0);
        } catch (const std::exception &e) {
            const QString why = QString::fromUtf8(e.what());
            qCWarning(lcApp).noquote() << "version check failed:" << why;
            if (why != lastError || attempt % 10 == 0)
                ctx.append("Version check failed (" + why + "). Retrying..");
            lastError = why;
            platform::sleep(1.0);
        }
    }
}

} // namespace

void thread_init(const StartupContext &ctx) {
    ctx.append("Opening Robot... " + ctx.address);
    auto rb = std::make_shared<rblib3::Robot>(ctx.address.toStdString(), ctx.port, ctx.receiveTimeout);
    commandlink::setClient(rb);
    commandlink::opened = false;
    QString lastRefusal;
    int attempt = 0;
    if (ctx.beforeAttempt) ctx.beforeAttempt(attempt);
    bool opened = attemptOpen(*rb, ctx, lastRefusal);
    int retry = 0;
    while (!opened) {
        ++attempt;
        if (ctx.beforeAttempt) ctx.beforeAttempt(attempt);
        opened = attemptOpen(*rb, ctx, lastRefusal);
        ++retry;
        if (retry % 10 == 1) ctx.append("Keep Trying to Open Robot..");
        platform::sleep(1.0);
    }
    commandlink::opened = true;
    platform::sleep(5.0);
    ctx.append("Robot is Opened Successfully.");

    checkVersion(ctx);
    platform::sleep(1.0);
    ctx.append("HRK will start soon.. Please Wait!");
    platform::sleep(3.0);
}
