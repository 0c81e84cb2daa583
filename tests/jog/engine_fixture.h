// The jog engine on its own (no widgets) against the virtual controller, with
// a recording relay on the command link showing what reached the controller
// and in which order. The engine's signals are recorded as they are raised,
// on whichever thread raises them.
#pragma once

#include "jog_wire.h"
#include "wire_tap.h"

#include "link/rblib3.h"
#include "motion/jog.h"
#include "motion/jog_core.h"
#include "platform/clock.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace jogtest {

// What the engine signalled, in the order it was raised.
class Recorder {
public:
    void connect(JogEngine *e) {
        // No context object: each call runs on the thread that raised the signal.
        QObject::connect(e, &JogEngine::statusText, [this](const QString &t) { add(statuses_, t); });
        QObject::connect(e, &JogEngine::valueText, [this](const QString &t) { add(values_, t); });
        QObject::connect(e, &JogEngine::historyEvent, [this](const QString &t) { add(history_, t); });
        QObject::connect(e, &JogEngine::messageRequested, [this](const QString &title, const QString &text) {
            add(boxes_, title + "/" + text);
        });
        QObject::connect(e, &JogEngine::alert, [this] { add(alerts_, 1); });
        QObject::connect(e, &JogEngine::armedChanged,
                         [this](int k, bool on) { add(armed_, std::make_pair(k, on)); });
        QObject::connect(e, &JogEngine::rowSelected, [this](int row) { add(rows_, row); });
        QObject::connect(e, &JogEngine::targetFieldsComputed, [this](bool joints, const QStringList &t) {
            add(fields_, std::make_pair(joints, t));
        });
        QObject::connect(e, &JogEngine::targetRollback, [this] { add(rollbacks_, 1); });
        // A question is recorded with the boxes and answered from the prepared answers (NO when none).
        e->setQuestion([this](const QString &title, const QString &text) {
            std::lock_guard<std::mutex> lk(mu_);
            boxes_ << title + "/" + text;
            if (answers_.empty()) return false;
            const bool yes = answers_.front();
            answers_.pop_front();
            return yes;
        });
    }

    void prepareAnswer(bool yes) { add(answers_, yes); }
    QString status() const {
        std::lock_guard<std::mutex> lk(mu_);
        return statuses_.isEmpty() ? QString() : statuses_.back();
    }
    QStringList history() const { return get(history_); }
    QStringList values() const { return get(values_); }
    QStringList boxes() const { return get(boxes_); }
    int alerts() const { return static_cast<int>(get(alerts_).size()); }
    int rollbacks() const { return static_cast<int>(get(rollbacks_).size()); }
    // The hold buttons' changes of state (an engine may repeat a state; the buttons show it once).
    std::vector<std::pair<int, bool>> armed() const {
        std::lock_guard<std::mutex> lk(mu_);
        std::array<bool, 6> state{};
        std::vector<std::pair<int, bool>> out;
        for (const auto &e : armed_)
            if (e.first >= 1 && e.first <= 5 && state[static_cast<std::size_t>(e.first)] != e.second) {
                state[static_cast<std::size_t>(e.first)] = e.second;
                out.push_back(e);
            }
        return out;
    }
    // Every armedChanged as raised, repeats included.
    std::vector<std::pair<int, bool>> armedRaised() const { return get(armed_); }
    std::vector<std::pair<bool, QStringList>> fields() const { return get(fields_); }
    int lastRow() const {
        std::lock_guard<std::mutex> lk(mu_);
        return rows_.empty() ? -1 : rows_.back();
    }
    void clearBoxes() {
        std::lock_guard<std::mutex> lk(mu_);
        boxes_.clear();
    }
    void clear() {
        std::lock_guard<std::mutex> lk(mu_);
        statuses_.clear();
        values_.clear();
        history_.clear();
        boxes_.clear();
        alerts_.clear();
        rollbacks_.clear();
        armed_.clear();
        rows_.clear();
        fields_.clear();
    }

private:
    template <class C, class V> void add(C &c, V &&v) {
        std::lock_guard<std::mutex> lk(mu_);
        c.push_back(std::forward<V>(v));
    }
    template <class C> C get(const C &c) const {
        std::lock_guard<std::mutex> lk(mu_);
        return c;
    }

    mutable std::mutex mu_;
    QStringList statuses_, values_, history_, boxes_;
    std::vector<int> alerts_, rollbacks_, rows_;
    std::vector<std::pair<int, bool>> armed_;
    std::vector<std::pair<bool, QStringList>> fields_;
    std::deque<bool> answers_;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openTappedLink(sim, tap, rb)); }

    void TearDown() override {
        stopConfirming();
        engine.reset();
        QCoreApplication::processEvents(); // calls the engine queued, now dropped
        closeTappedLink(sim, tap, rb);
        platform::setClock(nullptr);
    }

    // An engine with its signals recorded; activated and the wire cleared.
    // Its holds are confirmed as a screen would, until stopConfirming().
    void makeEngine(bool activate = true) {
        stopConfirming();
        engine = std::make_unique<JogEngine>([client = rb] { return client; });
        // A busy test machine may starve the confirming thread; the cases of
        // the guard itself set the program's limit.
        engine->setHoldLimit(std::chrono::seconds(3));
        rec.connect(engine.get());
        confirming_ = true;
        confirmer_ = std::thread([this, e = engine.get()] {
            while (confirming_) {
                e->confirmHold();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        if (!activate) return;
        engine->activate();
        tap->clear();
    }

    // Runs the event loop (the engine's queued calls) until `done` or `ms` pass.
    template <class F> bool spinUntil(F done, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    bool waitRequests(int cmd, std::size_t n, double seconds = 10) {
        return tap->waitFor(
            [&](const std::vector<WireTap::Frame> &fs) {
                std::size_t k = 0;
                for (auto &f : fs)
                    k += f.request && f.cmd == cmd;
                return k >= n;
            },
            seconds);
    }
    bool waitIdle(int ms = 30000) {
        return spinUntil([&] { return sim->controlOk("buffered") == "0"; }, ms);
    }
    bool waitPermissionBack() {
        return spinUntil([&] { return sim->controlOk("permission") == "0"; });
    }
    QString status() const { return rec.status(); }
    bool waitStatus(const QString &text) {
        return spinUntil([&] { return status() == text; });
    }

    jogcore::Vec6 joints() {
        EXPECT_TRUE(engine->get_position());
        return engine->currentJoints().joints;
    }
    void place(const jogcore::Vec6 &j) {
        sim->controlOk(QString("place %1,%2,%3,%4,%5,%6")
                           .arg(j[0])
                           .arg(j[1])
                           .arg(j[2])
                           .arg(j[3])
                           .arg(j[4])
                           .arg(j[5])
                           .toStdString());
    }
    // The target fields as the teaching page fills them from a record at `j`.
    JogEngine::TargetInput targetAt(const jogcore::Vec6 &j) {
        JogEngine::TargetInput in;
        const pyjson::Value r = rb->j2r_mt(j[0], j[1], j[2], j[3], j[4], j[5], -1LL);
        EXPECT_TRUE(r[0].truthy()) << pyjson::dumps(r);
        if (!r[0].truthy()) return in;
        for (std::size_t i = 0; i < 6; ++i) {
            in.numbers[i] = jogcore::fieldText(r[i + 1].asDouble());
            in.numbers[i + 6] = jogcore::fieldText(j[i]);
        }
        in.posture = QString::number(r[7].asInt());
        in.multiturn = jogcore::multiturnText(r[9].asInt());
        return in;
    }
    // The fields the engine converted since `from` go into `in`, as the page shows them.
    void applyComputed(JogEngine::TargetInput &in, std::size_t from) {
        const auto f = rec.fields();
        for (std::size_t k = from; k < f.size(); ++k)
            for (int i = 0; i < 6 && i < f[k].second.size(); ++i)
                in.numbers[static_cast<std::size_t>(i + (f[k].first ? 6 : 0))] = f[k].second[i];
    }
    // Holds move-to on `in` until the controller's queue is empty, then lets go.
    void moveToHeld(JogEngine::TargetInput &in) {
        const std::size_t from = rec.fields().size();
        engine->Teach_movetobutton_pressed(in);
        applyComputed(in, from);
        ASSERT_TRUE(waitIdle());
        engine->Teach_movetobutton_released(in);
    }
    template <class P, class R> void holdToArrival(P pressed, R released) {
        pressed();
        ASSERT_TRUE(waitIdle());
        released();
    }
    // No motion command reached the controller after its last abortm.
    void expectNothingAfterLastAbort() {
        const auto reqs = tap->requests();
        std::size_t last = reqs.size();
        for (std::size_t i = 0; i < reqs.size(); ++i)
            if (reqs[i].cmd == ABORTM) last = i;
        ASSERT_LT(last, reqs.size()) << "no abortm";
        for (std::size_t i = last + 1; i < reqs.size(); ++i)
            EXPECT_FALSE(isMotion(reqs[i].cmd)) << "motion " << reqs[i].cmd << " after abortm";
    }

    // The screen stops confirming, as when it is stalled.
    void stopConfirming() {
        confirming_ = false;
        if (confirmer_.joinable()) confirmer_.join();
    }

    platform::ScaledClock fastClock{0.01}; // installed by tests that want it; outlives the engine
    std::unique_ptr<simtest::SimProcess> sim;
    std::unique_ptr<WireTap> tap;
    std::shared_ptr<rblib3::Robot> rb;
    Recorder rec;
    std::unique_ptr<JogEngine> engine;
    std::atomic<bool> confirming_{false};
    std::thread confirmer_;
};

} // namespace jogtest
