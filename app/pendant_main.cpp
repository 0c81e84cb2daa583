// The pendant program from start to end: working files, logging, the start-up
// window (kept, hidden, for the program's life), the pendant devices, the main window and the long-running
// threads, then the event loop and an orderly release of the controller on the way out.
#include "app/pendant_main.h"

#include "app/command_link.h"
#include "app/initwindow.h"
#include "app/stop_signals.h"
#include "app/wiring.h"
#include "device/controller_session.h"
#include "device/device.h"
#include "model/exit_status.h"
#include "model/history.h"
#include "model/settings.h"
#include "platform/clock.h"
#include "platform/heap.h"
#include "platform/log.h"
#include "teach/teach_clock.h"
#include "ui/fonts.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"

#include <pendant_version.h>

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPixmapCache>
#include <QTimer>

#include <cstdlib>

namespace {

// Measured with every page shown: 1 MB keeps 2 MB less resident than the
// default 10 MB, and no page shows slower; without a cache at all, pictures
// several widgets share are decoded once per widget and it grows by 2 MB.
constexpr int kPixmapCacheKb = 1024;

void touch(const QString &name) {
    if (QFile::exists(name)) return;
    QFile f(name);
    f.open(QIODevice::WriteOnly);
}

} // namespace

int runPendant(int argc, char *argv[], const std::function<void(Pendant &)> &running) {
    // A dozen threads would otherwise each keep a heap arena of their own.
    platform::limitHeapArenas(2);
    // Help pictures come and go: their pages must go back to the system with them.
    platform::returnLargeBlocks(128 * 1024);
    touch("Infolog");
    touch("memo.txt");
    installLogger(".");
    device::load();
    teachclock::setTextSource([] { return device::RTC1307_TimeRead().toStdString(); });

    QApplication app(argc, argv);
    // The cache shares the pictures style sheets name while the forms are
    // built; once they are, what it keeps beyond that is mostly pictures
    // nothing shows any more (kept up to 10 MB by default).
    QPixmapCache::setCacheLimit(kPixmapCacheKb);
    app.setWindowIcon(QIcon("../image/Main/menubar.png"));
    ui::registerPendantFonts("../Font");

    Settings &cfg = settings();
    QString error;
    const QString cfgFile = Settings::location();
    qCInfo(lcApp).noquote() << "settings from" << cfgFile;
    if (!cfg.load(cfgFile, &error))
        qCCritical(lcApp).noquote() << "settings:" << error;
    else if (Settings::readableByOthers(cfgFile))
        qCWarning(lcApp).noquote() << "settings:" << cfgFile << "holds passwords and is readable by others";
    for (const QString &name : cfg.missing())
        qCCritical(lcApp).noquote() << "settings: no value for" << name << "in" << cfgFile;

    int status = 0;
    // Declared first, so it goes last: on the panel (eglfs) the first window
    // holds the screen's surface and drawing context, and a window made after
    // it was deleted crashes on its first show.
    std::unique_ptr<initWindow> screen;
    std::unique_ptr<Pendant> pendant;
    // Until the main window exists nothing is held on the controller: a stop
    // request ends the program at once (start-up may be retrying for ever).
    StopSignals stopSignals([] {
        qCInfo(lcApp) << "stopped during start-up";
        std::_Exit(130);
    });
    try {
        StartupContext ctx;
        ctx.address = cfg.controllerAddress;
        ctx.port = cfg.commandPort;
        ctx.receiveTimeout = cfg.receiveTimeout;
        ctx.makeVersionUpdate = [&cfg] {
            const auto paths = device::devices().pendantHardware() ? VersionUpdate::Paths::pendantHardware()
                                                                   : VersionUpdate::Paths::developmentHost();
            return std::make_unique<VersionUpdate>(reopening(rootSession(cfg)), paths);
        };
        ctx.offerHostKey = [&cfg] { return platform::ssh::offeredHostKey(rootSession(cfg)); };
        ctx.confirmHostKey = [](const QString &fingerprint) {
            // The box is too narrow for the whole fingerprint on one line of its
            // large text, and a clipped one cannot be compared.
            const int half = (fingerprint.size() + 1) / 2;
            MsgBox ask;
            return ask.Popup_MsgBox_Choice(
                       QStringLiteral("Controller host key"),
                       QStringLiteral("First contact with the controller.\nIts host key is\n%1\n%2\n"
                                      "Trust it only if the controller shows the same.")
                           .arg(fingerprint.left(half), fingerprint.mid(half))) == QMessageBox::Yes;
        };
        ctx.trustHostKey = [&cfg](const platform::ssh::HostKeyOffer &offer) {
            platform::ssh::trustHostKey(rootSession(cfg), offer);
        };
        screen = std::make_unique<initWindow>(ctx);
        screen->exec();

        device::setControllerSession(device::sshSessionOpener(reopening(rootSession(cfg))));
        device::Device_init();

        while (!commandlink::opened)
            platform::sleep(1.0);
        try {
            pendant = std::make_unique<Pendant>(cfg);
        } catch (const MainWindowError &e) {
            // Already logged; the operator sees why on the start-up screen.
            screen->showFailure(QString::fromUtf8(e.what()));
            screen->exec();
            throw;
        }
        MainWindow *window = pendant->window();
        stopSignals.setHandler([window] {
            window->closeOrderly();
            // Whatever a dismissed question's caller opens next must not hold the stop.
            QCoreApplication::quit();
        });
        pendant->show();
        // Behind the main window from now on: its full-screen picture is not needed.
        screen->setStyleSheet(QString());
        pendant->startThreads();
        qCInfo(lcApp) << "pendant running";
        SelfUpdate::markRunning(QDir::currentPath(), QStringLiteral(PENDANT_VERSION_TEXT));
        QTimer::singleShot(0, window, [window] { window->reportRestoredUpdate(); });
        if (running) running(*pendant);
        // Start-up allocated and freed far more than the running program keeps.
        QTimer::singleShot(0, [] { platform::releaseFreeHeap(); });
        status = app.exec();
        if (exitstatus::ending() != exitstatus::kStopped) status = exitstatus::ending();
    } catch (const std::exception &e) {
        qCWarning(lcApp).noquote() << "start-up ended:" << e.what();
        // Not an operator's choice: the start-up unit tries again.
        status = exitstatus::kStartupFailed;
    }
    if (pendant)
        pendant->shutdown();
    else
        shutdownLink();
    qCInfo(lcApp) << "exit status" << status;
    // The window and its jog engine go first; then the one command connection ends.
    pendant.reset();
    closeLink();
    screen.reset();
    return status;
}
