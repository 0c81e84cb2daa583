/*
 * Turns a status record into labels, a model page, an encoder-reset position and a decision
 * whether teaching stays open. identify() runs the steps in order and catches each one's exception
 * separately, so one unreadable field does not stop the rest. Widget changes go through onFrame(),
 * which carries copies of the values to the GUI thread, while the reset position is kept under a
 * mutex for readers. Teaching is locked either by a refusal from the version gate or because a
 * step threw.
 */
#include "app/identification.h"

#include "device/device.h"
#include "model/history.h"
#include "model/robot_models.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "ui/environment.h"
#include "ui/frame.h"
#include "ui/msgbox.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

using environment::onGui;

Identification::Identification(Frame &frame, History *history, environment::ModelEnvironment *env,
                               Hooks hooks)
    : frame_(frame), history_(history), env_(env), hooks_(std::move(hooks)) {}

// Captures the form and the frame but not this, so a queued call does not depend on this object.
// The form is tested when the call runs, because it may be gone by then, and the frame is used
// only if it still exists.
void Identification::onFrame(std::function<void(Frame &)> fn) {
    QPointer<QWidget> form = frame_.form();
    Frame *frame = &frame_;
    onGui(form, [form, frame, fn = std::move(fn)] {
        if (form) fn(*frame);
    });
}

void Identification::identify(const StatusRecord &r) {
    QStringList failures;
    // A throw ends only its own step: if the model string is too short, the hardware version,
    // controller version and gate steps still run.
    auto step = [&failures](const char *name, const std::function<void()> &fn) {
        try {
            fn();
        } catch (const std::exception &e) {
            failures << QString::fromLatin1(name) + ": " + QString::fromUtf8(e.what());
        }
    };
    step("set_manipSerial", [&] { set_manipSerial(r.serial); });
    step("set_manipType", [&] { set_manipType(r.modelname); });
    const QString hw = r.hardwareVersion(); // bit3 bit2 bit1 bit0
    // The text has bit 3 first, so bit 0 is at index 3: "1010" is passed as 0, 1, 0, 1 and joined
    // back to "1010". Characters missing from a short text come out empty.
    step("parsingHWVersion",
         [&] { parsingHWVersion(hw.mid(3, 1), hw.mid(2, 1), hw.mid(1, 1), hw.mid(0, 1)); });
    step("set_robotVersion", [&] { set_robotVersion(r.mcsVersion, r.mcsBuild); });
    step("check_Version", [&] { check_Version(r.modelname, r.mcsVersion); });
    if (failures.isEmpty()) return;

    // A robot that cannot be identified is not known to be supported: lock
    // the teaching functions as for a refused robot, keep the live status
    // running and say why.
    for (const QString &f : failures)
        qCWarning(lcApp).noquote() << "identification failed, " + f;
    const QString message = QStringLiteral("Robot identification failed!\nModel \"%1\", MCS version \"%2\"")
                                .arg(r.modelname, r.mcsVersionText);
    lockTopBar();
    setStatus(message);
    failure_ = message;
}

void Identification::set_manipSerial(const QString &serial) {
    const QString text = serial.section('\n', 0, 0);
    setLabel("serialNum", text);
    if (history_) history_->setControllerData(text);
}

Identification::ModelPage Identification::modelPage(const QString &code) {
    if (const robot_models::Model *m = robot_models::find(code))
        return {m->page, m->label, QString::number(m->axes)};
    // An unknown code gets this page and zero axes; set_manipType() recognises it by the page
    // name.
    return {"NonePage", "linearModelName_4", "0"};
}

std::optional<std::array<double, 6>> Identification::encoderResetFor(const QString &model) {
    const QString code = model.left(3);
    if (code == "QMH") {
        if (model.size() < 8)
            throw IdentificationError("model string \"" + model.toStdString() +
                                      "\" is too short for its code");
        // The eighth character decides: P sets the third value to 180, N sets it to 145, and
        // another character gives no reset position.
        if (model[7] == 'P') return std::array<double, 6>{0, 0, 180, 0, 0, 0};
        if (model[7] == 'N') return std::array<double, 6>{0, 0, 145, 0, 0, 0};
        return std::nullopt;
    }
    // Six zeros are still a reset position and are stored and passed to the hook; an empty result
    // does neither.
    if (code == "QMK") return std::array<double, 6>{0, 0, 0, 0, 0, 0};
    return std::nullopt;
}

void Identification::set_manipType(const QString &model) {
    const QString code = model.left(3);
    if (hooks_.ioModel) hooks_.ioModel(code);
    // May throw, and then the I/O hook already has the code, but the page, labels and jog buttons
    // are left untouched.
    const auto reset = encoderResetFor(model);
    const ModelPage page = modelPage(code);
    const bool known = page.page != "NonePage";
    onFrame([page, text = known ? model : QStringLiteral("None")](Frame &f) {
        if (auto *stack = f.widget<QStackedWidget>("modelWidget"))
            if (auto *p = stack->findChild<QWidget *>(page.page)) stack->setCurrentWidget(p);
        if (auto *l = f.widget<QLabel>(page.label)) l->setText(text);
        if (auto *l = f.widget<QLabel>("axisNum")) l->setText(page.axes);
    });
    if (reset) {
        {
            // The lock ends before the hook is called, so the hook may call encreset_position(),
            // which takes the same mutex. A model without a reset position leaves the stored one
            // as it was.
            std::lock_guard<std::mutex> lock(mutex_);
            encreset_ = reset;
        }
        if (hooks_.encoderReset) hooks_.encoderReset(*reset);
    }
    platform::sleep(settlePause);
    if (env_) env_->Activate_JogBtn(code);
}

void Identification::parsingHWVersion(const QString &bit0, const QString &bit1, const QString &bit2,
                                      const QString &bit3) {
    setLabel("HWVersion", bit3 + bit2 + bit1 + bit0);
}

void Identification::set_robotVersion(const QString &version, const QString &build) {
    setLabel("MCSVersion", version + ", " + build);
}

// Drops the first character unread and converts the rest: "V124" gives 124. An empty rest, a
// character outside 0 to 9 or a number too large for int throws.
int Identification::versionNumber(const QString &version) {
    const QString digits = version.mid(1);
    bool ok = !digits.isEmpty();
    for (QChar c : digits)
        ok = ok && c >= '0' && c <= '9';
    const int n = ok ? digits.toInt(&ok) : 0;
    if (!ok)
        throw IdentificationError("MCS version \"" + version.toStdString() + "\" is not a version number");
    return n;
}

// The type is checked first, so an unsupported type is reported as such even if the version is
// also too old. The minimum itself passes: for a supported type, 124 gives Pass and 123 gives
// RefusedVersion.
Identification::Gate Identification::gate(const QString &code, int number) {
    if (!robot_models::supported(code, number)) return Gate::RefusedType;
    return number >= kMinimumMcsVersion ? Gate::Pass : Gate::RefusedVersion;
}

// An unreadable version throws before the gate is asked, so identify() reports a failed
// identification, with no box or history entry.
Identification::Gate Identification::check_Version(const QString &model, const QString &version) {
    const QString code = model.left(3);
    const int number = versionNumber(version);
    const Gate g = gate(code, number);
    if (g == Gate::RefusedType)
        refuse("Doesn't support this Robot type", History::versionModelText(kTpVersion, code));
    else if (g == Gate::RefusedVersion)
        refuse("Doesn't support this MCS Version",
               History::versionMcsText(kTpVersion, QString::number(number)));
    return g;
}

void Identification::refuse(const QString &message, const QString &historyEvent) {
    lockTopBar();
    setStatus("Version Error!\n" + message);
    if (history_) history_->record(historyEvent);
    // Shown by the GUI thread without the status reader waiting for the
    // operator: the live status keeps coming while the box is up.
    onFrame([message](Frame &f) { f.messages().Popup_MsgBox("Version Error!", message); });
}

void Identification::lockTopBar() {
    // The teaching page stays shut for every level; the setting page still
    // follows the login, so that no guest reaches it and a level that may
    // update the pendant still can.
    onFrame([lock = hooks_.lockTeaching](Frame &) {
        if (lock) lock();
    });
}

void Identification::print_dateTime() {
    try {
        // The development host shows its stand-in for the pendant clock, which
        // follows a clock setting, in the host's own form.
        const QString clock = device::RTC1307_TimeRead();
        // On the host a clock text that does not fit the pattern gives an empty label.
        const QString text = device::devices().pendantHardware()
                                 ? clock
                                 : QDateTime::fromString(clock, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                       .toString(QStringLiteral("yyyy.MM.dd   hh:mm:ss"));
        setLabel("dateTimeEdit", text);
    } catch (const std::exception &e) {
        // A failed clock read leaves the label with its last text.
        qCWarning(lcApp).noquote() << "print_dateTime " + QString::fromUtf8(e.what());
    }
}

std::optional<std::array<double, 6>> Identification::encreset_position() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return encreset_;
}

void Identification::setLabel(const QString &name, const QString &text) {
    onFrame([name, text](Frame &f) {
        if (auto *l = f.widget<QLabel>(name)) l->setText(text);
    });
}

void Identification::setStatus(const QString &text) {
    onFrame([text](Frame &f) { f.showStatus(text); });
}
