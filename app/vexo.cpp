/*
 * Polls the controller's status script and spreads each record to the rest of the program.
 * connect() opens the session, start() launches a thread running loop(), and loop() calls round()
 * about every tenth of a second until stop() is called or a round throws. Within a round the
 * position goes out first, then flags and I/O words, then the lamp, status line and
 * identification, which depend on what the record changed. Other threads read the flags as atomics
 * and the texts and I/O bits under textMutex_; widgets are reached through signals and hooks.
 */
#include "vexo.h"

#include "link/controller_paths.h"

#include "model/io_words.h"
#include "model/robot_models.h"
#include "motion/jog_core.h"
#include "motion/motion_state.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/thread_name.h"

#include <QDebug>

namespace ssh = platform::ssh;

VEXO::VEXO(ssh::SshSettings session, Hooks hooks, QObject *parent)
    : QObject(parent), settings_(std::move(session)), hooks_(std::move(hooks)) {}

// The thread is joined before the session is closed, because a round in progress still runs its
// command on session_.
VEXO::~VEXO() {
    stop();
    session_.disconnect();
}

void VEXO::connect() {
    session_.connect(settings_);
    const ssh::CommandResult ls = session_.run("ls");
    QStringList lines;
    for (const std::string &l : ls.out)
        lines << QString::fromStdString(l);
    emit programList(programListRows(lines));
    emit teachDataList({"1.", "teach_data"});
}

bool VEXO::disconnect() {
    session_.disconnect();
    return true;
}

void VEXO::start() {
    if (running_) return;
    stop_ = false;
    running_ = true;
    lastRecord_ = platform::clock().monotonic();
    thread_ = std::thread([this] {
        platform::nameThisThread("status-reader");
        loop();
    });
}

// Waits for the round in progress, including its remote command and any notice being shown. It may
// be called repeatedly, but not from a hook: the reader's thread cannot join itself.
void VEXO::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void VEXO::setStandingMessage(const QString &text) {
    std::lock_guard<std::mutex> lock(textMutex_);
    standing_ = text;
}

QString VEXO::modelname() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return modelname_;
}

QString VEXO::mcsVersion() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return mcsVersion_;
}

double VEXO::secondsSinceRecord() const { return platform::clock().monotonic() - lastRecord_; }

IoBits VEXO::ioBits() const {
    std::lock_guard<std::mutex> lock(textMutex_);
    return bits_;
}

// A round that throws ends the polling for good; there is no retry here. stopped() then carries
// the exception's text, or an empty reason after a requested stop.
void VEXO::loop() {
    QString reason;
    try {
        while (!stop_) {
            round();
            // Stamped after the whole round, so time spent in hooks counts towards the age as
            // well. While a command hangs the stamp stays put and secondsSinceRecord() grows.
            lastRecord_ = platform::clock().monotonic();
            platform::sleep(0.1);
        }
    } catch (const std::exception &e) {
        reason = e.what();
        qCWarning(lcApp).noquote() << "main-run " + reason;
    }
    running_ = false;
    emit stopped(reason);
}

void VEXO::round() {
    const ssh::CommandResult res = session_.run(controller_paths::statusCommand());
    // Only the first output line is parsed as the record. With no output at all, the first error
    // line becomes the reason.
    if (res.out.empty()) {
        const QString why = res.err.empty() ? QString("no output") : QString::fromStdString(res.err.front());
        throw StatusRecordError(("status script gave no record: " + why).toStdString());
    }
    const StatusRecord r = StatusRecord::parse(QString::fromStdString(res.out.front()));

    if (hooks_.livePosition) hooks_.livePosition(r.livePosition());
    QStringList texts;
    for (double v : r.pos)
        texts << jogcore::fieldText(v);
    texts << r.postureText << r.multiturnText();
    for (double v : r.joints)
        texts << jogcore::fieldText(v);
    emit positionTexts(texts);

    for (int i = 0; i < 3; ++i)
        check_list[i] = r.checkList[i];
    svon = r.svon;
    emo = r.emo;
    QString di, dout;
    const long long dio = matchDIOShmAddr(r.modelname, r.dioText, r.externalIn, r.externalOut, &di, &dout);
    if (IoWords *words = hooks_.ioWords) {
        words->setArm(r.aio);
        words->setDigital(dio);
        if (robot_models::hasExternalIo(r.modelname)) words->setExternalWords(di, dout);
    }
    {
        // The lock ends with this block, before the hooks below run: a hook calling modelname()
        // would otherwise lock the same non-recursive mutex twice.
        std::lock_guard<std::mutex> lock(textMutex_);
        modelname_ = r.modelname;
        mcsVersion_ = r.mcsVersion;
    }

    const RoundActions a = edges_.step(r);
    if (a.lamp != RoundActions::Lamp::None) {
        const bool on = a.lamp == RoundActions::Lamp::On;
        if (hooks_.servoLamp) hooks_.servoLamp(on);
        if (hooks_.setServo) hooks_.setServo(on);
    }
    motion::MotionState *motion = hooks_.motion;
    if (a.emergencyStop) {
        if (motion) {
            // Setting the flag keeps the clearing step below from replacing this text in the same
            // round. The first round without an emergency stop resets it.
            motion->setMotionText(true);
            motion->setText("Emergency Stop");
        }
        emit statusText("Emergency Stop");
        platform::sleep(1.0);
    } else if (motion) {
        motion->setMotionText(false);
    }
    if (!motion || !motion->motionText()) {
        // Tested before the increment: counting from 0, the sixth eligible round refreshes the
        // text. The counter then leaves that round at 1, so later refreshes come every fifth.
        if (clearCounter_ > 4) {
            QString standing;
            {
                std::lock_guard<std::mutex> lock(textMutex_);
                standing = standing_;
            }
            if (motion) motion->setText(standing);
            emit statusText(standing);
            clearCounter_ = 0;
        }
        ++clearCounter_;
    }
    if (a.identify) {
        if (hooks_.identify) hooks_.identify(r);
        if (hooks_.firstRecordDone) hooks_.firstRecordDone();
        // Set after the hooks, because the alarm and I/O watches wait for this flag and then use
        // the flags, model name and I/O words published above.
        firstRecordSeen = true;
    }
    if (hooks_.printDateTime) hooks_.printDateTime();
    {
        std::lock_guard<std::mutex> lock(textMutex_);
        bits_ = r.bits;
    }
    if (!a.keySwitchText.isEmpty()) {
        qCInfo(lcApp).noquote() << a.keySwitchLog;
        if (hooks_.notice) hooks_.notice("Key Switch", a.keySwitchText);
    }

    // Fetched each round although the labels change only every eleventh, since the temperature
    // check below needs a current figure.
    const std::array<QString, 4> load =
        hooks_.loadFigures ? hooks_.loadFigures() : std::array<QString, 4>{"0", "0", "0", "0"};
    if (++loadCounter_ > 10) {
        // The memory figure is the process's resident memory, so it is shown in GiB.
        // A figure the device layer does not have ("-") is shown without a unit.
        auto withUnit = [](const QString &figure, const QString &unit) {
            return figure == QLatin1String("-") ? figure : figure + unit;
        };
        emit loadTexts(withUnit(load[0], QStringLiteral("℃")), withUnit(load[1], "%"),
                       withUnit(load[3], " GiB"));
        loadCounter_ = 0;
    }
    // A figure that is not a number, such as "-", converts to 0 and so raises no warning.
    const double temperature = load[0].toDouble();
    if (temperature >= 73.0) {
        emit statusText("Pendant Temperature Warning");
        qCInfo(lcApp).noquote() << QString::asprintf("Pendant Temperature Warning %f", temperature);
    }
}
