#include "ui/environment.h"

#include "model/robot_models.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/thread_name.h"
#include "ui/fonts.h"
#include "ui/forms.h"

#include <QAbstractButton>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>

#include <array>

namespace environment {

namespace {

const QString kFont = QStringLiteral(PENDANT_FONT);

QString img(const QString &path) { return QStringLiteral("../image/") + path; }

QString arrowSheet(const QString &picture) {
    return QStringLiteral(
               "QPushButton { border-image: url(%1); background: transparent; border: 0px; outline: none; }")
        .arg(img("XYZ/" + picture + ".png"));
}

// The illustration labels show the picture their ui::kPictureFile property names,
// decoded while they are on screen.
void picture(QWidget *ow, const QString &label, const QString &file) {
    if (auto *l = ow ? ow->findChild<QLabel *>(label) : nullptr) l->setProperty(ui::kPictureFile, img(file));
}

QString rotationButtonSheet(const QString &normal, const QString &pressed) {
    QString s = QStringLiteral("QPushButton { border-image: url(%1); background: transparent; border: 0px; }")
                    .arg(img("XYZ/" + normal + ".png"));
    // Without a pressed picture no :pressed rule is added, so a greyed button keeps the same look
    // while held down.
    if (!pressed.isEmpty())
        s += QStringLiteral("QPushButton:pressed { border-image: url(%1); }")
                 .arg(img("XYZ/" + pressed + ".png"));
    return s;
}

QString jointSheet() {
    return QStringLiteral("QPushButton { background-color: #3672DF; color: #FFFFFF; font: bold 22pt %1;"
                          " border-radius: 8px; border: 3px solid #2E5599; }"
                          "QPushButton:pressed { background-color: #78C3FF; border: 3px solid #5B86A8; }")
        .arg(kFont);
}

QString jointGreySheet() {
    return QStringLiteral("QPushButton { background-color: #6E6E6E; color: #FFFFFF; font: bold 22pt %1;"
                          " border-radius: 5px; }")
        .arg(kFont);
}

QString specialGreySheet(const QString &icon) {
    return QStringLiteral("QPushButton { background-color: #6E6E6E; color: #FFFFFF; font: bold 14pt %1;"
                          " border-radius: 5px; background-image: url(%2); background-repeat: no-repeat;"
                          " background-position: top; }")
        .arg(kFont, img("Button_icon/" + icon));
}

const char *const kAxes[] = {"X", "Y", "Z", "Rz", "Ry", "Rx"};
// Index i here belongs to rotations[i] in ModelProfile, so both orders must change together.
const char *const kRotations[] = {"Rz", "Ry", "Rx"};

// Builds the object name: X with high true gives tchXHighBtn, J3 with high false gives
// tchJ3LowBtn.
QString jog(const QString &axis, bool high) { return "tch" + axis + (high ? "HighBtn" : "LowBtn"); }

// Both bounds are included: 1 to 4 gives eight names, and a first above last gives an empty list.
QStringList joints(int first, int last) {
    QStringList out;
    for (int j = first; j <= last; ++j)
        out << jog("J" + QString::number(j), true) << jog("J" + QString::number(j), false);
    return out;
}

QStringList axes(std::initializer_list<const char *> names) {
    QStringList out;
    for (const char *a : names)
        out << jog(a, true) << jog(a, false);
    return out;
}

const QStringList kMoveButtons = {"tchMoveBackToBtn", "tchMoveToBtn"};
const QStringList kPathButtons = {"tchRunTarget_Cycle", "tchRunTarget_Step"};
// kProfiles copies this list while it is being built. Objects in one source file are initialised
// in order of definition, so this one has to stay above the table.
const QStringList kSpecials = {"tchMoveToHome", "tchMoveToHandAlign", "tchMoveToEncReset"};

// Any name other than the first two gets the encoder reset icon, so a further special move would
// need its own line here.
QString specialIcon(const QString &button) {
    if (button == "tchMoveToHome") return QStringLiteral("button_icon_big_homePostion.png");
    if (button == "tchMoveToHandAlign") return QStringLiteral("button_icon_big_handAlignment.png");
    return QStringLiteral("button_icon_big_encoderReset.png");
}

// What each robot model offers on the jog page, in one place: the environment
// applied after identification and the buttons the servo state switches. The
// joints usable (J1 ... Jn, the rest greyed) are the model's axes, and a
// model with the external I/O block gets its gripper I/O labels and the
// extended outputs (robot_models).
struct ModelProfile {
    const char *code;
    bool arrows;                   // X, Y, Z jog arrows usable
    // When false, servoSet leaves the X, Y and Z buttons out and only the covers react to the
    // servo.
    bool xyzFollowsServo;          // ... and switched with the servo (else only covered)
    std::array<bool, 3> rotations; // Rz, Ry, Rx
    // Names have to match entries of kSpecials: apply greys them, and servoSet leaves them out so
    // that servo-on does not enable them again.
    QStringList greySpecials;      // special moves the model lacks
    QString diagram;               // joint diagram picture
};

// In the QMN row, true then false means that apply enables the X, Y and Z arrows once and the
// refresh never switches them. In the TWU row both are false, so the arrows are greyed and stay
// disabled.
const ModelProfile kProfiles[] = {
    {"QMH", true, true, {true, true, true}, {}, "Joint_6AXIS.png"},
    {"QMJ", true, true, {true, false, false}, {"tchMoveToHandAlign", "tchMoveToEncReset"}, "Joint_SCARA.png"},
    {"QMK", true, true, {true, false, false}, {"tchMoveToHandAlign", "tchMoveToEncReset"}, "Joint_DELTA.png"},
    {"TWU", false, false, {false, false, false}, kSpecials, "Joint_TWU.png"},
    {"QMN", true, false, {true, false, false}, kSpecials, "Joint_Dravo.png"},
};

// The code must match exactly, including case. The pointer refers to the static table, so it stays
// valid in work that is queued for later.
const ModelProfile *profileOf(const QString &model) {
    for (const ModelProfile &p : kProfiles)
        if (model == QLatin1String(p.code)) return &p;
    return nullptr;
}

template <class T> T *find(QWidget *ow, const QString &name) {
    return ow ? ow->findChild<T *>(name) : nullptr;
}

// Names the form does not have are skipped, and a null form makes every lookup fail quietly.
void enable(QWidget *ow, const QStringList &names, bool on) {
    for (const QString &n : names)
        if (auto *w = find<QWidget>(ow, n)) w->setEnabled(on);
}

void sheet(QWidget *ow, const QString &name, const QString &s) {
    if (auto *w = find<QWidget>(ow, name)) w->setStyleSheet(s);
}

// The environment pieces, applied on the GUI thread.
void arrows(QWidget *ow, bool on) {
    for (const char *a : {"X", "Y", "Z"})
        for (bool high : {true, false}) {
            // Gives names such as "Xp" for the usable high arrow and "XmDisable" for the greyed
            // low one.
            const QString pic = QString(a) + (high ? "p" : "m") + (on ? "" : "Disable");
            sheet(ow, jog(a, high), arrowSheet(pic));
        }
    enable(ow, axes({"X", "Y", "Z"}), on);
}

void rotation(QWidget *ow, const QString &r, bool on) {
    if (on) {
        picture(ow, "tch" + r + "Picture", "XYZ/" + r + "Backgrnd.png");
        sheet(ow, jog(r, true), rotationButtonSheet(r + "pBtn", r + "pBtnClick"));
        sheet(ow, jog(r, false), rotationButtonSheet(r + "mBtn", r + "mBtnClick"));
    } else {
        picture(ow, "tch" + r + "Picture", "XYZ/Gray" + r + "BG.png");
        sheet(ow, jog(r, true), rotationButtonSheet("GrayPlusBtn", QString()));
        sheet(ow, jog(r, false), rotationButtonSheet("GrayMinusBtn", QString()));
    }
    // The background label is switched together with its two buttons, so the whole axis shows one
    // state.
    enable(ow, {jog(r, true), jog(r, false), "tch" + r + "Picture"}, on);
}

void jointButtons(QWidget *ow, int first, int last, bool on) {
    for (const QString &n : joints(first, last))
        sheet(ow, n, on ? jointSheet() : jointGreySheet());
    enable(ow, joints(first, last), on);
}

void specialsGrey(QWidget *ow, const QStringList &names) {
    for (const QString &n : names)
        sheet(ow, n, specialGreySheet(specialIcon(n)));
    enable(ow, names, false);
}

void jointDiagram(QWidget *ow, const QString &file) { picture(ow, "tchJntPicture", "Joint/" + file); }

// Cells outside the table are ignored. An existing item keeps its other properties and only
// changes text; a new item becomes the table's property.
void setItemText(QTableWidget *t, int row, int column, const QString &text) {
    if (!t || row >= t->rowCount() || column >= t->columnCount()) return;
    if (QTableWidgetItem *item = t->item(row, column))
        item->setText(text);
    else
        t->setItem(row, column, new QTableWidgetItem(text));
}

// The external I/O block's gripper and door signals.
void externalIoLabels(QWidget *ow) {
    picture(ow, "DIOImgLbl", "IO/TWU_DIO_img.png");
    const char *const outs[] = {"GripON", "GripOFF", "D1ON", "D1OFF", "D2ON", "D2OFF"};
    // Object names count from 1, so outs[0] goes to tchOutBtn_1.
    for (int i = 0; i < 6; ++i)
        if (auto *b = find<QAbstractButton>(ow, "tchOutBtn_" + QString::number(i + 1))) b->setText(outs[i]);
    const char *const row0[] = {"C_H", "C_L-", "Jnt_L+", "Grip1", "Up", "D_A2", "D_A4", "Resrv1"};
    const char *const row3[] = {"C_L+", "Jnt_H", "Jnt_L-", "Grip2", "D_A1", "D_A3", "Down", "Resrv2"};
    auto *di = find<QTableWidget>(ow, "DITable");
    for (int c = 0; c < 8; ++c) {
        setItemText(di, 0, c, row0[c]);
        setItemText(di, 3, c, row3[c]);
    }
    const char *const dout[] = {"G_ON", "G_OFF", "D1ON", "D1OFF", "D2ON", "D2OFF"};
    auto *dt = find<QTableWidget>(ow, "DOTable_1");
    for (int c = 0; c < 6; ++c)
        setItemText(dt, 0, c, dout[c]);
}

} // namespace

QStringList jogButtons() {
    QStringList out;
    for (const char *a : kAxes)
        out << jog(a, true) << jog(a, false);
    return out + joints(1, 6);
}

QStringList coverLabels() {
    return {"tchXYdisableLbl", "tchJntdisableLbl", "tchMoveTodisableLbl", "tchPathCheckdisableLbl"};
}

// Built from the same row that apply uses, so a greyed button is not enabled by the servo. For QMJ
// it holds the X, Y, Z and Rz pairs, the pairs of its joints, both move buttons, tchMoveToHome and
// both path buttons; for TWU only joints, move and path buttons.
QStringList servoSet(const QString &model) {
    const ModelProfile *p = profileOf(model);
    if (!p) return {};
    QStringList set;
    if (p->xyzFollowsServo) set += axes({"X", "Y", "Z"});
    for (std::size_t i = 0; i < 3; ++i)
        if (p->rotations[i]) set << jog(kRotations[i], true) << jog(kRotations[i], false);
    set += joints(1, robot_models::axisCount(model)) + kMoveButtons;
    for (const QString &s : kSpecials)
        if (!p->greySpecials.contains(s)) set << s;
    return set + kPathButtons;
}

// A queued fn runs after the caller has returned, so it must capture its data by value. Callers on
// the context's own thread see the change on return, others only later.
void onGui(QObject *ctx, std::function<void()> fn) {
    if (!ctx) return;
    if (QThread::currentThread() == ctx->thread())
        fn();
    else
        QMetaObject::invokeMethod(ctx, std::move(fn), Qt::QueuedConnection);
}

ModelEnvironment::ModelEnvironment(QWidget *ow) : ow_(ow) {}

// Destroying a joinable std::thread ends the program, and the loop uses this object's members, so
// the thread must be joined first.
ModelEnvironment::~ModelEnvironment() { stopServoRefresh(); }

void ModelEnvironment::Activate_JogBtn(const QString &model) {
    qCInfo(lcUi).noquote() << model;
    {
        std::lock_guard<std::mutex> lock(modelMutex_);
        model_ = model;
    }
    if (profileOf(model))
        apply(model);
    else
        qCInfo(lcUi) << "Not defined...";
}

QString ModelEnvironment::model() const {
    std::lock_guard<std::mutex> lock(modelMutex_);
    return model_;
}

void ModelEnvironment::set_VEXO_Environment() { apply(QStringLiteral("QMH")); }
void ModelEnvironment::set_Scara_Delta_Environment(const QString &model) { apply(model); }
void ModelEnvironment::set_TWU_Environment() { apply(QStringLiteral("TWU")); }
void ModelEnvironment::set_QMN_Environment() { apply(QStringLiteral("QMN")); }

void ModelEnvironment::apply(const QString &model) {
    const ModelProfile *p = profileOf(model);
    if (!p) return;
    // The closure holds a guarded pointer and plain copies, not this. It may therefore run after
    // this object is gone, and a form destroyed meanwhile reads as null.
    QPointer<QWidget> ow = ow_;
    const int axes = robot_models::axisCount(model);
    const bool externalIo = robot_models::hasExternalIo(model);
    onGui(ow, [ow, p, axes, externalIo] {
        arrows(ow, p->arrows);
        for (std::size_t i = 0; i < 3; ++i)
            rotation(ow, kRotations[i], p->rotations[i]);
        jointButtons(ow, 1, axes, true);
        // With 4 axes, J1 to J4 get the working look and J5 and J6 are greyed; with 6 none are
        // left to grey.
        if (axes < 6) jointButtons(ow, axes + 1, 6, false);
        if (!p->greySpecials.isEmpty()) specialsGrey(ow, p->greySpecials);
        jointDiagram(ow, p->diagram);
        if (externalIo) {
            enable(ow, {"DOExtendOutputPushBtn"}, true);
            externalIoLabels(ow);
        }
    });
}

void ModelEnvironment::set_opacity_tchbtn(double opacity) {
    QPointer<QWidget> ow = ow_;
    onGui(ow, [ow, opacity] {
        for (const QString &n : coverLabels()) {
            auto *l = find<QLabel>(ow, n);
            if (!l) continue;
            // Qt allows an effect on one widget only, so each label gets its own.
            // setGraphicsEffect takes ownership and deletes the previous effect, which lets this
            // run repeatedly.
            auto *effect = new QGraphicsOpacityEffect(l);
            effect->setOpacity(opacity);
            l->setGraphicsEffect(effect);
            const int pt = n == "tchPathCheckdisableLbl" ? 14 : 20;
            l->setStyleSheet(QStringLiteral("QLabel { color: #000000; background-color: #FFFFFF;"
                                            " font: bold %1pt %2; }")
                                 .arg(pt)
                                 .arg(kFont));
        }
    });
}

void ModelEnvironment::update_tchBtnEnable(bool servoOn, int servoFlag, const QString &model) {
    if (servoFlag != 0) return;
    const QStringList set = servoSet(model);
    if (set.isEmpty()) return;
    QPointer<QWidget> ow = ow_;
    onGui(ow, [ow, set, servoOn] {
        for (const QString &n : coverLabels())
            if (auto *l = find<QLabel>(ow, n)) {
                // With the servo off the cover is shown and raised above its sibling widgets, so
                // whatever it overlaps lies beneath it, even a button that stays enabled. With the
                // servo on it is hidden.
                l->setVisible(!servoOn);
                if (!servoOn) l->raise();
            }
        enable(ow, set, servoOn);
    });
}

// A second call is ignored until stopServoRefresh has joined the thread, even if the loop has
// already ended by itself. Clearing stop_ before the start allows a restart. refresh_ has no lock,
// so start and stop belong on one thread.
void ModelEnvironment::thread_check_servo() {
    if (refresh_.joinable()) return;
    stop_ = false;
    refresh_ = std::thread([this] {
        platform::nameThisThread("servo-refresh");
        refreshLoop();
    });
}

// The flag is set before the join, otherwise the loop would not end. The join can last about one
// sleep, 0.3 seconds with the default waitPoll. Calling it on the GUI thread does not deadlock,
// because the loop only queues its widget work and does not wait for it.
void ModelEnvironment::stopServoRefresh() {
    stop_ = true;
    if (refresh_.joinable()) refresh_.join();
}

// Tests before the first sleep, so a condition already met costs no delay. A false result means
// that a stop was requested, not that time ran out.
bool ModelEnvironment::waitFor(const std::function<bool()> &ready) {
    while (!stop_) {
        if (ready()) return true;
        platform::sleep(waitPoll);
    }
    return false;
}

void ModelEnvironment::refreshLoop() {
    try {
        if (waitFor([this] { return servoFlag() == 0; })) {
            set_opacity_tchbtn(0.8);
            if (waitFor([this] { return !model().isEmpty(); })) {
                // Applied on a change only: the widgets keep what was set last.
                int last = -1;
                while (!stop_) {
                    const bool on = servoOn();
                    if (last != int(on)) {
                        update_tchBtnEnable(on, servoFlag(), model());
                        last = int(on);
                    }
                    platform::sleep(refreshPeriod);
                }
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcUi).noquote() << "thread_check_servo " + QString::fromUtf8(e.what());
    }
}

// --- Move-kind radio functions ----------------------------------------------

namespace {

QString valueLabelSheet() {
    return QStringLiteral("QLabel { font: bold 14pt %1; background: transparent; }").arg(kFont);
}

// Stores the move kind of the pair it is given, then forces PTP on both pairs so that they agree.
// The reading must come first, since the loops below erase the choice. If neither button is
// checked, the stored kind stays.
void deactivate(QWidget *ow, int &last_radiobtn, const char *lnr, const char *ptp) {
    auto *l = find<QAbstractButton>(ow, lnr);
    auto *p = find<QAbstractButton>(ow, ptp);
    if (l && l->isChecked())
        last_radiobtn = 0;
    else if (p && p->isChecked())
        last_radiobtn = 1;
    for (const char *name : {"tchLnrBtn", "tchLnrBtn_2"})
        if (auto *b = find<QAbstractButton>(ow, name)) {
            // An exclusive group will not uncheck its checked member directly.
            const bool exclusive = b->autoExclusive();
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(exclusive);
            b->setCheckable(false);
            b->setEnabled(false);
        }
    for (const char *name : {"tchPTPBtn", "tchPTPBtn_2"})
        if (auto *b = find<QAbstractButton>(ow, name)) b->setChecked(true);
}

} // namespace

void Teach_Activate_Spd_RadioBtn(QWidget *ow) { sheet(ow, "tchPchValue", valueLabelSheet()); }

void Teach_Activate_Pch_RadioBtn(QWidget *ow) {
    qCInfo(lcUi) << "pch clicked";
    sheet(ow, "tchPchValue", valueLabelSheet());
}

// Undoes the locking of the Linear buttons, then restores the remembered kind on both pairs. Value
// 0 picks Linear; any other value picks PTP.
void Teach_Activate_Moveto_RadioBtn(QWidget *ow, int last_radiobtn) {
    for (const char *name : {"tchLnrBtn", "tchLnrBtn_2"})
        if (auto *b = find<QAbstractButton>(ow, name)) {
            // Needed before the setChecked below, which is ignored while the button is not
            // checkable.
            b->setCheckable(true);
            b->setEnabled(true);
        }
    const QStringList pick = last_radiobtn == 0 ? QStringList{"tchLnrBtn", "tchLnrBtn_2"}
                                                : QStringList{"tchPTPBtn", "tchPTPBtn_2"};
    for (const QString &name : pick)
        if (auto *b = find<QAbstractButton>(ow, name)) b->setChecked(true);
}

void Teach_Deactivate_RadioBtn(QWidget *ow, int &last_radiobtn) {
    deactivate(ow, last_radiobtn, "tchLnrBtn", "tchPTPBtn");
}

// Differs from the function above only in the pair whose choice is remembered: if tchLnrBtn_2 is
// checked, 0 is stored whatever the first pair shows.
void Teach_Deactivate_RadioBtn_2(QWidget *ow, int &last_radiobtn) {
    deactivate(ow, last_radiobtn, "tchLnrBtn_2", "tchPTPBtn_2");
}

} // namespace environment
