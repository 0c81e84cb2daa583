// The jog engine's life, its workers, the speed and pitch settings, the
// move-kind radio buttons, position reading, the history hook and the wiring
// of the jog page.
#include "motion/jog.h"

#include "device/device.h"
#include "link/err.h"
#include "link/shared_client.h"
#include "motion/jog_reply.h"
#include "platform/clock.h"
#include "platform/pyjson.h"
#include "platform/thread_name.h"

#include <QAbstractButton>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

using jogreply::accepted;

jog::jog(QWidget *ui_, QLabel *statusLbl_, std::function<void()> rollback, JogHost *mw_, tempTeachData *td_)
    : ui(ui_), statusLbl(statusLbl_), rollbackTeachTargetWidget(std::move(rollback)), mw(mw_), td(td_) {
    for (auto &c : button_cnt)
        c = 0;
    if (auto rb = rblib3::rb()) {
        while (!accepted(rb->acq_permission())) {
            qWarning("Fail to acquire permission!");
            platform::sleep(1.0);
        }
        qInfo("Success Acquire Permission");
        rb->asyncm(1);
        rb->passm(1);
        rb->changetool(0);
        rb->slspeed(move_pose_spd);
        rb->rel_permission();
    } else {
        qWarning("jog engine made without a command client");
    }
    jogThread_ = std::thread(&jog::thread_jog, this);
    pathThread_ = std::thread(&jog::thread_pathcheck, this);
    buttonThread_ = std::thread(&jog::thread_button_reset, this);
}

bool jog::linkReady() { return rblib3::rb() && rblib3::rb_opened; }

jog::~jog() {
    bool streaming;
    {
        std::lock_guard<std::mutex> lock(segmentMutex_);
        quit_ = true;
        streaming = !STOP.exchange(true);
    }
    wake_.notify_all();
    step_flag = true; // a step pass waiting for the next press ends
    for (std::thread *t : {&jogThread_, &pathThread_, &buttonThread_})
        if (t->joinable()) t->join();
    if (auto rb = rblib3::rb()) {
        try {
            // Segments still queued must not run on after the engine is gone.
            if (streaming) rb->abortm();
            rb->close();
        } catch (const std::exception &e) {
            qWarning("jog engine shutdown: %s", e.what());
        }
    }
}

bool jog::pause(double seconds) {
    constexpr double slice = 0.05;
    while (seconds > 0 && !quit_) {
        platform::sleep(seconds < slice ? seconds : slice);
        seconds -= slice;
    }
    return !quit_;
}

// --- Workers -------------------------------------------------------------------

void jog::thread_jog() {
    platform::nameThisThread("jog");
    try {
        while (!quit_) {
            if (STOP && permission_flag == 1) {
                // Nothing to stream and the permission is back, whichever
                // worker is selected: sleep until a jog press leaves something
                // to stream or to give back.
                std::unique_lock<std::mutex> lock(segmentMutex_);
                parked_ = true;
                wake_.wait(lock,
                           [this] { return quit_ || (!firstPass_ && !(STOP && permission_flag == 1)); });
                parked_ = false;
                continue;
            }
            if (thread_flag == 0) rbmotion();
            platform::sleep(0.003);
        }
    } catch (const std::exception &e) {
        // A link failure ends the worker; the link watch ends the program.
        qWarning("jog worker ended: %s", e.what());
    }
}

void jog::thread_pathcheck() {
    platform::nameThisThread("jog-path");
    try {
        while (pause(0.05))
            if (thread_flag == 1 || thread_flag == 2) pathcheckPass();
    } catch (const std::exception &e) {
        qWarning("path worker ended: %s", e.what());
    }
}

void jog::thread_button_reset() {
    platform::nameThisThread("jog-button");
    try {
        while (pause(1.0))
            buttonResetPass();
    } catch (const std::exception &e) {
        qWarning("arming ticker ended: %s", e.what());
    }
}

// --- Status label ----------------------------------------------------------------

void jog::showStatus(const QString &text) {
    QPointer<QLabel> label = statusLbl;
    if (!label) return;
    // Queued even from the GUI thread, so that texts keep their order.
    QMetaObject::invokeMethod(
        label, [label, text] { label->setText(text); }, Qt::QueuedConnection);
}

// --- Position and history ----------------------------------------------------------

bool jog::get_position() {
    auto rb = rblib3::rb();
    if (!rb) {
        curpos = CartPosition{};
        curjnt = JointPosition{};
        return false;
    }
    CartPosition p;
    pyjson::Value r = rb->mark_mt();
    const bool withMt = accepted(r) && r.size() >= 10;
    if (!withMt) r = rb->mark();
    if (accepted(r) && r.size() >= 9) {
        p.accepted = true;
        for (std::size_t i = 0; i < 6; ++i)
            p.pose[i] = r[i + 1].asDouble();
        p.posture = r[7].asInt();
        p.coord = r[8].asInt();
        if (withMt) p.multiturn = r[9].asInt();
    }
    curpos = p;

    JointPosition j;
    pyjson::Value rj = rb->jmark();
    if (accepted(rj) && rj.size() >= 7) {
        j.accepted = true;
        for (std::size_t i = 0; i < 6; ++i)
            j.joints[i] = rj[i + 1].asDouble();
    }
    curjnt = j;
    if (!p.accepted)
        showStatus(QString::fromStdString(err::message(r)));
    else if (!j.accepted)
        showStatus(QString::fromStdString(err::message(rj)));
    return p.accepted && j.accepted;
}

void jog::set_jog_History(const QString &keyword1, const QString &keyword2, const QString &keyword3) {
    if (!mw) return;
    mw->recordHistory(keyword1 + QLatin1Char(' ') + keyword2 + QLatin1Char(' ') + keyword3,
                      device::stampText());
}

void jog::history(const char *keyword1, const char *keyword2, const char *keyword3) {
    set_jog_History(QLatin1String(keyword1), QLatin1String(keyword2), QLatin1String(keyword3));
}

void jog::message(const QString &title, const QString &text) {
    if (!mw) return;
    if (QThread::currentThread() == thread()) {
        mw->message(title, text);
        return;
    }
    QPointer<jog> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, title, text] {
            if (self && self->mw) self->mw->message(title, text);
        },
        Qt::QueuedConnection);
}

bool jog::ask(const QString &title, const QString &text) { return mw && mw->ask(title, text); }

// --- Speed and pitch ------------------------------------------------------------------

void jog::Change_Jog_Speed() {
    auto *slider = widget<QSlider>("tchPosSpd");
    auto *label = widget<QLabel>("tchPchValue");
    if (!slider) return;
    const int v = slider->value();
    if (!pitch_mode) {
        speed_percent = v;
        const jogcore::Speeds s = jogcore::speedsAt(v);
        jog_cp_spd = s.jog_cp_spd;
        jog_cp_spd_rot = s.jog_cp_spd_rot;
        move_cp_spd = s.move_cp_spd;
        move_pose_spd = s.move_pose_spd;
        if (auto rb = rblib3::rb()) {
            rb->acq_permission();
            rb->slspeed(move_pose_spd);
            rb->rel_permission();
        }
        jnt_spd = s.jnt_spd;
        if (label) label->setText(QString::number(v));
    } else if (mode == MODE_CPMOVE) {
        pitch_cp = jogcore::pitchAt(true, v);
        if (label) label->setText(pitchText(pitch_cp));
    } else {
        pitch_jnt = jogcore::pitchAt(false, v);
        if (label) label->setText(pitchText(pitch_jnt));
    }
}

void jog::applyValueLabelLook(bool pitch) {
    if (mw) {
        mw->valueLabelLook(pitch);
        return;
    }
    if (auto *label = widget<QLabel>("tchPchValue"))
        label->setStyleSheet(
            QStringLiteral("QLabel { font: bold 14pt \"esamanru\"; background-color: transparent; }"));
}

void jog::Teach_spdradiobutton_clicked(Style_sheet * /*style*/) {
    auto *pitchBtn = widget<QAbstractButton>("tchPchBtn");
    auto *speedBtn = widget<QAbstractButton>("tchSpdBtn");
    auto *slider = widget<QSlider>("tchPosSpd");
    auto *label = widget<QLabel>("tchPchValue");
    auto *tabs = widget<QTabWidget>("tabWidget_3");
    const bool jogTab = tabs && (tabs->currentIndex() == 0 || tabs->currentIndex() == 1);
    if (pitchBtn && pitchBtn->isChecked()) {
        if (jogTab) last_pitch_mode = true;
        pitch_mode = true;
        applyValueLabelLook(true);
        const bool cartesian = mode == MODE_CPMOVE;
        const double pitch = cartesian ? pitch_cp : pitch_jnt;
        const int value = jogcore::sliderForPitch(cartesian, pitch);
        if (slider) {
            // The range goes first so that the value is never clamped by the
            // other kind's range; the value change then sets the pitch.
            slider->setRange(1, cartesian ? 3 : 4);
            slider->setSingleStep(1);
            slider->setPageStep(1);
            slider->setValue(value);
        }
        if (label) label->setText(pitchText(cartesian ? pitch_cp : pitch_jnt));
    } else if (speedBtn && speedBtn->isChecked()) {
        if (jogTab) last_pitch_mode = false;
        pitch_mode = false;
        applyValueLabelLook(false);
        if (slider) {
            slider->setRange(1, 100);
            slider->setSingleStep(1);
            slider->setPageStep(10);
            slider->setValue(speed_percent);
        }
        if (label) label->setText(QString::number(speed_percent));
    }
}

void jog::Teach_dialradiobutton_clicked() {
    auto *lin = widget<QAbstractButton>("tchLnrBtn");
    auto *ptp = widget<QAbstractButton>("tchPTPBtn");
    if (lin && lin->isChecked()) {
        if (auto *b = widget<QAbstractButton>("tchLnrBtn_2")) b->setChecked(true);
        moveto_mode = MOVETO_LIN;
    } else if (ptp && ptp->isChecked()) {
        if (auto *b = widget<QAbstractButton>("tchPTPBtn_2")) b->setChecked(true);
        moveto_mode = MOVETO_PTP;
    }
}

void jog::Teach_dialradiobutton_clicked_2() {
    auto *lin = widget<QAbstractButton>("tchLnrBtn_2");
    auto *ptp = widget<QAbstractButton>("tchPTPBtn_2");
    if (lin && lin->isChecked()) {
        if (auto *b = widget<QAbstractButton>("tchLnrBtn")) b->setChecked(true);
        moveto_mode = MOVETO_LIN;
    } else if (ptp && ptp->isChecked()) {
        if (auto *b = widget<QAbstractButton>("tchPTPBtn")) b->setChecked(true);
        moveto_mode = MOVETO_PTP;
    }
}

void jog::activateAsyncm() {
    auto rb = rblib3::rb();
    if (!rb) return;
    try {
        rb->acq_permission();
        rb->asyncm(1);
        rb->rel_permission();
    } catch (const std::exception &e) {
        qWarning("activateAsyncm: %s", e.what());
    }
}

// --- Wiring ------------------------------------------------------------------------

void jog::JOG_init(Style_sheet *style) {
    struct Wire {
        const char *button;
        void (jog::*pressed)();
    };
    static const Wire wires[] = {
        {"tchXHighBtn", &jog::Teach_x_high_pressed},   {"tchXLowBtn", &jog::Teach_x_low_pressed},
        {"tchYHighBtn", &jog::Teach_y_high_pressed},   {"tchYLowBtn", &jog::Teach_y_low_pressed},
        {"tchZHighBtn", &jog::Teach_z_high_pressed},   {"tchZLowBtn", &jog::Teach_z_low_pressed},
        {"tchRzHighBtn", &jog::Teach_rz_high_pressed}, {"tchRzLowBtn", &jog::Teach_rz_low_pressed},
        {"tchRyHighBtn", &jog::Teach_ry_high_pressed}, {"tchRyLowBtn", &jog::Teach_ry_low_pressed},
        {"tchRxHighBtn", &jog::Teach_rx_high_pressed}, {"tchRxLowBtn", &jog::Teach_rx_low_pressed},
        {"tchJ1HighBtn", &jog::Teach_j1_high_pressed}, {"tchJ1LowBtn", &jog::Teach_j1_low_pressed},
        {"tchJ2HighBtn", &jog::Teach_j2_high_pressed}, {"tchJ2LowBtn", &jog::Teach_j2_low_pressed},
        {"tchJ3HighBtn", &jog::Teach_j3_high_pressed}, {"tchJ3LowBtn", &jog::Teach_j3_low_pressed},
        {"tchJ4HighBtn", &jog::Teach_j4_high_pressed}, {"tchJ4LowBtn", &jog::Teach_j4_low_pressed},
        {"tchJ5HighBtn", &jog::Teach_j5_high_pressed}, {"tchJ5LowBtn", &jog::Teach_j5_low_pressed},
        {"tchJ6HighBtn", &jog::Teach_j6_high_pressed}, {"tchJ6LowBtn", &jog::Teach_j6_low_pressed},
    };
    for (const Wire &w : wires) {
        auto *b = widget<QAbstractButton>(w.button);
        if (!b) {
            qWarning("jog button %s missing from the form", w.button);
            continue;
        }
        connect(b, &QAbstractButton::pressed, this, w.pressed);
        connect(b, &QAbstractButton::released, this, &jog::Teach_jog_released);
    }
    if (auto *slider = widget<QSlider>("tchPosSpd")) {
        slider->setRange(1, 100);
        connect(slider, &QSlider::valueChanged, this, [this] {
            try {
                Change_Jog_Speed();
            } catch (const std::exception &e) {
                qWarning("Change_Jog_Speed: %s", e.what());
            }
        });
    }
    for (const char *name : {"tchPchBtn", "tchSpdBtn"})
        if (auto *b = widget<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this,
                    [this, style] { Teach_spdradiobutton_clicked(style); });
    Teach_spdradiobutton_clicked(style);
    Teach_dialradiobutton_clicked();
    for (const char *name : {"tchLnrBtn", "tchPTPBtn"})
        if (auto *b = widget<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, &jog::Teach_dialradiobutton_clicked);
    for (const char *name : {"tchLnrBtn_2", "tchPTPBtn_2"})
        if (auto *b = widget<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, &jog::Teach_dialradiobutton_clicked_2);

    struct Hold {
        const char *button;
        void (jog::*pressed)();
        void (jog::*released)();
    };
    static const Hold holds[] = {
        {"tchMoveToBtn", &jog::Teach_movetobutton_pressed, &jog::Teach_movetobutton_released},
        {"tchMoveBackToBtn", &jog::Teach_movebacktobutton_pressed, &jog::Teach_movebacktobutton_released},
        {"tchMoveToHome", &jog::Teach_MoveToHome_pressed, &jog::Teach_MoveToHome_released},
        {"tchMoveToEncReset", &jog::Teach_MoveToEncReset_pressed, &jog::Teach_MoveToEncReset_released},
        {"tchMoveToHandAlign", &jog::Teach_MoveToHandAlign_pressed, &jog::Teach_MoveToHandAlign_released},
        {"tchRunTarget_Cycle", &jog::Teach_run_target_Cycle_pressed, &jog::Teach_run_target_Cycle_released},
        {"tchRunTarget_Step", &jog::Teach_run_target_Step_pressed, &jog::Teach_run_target_Step_released},
    };
    for (const Hold &h : holds) {
        auto *b = widget<QAbstractButton>(h.button);
        if (!b) {
            qWarning("button %s missing from the form", h.button);
            continue;
        }
        // A failure inside a handler ends that handler, never the program.
        auto guarded = [this, name = h.button](void (jog::*slot)()) {
            return [this, name, slot] {
                try {
                    (this->*slot)();
                } catch (const std::exception &e) {
                    qWarning("%s: %s", name, e.what());
                }
            };
        };
        connect(b, &QAbstractButton::pressed, this, guarded(h.pressed));
        connect(b, &QAbstractButton::released, this, guarded(h.released));
    }
    // A touch toggles a checkable button; the hold buttons show armed as checked, whatever the touch did.
    for (const jogcore::HoldButton &h : jogcore::kHoldButtons)
        if (auto *b = widget<QAbstractButton>(h.name))
            connect(b, &QAbstractButton::clicked, this, [this, k = h.waitFlag] {
                if (auto *button = holdButton(k)) button->setChecked(armed(k));
            });
    const std::pair<const char *, void (jog::*)()> edits[] = {
        {"tchRemoveTarget", &jog::Teach_remove_target},
        {"tchUpTarget", &jog::Teach_up_target},
        {"tchDownTarget", &jog::Teach_down_target},
    };
    for (const auto &e : edits)
        if (auto *b = widget<QAbstractButton>(e.first)) connect(b, &QAbstractButton::pressed, this, e.second);
    if (auto *b = widget<QAbstractButton>("tchRecordClrBtn"))
        connect(b, &QAbstractButton::clicked, this, &jog::Teach_target_list_clear);
    if (auto *table = widget<QTableWidget>("tchRecordTable")) table->setColumnCount(jogcore::RECORD_COLUMNS);
    if (auto *cc = widget<QAbstractButton>("Tch_UseCC"))
        connect(cc, &QAbstractButton::toggled, this, &jog::Teach_UseCC_changed);
}
