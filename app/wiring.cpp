/*
 * Builds the composition root and the status reader, joins them with callbacks and Qt signals, and
 * runs the watch threads around them. The reader's data leaves it through hooks, into the working
 * copy, identification and motion state, and through signals, into the window's labels and trees.
 * The constructor does all the wiring; startThreads() may follow, and shutdown() stops the threads
 * before the objects their callbacks point to are destroyed. The command client is a separate
 * link, which closeLink() closes and shutdown() does not.
 */
#include "wiring.h"

#include "app/command_link.h"
#include "app/composition.h"
#include "app/identification.h"
#include "app/watch.h"
#include "device/device.h"
#include "io/IO_Control.h"
#include "motion/jog.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "teach/teaching.h"
#include "teach/temp_teach_data.h"
#include "ui/environment.h"
#include "ui/mainwindow.h"
#include "ui/style.h"
#include "ui/teaching_page.h"

#include <QDebug>
#include <QLabel>
#include <QTreeWidget>

#include <chrono>

// Complete only in this file, so Pendant's constructor and destructor, which need the full type
// for the unique_ptr, must stay here too. The three watches are null until startThreads() makes
// them.
struct PendantWatches {
    std::unique_ptr<Identification> identification;
    std::unique_ptr<Alarm_Checker> alarm;
    std::unique_ptr<Socket_Checker> socket;
    std::unique_ptr<IO_Checker> io;
};

namespace {

// Appends to what the tree already holds, then sorts by the first column. A null tree, when the
// window has no widget of that name, is skipped.
void fillTree(QTreeWidget *tree, const QList<QStringList> &rows) {
    if (!tree) return;
    for (const QStringList &row : rows)
        tree->addTopLevelItem(new QTreeWidgetItem(row));
    tree->sortItems(0, Qt::AscendingOrder);
}

} // namespace

void shutdownLink() {
    if (auto rb = commandlink::client()) {
        try {
            // An answer that is not an array logs nothing; an exception is logged and swallowed,
            // so the rest of shutdown() still runs.
            if (rb->rel_permission().isArray()) qCInfo(lcApp) << "robot permission released well.";
        } catch (const std::exception &e) {
            qCWarning(lcApp).noquote() << "permission release failed:" << e.what();
        }
    }
}

void closeLink() {
    if (auto rb = commandlink::client()) {
        try {
            rb->close();
        } catch (const std::exception &e) {
            qCWarning(lcApp).noquote() << "command link close failed:" << e.what();
        }
    }
}

std::unique_ptr<TeachFileLink> openTeachLink(const Settings &settings) {
    // A negative limit becomes 0 before the unsigned cast; -1 would otherwise turn into
    // 18446744073709551615. Any transfer setting other than exactly "scp" selects FTP.
    return std::make_unique<Teaching_data>(reopening(userSession(settings)), userFtp(settings),
                                           static_cast<std::uint64_t>(qMax(0, settings.teachFileLimit)),
                                           settings.teachTransfer == QLatin1String("scp")
                                               ? Teaching_data::Transfer::SecureCopy
                                               : Teaching_data::Transfer::Ftp);
}

// Keeps a reference to `settings`, which must outlive the pendant. watches_ is created before the
// body runs because wireStatusReader() stores the identification in it.
Pendant::Pendant(const Settings &settings)
    : settings_(settings), watches_(std::make_unique<PendantWatches>()) {
    Composition::Options o;
    o.makeTeachLink = [this] { return openTeachLink(settings_); };
    o.accounts = Composition::Accounts{settings_.user, settings_.engineer, settings_.expert};
    o.wireTeaching = true;
    root_ = std::make_unique<Composition>(o);
    if (!settings_.updateCommand.isEmpty()) window()->selfUpdate.installCommand = settings_.updateCommand;
    if (JogEngine *engine = root_->jogEngine())
        engine->setHoldLimit(std::chrono::milliseconds(settings_.holdLimitMs));
    wireStatusReader();
}

Pendant::~Pendant() {
    shutdown();
    // Sessions end before the window and before the crypto library's exit handlers.
    if (root_) root_->endTeachLink();
    // The reader's hooks hold raw pointers into watches_ and root_. Member order alone would
    // destroy watches_ before the reader, so the reader is dropped here first.
    vexo_.reset();
}

MainWindow *Pendant::window() const { return &root_->window(); }

void Pendant::show() { window()->show(); }

// The status reader and the alarm watch must both get this same object, or the gates set by one
// would not be seen by the other.
motion::MotionState &Pendant::motionState() {
    JogEngine *engine = root_->jogEngine();
    return engine ? engine->motionState() : noEngineMotion_;
}

void Pendant::wireStatusReader() {
    VEXO::Hooks h;
    h.servoLamp = [](bool on) { on ? device::Servo_ON() : device::Servo_OFF(); };
    h.loadFigures = [] {
        const QStringList f = device::TP_information();
        // value() gives an empty string for a missing index, so a short list is harmless.
        return std::array<QString, 4>{f.value(0), f.value(1), f.value(2), f.value(3)};
    };
    Composition &root = *root_;
    MainWindow &w = root.window();
    WorkingCopy *copy = &root.workingCopy();
    h.livePosition = [copy](const std::array<double, 14> &v) {
        // The working copy is replaced on every file choice: take the one it holds now.
        std::shared_ptr<tempTeachData> td = copy->get();
        if (!td) return;
        LivePosition live;
        // Layout of the 14 values: 0-5 pose, 6 posture, 7 multi, 8-13 joints. The casts cut off
        // fractions, so 2.9 becomes 2.
        std::copy(v.begin(), v.begin() + 6, live.pose.begin());
        live.posture = static_cast<int>(v[6]);
        live.multi = static_cast<int>(v[7]);
        std::copy(v.begin() + 8, v.end(), live.joints.begin());
        td->setCurPositionList(live);
    };
    Frame &frame = w;
    h.notice = [&frame](const QString &title, const QString &text) {
        frame.messages().Popup_MsgBox_show(title, text);
    };
    h.motion = &motionState();
    Identification::Hooks ih;
    IOSet *io = &root.io();
    ih.ioModel = [io](const QString &code) {
        io->setModel(code);
        io->match_IOType();
    };
    JogEngine *engine = root.jogEngine();
    // The joints are captured by value, so the closure handed to the GUI thread does not depend on
    // the caller's array.
    ih.encoderReset = [&w, engine](const std::array<double, 6> &joints) {
        environment::onGui(&w, [engine, joints] {
            if (engine) engine->setEncoderResetPosition(joints);
        });
    };
    Style_sheet *style = &root.style();
    ih.lockTeaching = [style] { style->lockTeaching(); };
    environment::ModelEnvironment *env = style->modelEnv.get();
    watches_->identification = std::make_unique<Identification>(frame, &root.history(), env, ih);
    Identification *ident = watches_->identification.get();
    // The failure text is read after identify() so that it reflects this record. vexo_ is still
    // null while the reader is being constructed, hence the test.
    h.identify = [this, ident](const StatusRecord &r) {
        ident->identify(r);
        if (vexo_) vexo_->setStandingMessage(ident->failure());
    };
    h.firstRecordDone = [env] {
        if (env) env->setFirstRecordDone();
    };
    h.setServo = [env](bool on) {
        if (env) env->setServo(on);
    };
    h.printDateTime = [ident] { ident->print_dateTime(); };
    // The status reader's session is opened again once when the controller
    // closed it between two rounds, so a restarted service does not end the feed.
    h.ioWords = &ioWords_;
    vexo_ = std::make_unique<VEXO>(reopening(userSession(settings_)), h);

    static const char *kLabels[] = {"Tch_Cur_X",  "Tch_Cur_Y",       "Tch_Cur_Z",  "Tch_Cur_RZ", "Tch_Cur_RY",
                                    "Tch_Cur_RX", "Tch_Cur_Posture", "Tch_Cur_Mt", "Tch_Cur_J1", "Tch_Cur_J2",
                                    "Tch_Cur_J3", "Tch_Cur_J4",      "Tch_Cur_J5", "Tch_Cur_J6"};
    // With the window as context object, a signal emitted on another thread is delivered on the
    // window's thread, where widgets may be touched, and the connection ends with the window.
    QObject::connect(vexo_.get(), &VEXO::positionTexts, &w, [&frame](const QStringList &texts) {
        // The text's index picks the label: texts[8] goes to Tch_Cur_J1. Texts past the fourteenth
        // are ignored, and a shorter list leaves the remaining labels as they were.
        for (int i = 0; i < texts.size() && i < 14; ++i)
            if (auto *l = frame.widget<QLabel>(kLabels[i])) l->setText(texts[i]);
    });
    QObject::connect(vexo_.get(), &VEXO::statusText, &w,
                     [&frame](const QString &text) { frame.showStatus(text); });
    QObject::connect(vexo_.get(), &VEXO::programList, &w, [&frame](const QList<QStringList> &rows) {
        fillTree(frame.widget<QTreeWidget>("treeWidget"), rows);
    });
    QObject::connect(vexo_.get(), &VEXO::teachDataList, &w, [&frame](const QStringList &row) {
        fillTree(frame.widget<QTreeWidget>("treeWidget_2"), {row});
    });
    QObject::connect(vexo_.get(), &VEXO::loadTexts, &w,
                     [&frame](const QString &temp, const QString &cpu, const QString &mem) {
                         const std::pair<const char *, QString> texts[] = {
                             {"TempertureStat", temp}, {"CPUStat", cpu}, {"MemoryStat", mem}};
                         for (const auto &t : texts)
                             if (auto *l = frame.widget<QLabel>(t.first)) l->setText(t.second);
                     });
}

// If a connect() throws, the threads already started keep running until shutdown(), which copes
// with watches that were not made.
void Pendant::startThreads() {
    vexo_->connect();
    vexo_->start();
    platform::sleep(1.0);
    watches_->alarm = std::make_unique<Alarm_Checker>(*vexo_, motionState());
    watches_->alarm->start();
    // The controller's link watcher pings the pendant back at this address.
    const QString pendant =
        device::devices().pendantHardware() ? settings_.pendantAddress : Socket_Checker::hostAddress();
    watches_->socket = std::make_unique<Socket_Checker>(rootSession(settings_), pendant, window());
    // Set before start(), since the watch's thread reads it without a lock. The raw pointer stays
    // valid because shutdown() joins that thread before the destructor drops the reader.
    watches_->socket->feedAge = [reader = vexo_.get()] { return reader->secondsSinceRecord(); };
    watches_->socket->connect();
    watches_->socket->start();
    // The window's I/O outlives the watch: shutdown() stops it first.
    watches_->io = std::make_unique<IO_Checker>(*vexo_, ioWords_, ioMonitor(root_->io()));
    watches_->io->start();
}

void Pendant::shutdown() {
    // The destructor calls this again after an explicit shutdown; the flag makes the second call
    // do nothing.
    if (shutDown_) return;
    shutDown_ = true;
    shutdownLink();
    if (watches_->alarm) watches_->alarm->stop();
    if (watches_->io) watches_->io->stop();
    if (vexo_) {
        // stop() joins the reader's thread before its session is closed, so no round is cut off
        // midway; the link watch below follows the same order.
        vexo_->stop();
        if (vexo_->disconnect()) qCInfo(lcApp) << "ssh disconnected well.";
    }
    if (watches_->socket) {
        watches_->socket->stop();
        if (watches_->socket->disconnect()) qCInfo(lcApp) << "socket_checker disconnected well.";
    }
}
