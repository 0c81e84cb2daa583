// Robot identification from the first status record and the compatibility
// gate: home-page labels, model page, per-model settings, and the lock of the
// teaching functions for a robot this pendant version does not support.
//
// Called on the status reader's thread; every widget change is queued to the
// GUI thread and the message box waits for the operator there.
#pragma once

#include "model/robot_models.h"
#include "model/status_record.h"

#include <pendant_version.h>

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>

class Frame;
class History;
namespace environment {
class ModelEnvironment;
}

class IdentificationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Identification {
public:
    static constexpr const char *kTpVersion = PENDANT_VERSION_TEXT;
    static constexpr int kMinimumMcsVersion = 124;
    static constexpr int kFullModelListVersion = robot_models::kFullModelListVersion;

    enum class Gate { Pass, RefusedType, RefusedVersion };

    // What identification hands to subsystems built elsewhere; each optional.
    struct Hooks {
        // I/O page controller: the model code (it recomputes its address range).
        std::function<void(const QString &code)> ioModel;
        // Jog engine: the encoder-reset position, when the model sets one.
        std::function<void(const std::array<double, 6> &joints)> encoderReset;
        // Login: the teaching page shut for good (a refused robot); called on the GUI thread.
        std::function<void()> lockTeaching;
    };

    // Labels, the status line and the boxes go to `frame`; `history` and `env` may be null.
    Identification(Frame &frame, History *history, environment::ModelEnvironment *env, Hooks hooks = {});

    // The whole first-record sequence: serial, model, hardware version,
    // controller version, gate. A step that cannot read its field is logged
    // and reported in the status label; the robot is then treated as not
    // supported. Never throws.
    void identify(const StatusRecord &r);
    // Why the last identification failed; empty when it succeeded.
    QString failure() const { return failure_; }

    void set_manipSerial(const QString &serial);
    // Throws IdentificationError for a QMH model string shorter than 8 characters.
    void set_manipType(const QString &model);
    void parsingHWVersion(const QString &bit0, const QString &bit1, const QString &bit2, const QString &bit3);
    void set_robotVersion(const QString &version, const QString &build);
    // Throws IdentificationError when the version is not one prefix character
    // followed by digits.
    Gate check_Version(const QString &model, const QString &version);
    void print_dateTime();

    // Pure rules, shared with the tests.
    static int versionNumber(const QString &version);
    static Gate gate(const QString &code, int versionNumber);
    // Page, model label and axis count for a model code.
    struct ModelPage {
        QString page, label, axes;
    };
    static ModelPage modelPage(const QString &code);
    // The encoder-reset position a model string sets, if any.
    static std::optional<std::array<double, 6>> encoderResetFor(const QString &model);

    std::optional<std::array<double, 6>> encreset_position() const;

    // Seconds of the pause before the jog environment is applied.
    double settlePause = 0.2;

private:
    void refuse(const QString &message, const QString &historyEvent);
    void lockTopBar();
    void setLabel(const QString &name, const QString &text);
    void setStatus(const QString &text);

    // Runs `fn` on the GUI thread while the frame's form exists.
    void onFrame(std::function<void(Frame &)> fn);

    Frame &frame_;
    History *history_;
    environment::ModelEnvironment *env_;
    Hooks hooks_;
    mutable std::mutex mutex_;
    std::optional<std::array<double, 6>> encreset_;
    QString failure_;
};
