// The jog page alone on the real main form (loaded offscreen) with its
// engine against the virtual controller, with a recording relay on the
// command link showing what reached the controller and in which order.
#pragma once

#include "jog_wire.h"
#include "wire_tap.h"

#include "device/device.h"
#include "form_frame.h"
#include "link/rblib3.h"
#include "model/history.h"
#include "motion/jog.h"
#include "platform/clock.h"
#include "sim_process.h"
#include "ui/history_box.h"
#include "ui/jog_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace jogtest {

// Pendant hardware that only counts the alert's parts.
class AlertDevices : public device::Devices {
public:
    std::atomic<int> vibrations{0};
    std::atomic<int> onScreenThread{0}; // parts of the alert run on the GUI thread
    bool pendantHardware() const override { return true; }
    void setUp() override {}
    void servo(bool) override {}
    void vibration(bool on) override {
        vibrations += on ? 1 : 0;
        onScreenThread += QThread::currentThread() == qApp->thread() ? 1 : 0;
    }
    void playMusic(const QString &) override {}
    void buzzer() override {}
    void rtcWrite(const platform::hw::RtcTime &) override {}
    QString rtcRead() override { return QStringLiteral("2026-12-15 08:00:00"); }
    device::ControllerClock controllerClock() override { return {}; }
    QStringList information() override { return {"0", "0", "0", "0"}; }
};

class JogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A working directory of its own (history files land there) with the
        // staged forms and pictures beside it.
        ASSERT_TRUE(tmp.isValid());
        const QString stage = QStringLiteral(PENDANT_STAGE_DIR);
        QDir root(tmp.path());
        ASSERT_TRUE(root.mkpath("wd"));
        for (const char *d : {"_uiFiles", "image", "Font"})
            QFile::link(stage + "/" + d, root.filePath(d));
        // This one is copied where the directories above are linked, so a write to it stays inside
        // the temporary directory.
        QFile::copy(stage + "/wd/org", root.filePath("wd/org"));
        oldDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(root.filePath("wd")));
        ASSERT_TRUE(QFile::exists("../_uiFiles/TP_9.ui")) << "forms are not staged";
        QApplication::setQuitOnLastWindowClosed(false);

        // A failed ASSERT inside the helper leaves only the helper; this wrapper makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(openTappedLink(sim, tap, rb));
        auto d = std::make_unique<AlertDevices>();
        // The raw pointer is taken before the move gives the object away. It must not be used
        // after TearDown replaces the devices.
        alerts = d.get();
        device::setDevices(std::move(d));
        MsgBox::setDismissUnanswered(true);
        MsgBox::clearRecords();
    }

    void TearDown() override {
        page_.reset();
        engine_.reset();
        history_.reset();
        frame.reset();
        closeTappedLink(sim, tap, rb);
        device::setDevices(nullptr);
        platform::setClock(nullptr);
        MsgBox::setDismissUnanswered(false);
        QDir::setCurrent(oldDir);
    }

    // The page, its engine (holding the robot permission as the pendant's
    // does) and the operation history, over the main form.
    void openWindow() {
        frame = std::make_unique<FormFrame>();
        ASSERT_NE(frame->form(), nullptr);
        history_ = std::make_unique<History>(QStringLiteral("."), device::stampText);
        ui::showHistoryIn(*history_, frame->form());
        engine_ = std::make_unique<JogEngine>([client = rb] { return client; });
        page_ = std::make_unique<JogPage>(*frame, engine_.get(), history_.get());
        engine_->activate();
        page_->JOG_init();
        engine = engine_.get();
        page = page_.get();
        tap->clear();
    }

    template <class T = QAbstractButton> T *find(const char *name) {
        T *t = frame->widget<T>(QLatin1String(name));
        EXPECT_NE(t, nullptr) << name;
        return t;
    }
    void press(const char *button) { emit find(button)->pressed(); }
    void release(const char *button) { emit find(button)->released(); }

    template <class F> bool spinUntil(F done, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    // The screen keeps running meanwhile, so that it goes on confirming a held button.
    bool waitRequests(int cmd, std::size_t n) {
        return spinUntil([&] { return tap->requests(cmd).size() >= n; });
    }
    bool waitIdle() {
        return spinUntil([&] { return sim->controlOk("buffered") == "0"; });
    }
    QString label() const { return frame->status(); }
    QString historyFile() {
        QFile f("history.txt");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir tmp;
    QString oldDir;
    platform::ScaledClock fastClock{0.01}; // installed by tests that want it; outlives the window
    std::unique_ptr<simtest::SimProcess> sim;
    std::unique_ptr<WireTap> tap;
    std::shared_ptr<rblib3::Robot> rb;
    AlertDevices *alerts = nullptr;
    std::unique_ptr<FormFrame> frame;
    std::unique_ptr<History> history_;
    std::unique_ptr<JogEngine> engine_;
    std::unique_ptr<JogPage> page_;
    JogEngine *engine = nullptr;
    JogPage *page = nullptr;
};

} // namespace jogtest
