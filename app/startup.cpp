#include "startup.h"

#include "link/shared_client.h"
#include "platform/clock.h"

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
            qWarning().noquote() << "open failed:" << why;
            lastRefusal = why;
        }
        return false;
    }
}

// Checks the controller-side scripts, retrying while the check's session or
// commands fail: the status reader and the link watch must not start against
// scripts of another version.
void checkVersion(const StartupContext &ctx) {
    QString lastError;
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
        } catch (const std::exception &e) {
            const QString why = QString::fromUtf8(e.what());
            qWarning().noquote() << "version check failed:" << why;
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
    rblib3::set_rb(rb);
    rblib3::rb_opened = false;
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
    rblib3::rb_opened = true;
    platform::sleep(5.0);
    ctx.append("Robot is Opened Successfully.");

    checkVersion(ctx);
    platform::sleep(1.0);
    ctx.append("HRK will start soon.. Please Wait!");
    platform::sleep(3.0);
}
