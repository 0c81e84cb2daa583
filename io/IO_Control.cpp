/*
 * Turns the controller's I/O words into button states, and touches of the output buttons into
 * forced bits. Reads go from din through rcvd to one ioctrl exchange, writes from clicked through
 * dout to the same call, while io_bits packs and unpacks the words. The check_ methods hand their
 * repaints to onGui, so they can run on another thread. The output flags join both sides: the
 * monitor sets them from the controller, and clicked reads them to choose the opposite state and
 * sets them after an accepted write. The address map must suit the model before outputs are
 * touched.
 */
#include "io/IO_Control.h"

#include "app/history.h"
#include "app/robot_models.h"
#include "device/device.h"
#include "link/rblib3.h"
#include "link/shared_client.h"
#include "platform/clock.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMetaObject>
#include <QStackedWidget>
#include <QThread>

#include <iostream>

namespace IO_Control {

namespace {
// Guards map. Readers get a copy, so a handler works on one consistent map even if a new one is
// set meanwhile.
std::mutex mapMutex;
io_bits::AddressMap map = io_bits::startMap();
} // namespace

io_bits::AddressMap addressMap() {
    std::lock_guard<std::mutex> lock(mapMutex);
    return map;
}

void setAddressMap(const io_bits::AddressMap &m) {
    std::lock_guard<std::mutex> lock(mapMutex);
    map = m;
}

// Zero until the monitor's first report, so a first touch before it sends 1.
std::array<std::atomic<int>, 32> DO_Status{};
std::array<std::atomic<int>, 4> AO_Status{};
io_monitor::InputBuffers DIArr(16);
io_monitor::InputBuffers AIArr(8);
std::atomic<int> tchOutPage_CHECK{0};

} // namespace IO_Control

using io_monitor::Family;

namespace {

// Skips buttons the form lacks or has since destroyed. setChecked does not emit clicked, so a
// repaint sends nothing to the controller.
void setChecked(const QPointer<QAbstractButton> &b, bool on) {
    if (b && b->isChecked() != on) b->setChecked(on);
}

} // namespace

IOSet::IOSet(QWidget *form, QLabel *status, History *hist, QObject *parent)
    : QObject(parent), ui(form), statusLbl(status), history(hist), client(rblib3::rb) {
    if (!form) return;
    auto find = [form](const QString &name) { return form->findChild<QAbstractButton *>(name); };
    for (int k = 1; k <= 16; ++k)
        diBtn_[static_cast<std::size_t>(k - 1)] = find(QStringLiteral("DI%1Btn").arg(k));
    for (int k = 1; k <= 8; ++k)
        aiBtn_[static_cast<std::size_t>(k - 1)] = find(QStringLiteral("AI%1Btn").arg(k));
    for (const io_monitor::FamilyRow &row : io_monitor::families())
        for (int n = 1; n <= row.count; ++n) {
            QAbstractButton *b = find(io_monitor::buttonName(row.family, n));
            outBtn_[static_cast<std::size_t>(row.family)][static_cast<std::size_t>(n - 1)] = b;
        }
}

IOSet::~IOSet() = default;

QString IOSet::model() const {
    std::lock_guard<std::mutex> lock(modelMutex_);
    return model_;
}

void IOSet::setModel(const QString &code) {
    std::lock_guard<std::mutex> lock(modelMutex_);
    model_ = code;
}

// --- Word access ------------------------------------------------------------------------

QString IOSet::rcvd(int word) {
    // The shared pointer keeps the client alive during the exchange. A missing client counts as a
    // lost link, so check_DI passes the error on instead of reporting a refused read.
    const std::shared_ptr<rblib3::Robot> rb = client ? client() : nullptr;
    if (!rb) throw IoReadError(QStringLiteral("no command link"), true);
    const io_bits::IoctrlArgs a = io_bits::readArgs(word);
    const io_bits::Image image = io_bits::decodeReply(rb->ioctrl(a.word, a.dataL, a.maskL, a.dataH, a.maskH));
    if (!image.bits) throw IoReadError(image.why, image.linkLost);
    return *image.bits;
}

QString IOSet::din(int address) { return din(address, address); }

QString IOSet::din(int first, int last) {
    // Checked before the exchange: a bad range costs no request.
    if (!io_bits::inOnePair(first, last))
        throw std::invalid_argument("I/O addresses " + std::to_string(first) + " ... " +
                                    std::to_string(last) + " are not in one word pair");
    // The dereference relies on two things: the range was checked above, and rcvd returns an image
    // of 64 characters. slice gives no value when either fails.
    return *io_bits::slice(rcvd(io_bits::pairWord(first)), first, last);
}

bool IOSet::dout(int address, const QString &pattern, QString *why) {
    // Each way to fail, be it a bad pattern, no client, a refusal or an exception, leaves its text
    // in reason and falls through to the common end below.
    QString reason;
    if (const auto a = io_bits::doutArgs(address, pattern, &reason)) {
        try {
            const std::shared_ptr<rblib3::Robot> rb = client ? client() : nullptr;
            if (!rb)
                reason = QStringLiteral("no command link");
            else if (io_bits::writeAccepted(rb->ioctrl(a->word, a->dataL, a->maskL, a->dataH, a->maskH),
                                            &reason))
                return true;
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
        }
    }
    std::cout << reason.toStdString() << std::endl;
    if (why) *why = reason;
    return false;
}

void IOSet::match_IOType() {
    // The current map goes in because the model's layout replaces just the outputs it has and the
    // input range; the other entries are kept.
    IO_Control::setAddressMap(io_bits::match_IOType(model(), IO_Control::addressMap()));
}

// --- Monitor ----------------------------------------------------------------------------

bool IOSet::check_DI(double pause) {
    const io_bits::AddressMap map = IO_Control::addressMap();
    QString now;
    try {
        now = din(map.DIStartAddr, map.DIEndAddr);
    } catch (const IoReadError &e) {
        // A lost link goes on to the caller. Another failed read leaves DIArr as it was, so the
        // next good reading is compared with the last good one.
        if (e.linkLost) throw;
        std::cout << "IO read: " << e.what() << std::endl;
        showStatus(QStringLiteral("I/O read failed\n") + QString::fromUtf8(e.what()));
        return false;
    }
    const QString before = IO_Control::DIArr.step(now);
    for (const auto &change : io_monitor::changedInputs(before, now, io_monitor::Order::HighestFirst)) {
        const auto i = static_cast<std::size_t>(change.first - 1);
        const bool on = change.second;
        // i and on are captured by value because a queued call may run after this turn of the
        // loop. The sleep below holds the calling thread: three changes with a pause of 0.1 add at
        // least 0.3 seconds.
        onGui([this, i, on] { setChecked(diBtn_[i], on); });
        if (pause > 0) platform::sleep(pause);
    }
    return true;
}

void IOSet::check_AI(long long armWord) {
    const QString now = io_monitor::armInputText(armWord);
    const QString before = IO_Control::AIArr.step(now);
    const auto changes = io_monitor::changedInputs(before, now, io_monitor::Order::LowestFirst);
    if (changes.empty()) return;
    onGui([this, changes] {
        for (const auto &c : changes)
            setChecked(aiBtn_[static_cast<std::size_t>(c.first - 1)], c.second);
    });
}

void IOSet::check_DO(long long outputWord) {
    const std::vector<int> bits = io_monitor::outputBits(outputWord, robot_models::hasExternalIo(model()));
    // The flags change at once on the calling thread, while the buttons follow when the GUI thread
    // gets to them. There are 32 flags, so bits may hold no more.
    for (std::size_t i = 0; i < bits.size(); ++i)
        IO_Control::DO_Status[i] = bits[i];
    onGui([this, bits] { showOutputs(Family::TeachDO, Family::PageDO, bits); });
}

void IOSet::check_AO(long long armWord) {
    const std::array<int, 4> bits = io_monitor::armOutputBits(armWord);
    for (std::size_t i = 0; i < bits.size(); ++i)
        IO_Control::AO_Status[i] = bits[i];
    onGui([this, bits] { showOutputs(Family::TeachAO, Family::PageAO, {bits.begin(), bits.end()}); });
}

void IOSet::showOutputs(Family teach, Family page, const std::vector<int> &bits) {
    for (std::size_t i = 0; i < bits.size(); ++i) {
        setChecked(outBtn_[static_cast<std::size_t>(teach)][i], bits[i]);
        setChecked(outBtn_[static_cast<std::size_t>(page)][i], bits[i]);
    }
}

// --- Output handlers --------------------------------------------------------------------

void IOSet::clicked(Family family, int n) {
    const io_monitor::FamilyRow &row = io_monitor::family(family);
    if (n < 1 || n > row.count) return;
    const auto i = static_cast<std::size_t>(n - 1);
    // The output's flag decides, not the button's own: the controller's state
    // as last seen, or what the last touch sent if that came later.
    std::atomic<int> &flag = row.arm ? IO_Control::AO_Status[i] : IO_Control::DO_Status[i];
    // A flag of 1 makes this false, so the pattern sent is 0.
    const bool on = flag.load() == 0;
    const QString text = io_monitor::statusText(family, n, on);
    QString why;
    bool sent = false;
    if (!row.arm && n > robot_models::ioLayout(model()).doCount) {
        // Past the model's outputs the start map points into the arm inputs.
        why = QStringLiteral("this robot has no output %1").arg(n);
    } else {
        const io_bits::AddressMap map = IO_Control::addressMap();
        sent =
            dout(row.arm ? map.AOArr[i] : map.DOArr[i], on ? QStringLiteral("1") : QStringLiteral("0"), &why);
    }
    if (!sent) {
        showStatus(text + QStringLiteral(" failed\n") + why);
        // The touch toggled the button; put it back to the state last seen.
        if (QAbstractButton *b = button(family, n)) b->setChecked(!on);
        return;
    }
    // A second touch before the monitor's next cycle must send the opposite
    // again, and both pages show what was sent until the monitor says otherwise.
    flag = on ? 1 : 0;
    const bool arm = row.arm;
    // A touch of digital output 3 on either page sets its button on both; the arm test keeps arm
    // output 3 out of it.
    for (const io_monitor::FamilyRow &other : io_monitor::families())
        if (other.arm == arm)
            if (QAbstractButton *b = button(other.family, n)) b->setChecked(on);
    showStatus(text);
    set_IOHistory(io_monitor::historyTag(family, n), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void IOSet::set_IOHistory(const QString &signal, const QString &state) {
    if (!history) return;
    const QString time = device::stampText();
    const QString line = QStringLiteral("io ") + signal + QLatin1Char(' ') + state;
    history->set_historyFile(line, time);
    history->save_historyFile(line, time);
}

// Plain member pointers are needed because Qt::UniqueConnection, used in connectOutputs, does not
// work with lambdas. A number outside the family gives nullptr.
IOSet::Handler IOSet::handler(Family family, int n) {
    // clang-format off
#define IOSET_PAGE_DO(n) &IOSet::clicked_DO##n##_Btn,
#define IOSET_TEACH_DO(n) &IOSet::clicked_tchOutBtn_##n,
#define IOSET_PAGE_AO(n) &IOSet::clicked_AO##n##_Btn,
#define IOSET_TEACH_AO(n) &IOSet::clicked_tchAOutBtn_##n,
    static const Handler teachDO[] = {IOSET_1_TO_32(IOSET_TEACH_DO)};
    static const Handler pageDO[] = {IOSET_1_TO_32(IOSET_PAGE_DO)};
    static const Handler teachAO[] = {IOSET_1_TO_4(IOSET_TEACH_AO)};
    static const Handler pageAO[] = {IOSET_1_TO_4(IOSET_PAGE_AO)};
#undef IOSET_TEACH_AO
#undef IOSET_PAGE_AO
#undef IOSET_TEACH_DO
#undef IOSET_PAGE_DO
    // clang-format on
    static const Handler *const byFamily[] = {teachDO, pageDO, teachAO, pageAO};
    if (n < 1 || n > io_monitor::family(family).count) return nullptr;
    return byFamily[static_cast<std::size_t>(family)][n - 1];
}

QAbstractButton *IOSet::button(Family family, int n) const {
    // 32 is the row length of outBtn_. The constructor fills a row up to its family's count, so
    // higher numbers give null.
    if (n < 1 || n > 32) return nullptr;
    return outBtn_[static_cast<std::size_t>(family)][static_cast<std::size_t>(n - 1)];
}

// --- Page wiring ------------------------------------------------------------------------

void IOSet::connectOutputs(Family family) {
    for (int n = 1; n <= io_monitor::family(family).count; ++n)
        if (QAbstractButton *b = button(family, n)) {
            // A button that is not checkable ignores setChecked, so repaints would have no effect.
            b->setCheckable(true);
            // A double connection would run the handler twice per touch, and the second run would
            // undo the first.
            connect(b, &QAbstractButton::clicked, this, handler(family, n), Qt::UniqueConnection);
        }
}

void IOSet::wireIOPage() {
    // Disabled, so that a touch cannot change an input's indicator; the monitor still can, as
    // setChecked works on a disabled button.
    auto indicator = [](QAbstractButton *b) {
        if (!b) return;
        b->setCheckable(true);
        b->setChecked(false);
        b->setEnabled(false);
    };
    for (const auto &b : diBtn_)
        indicator(b);
    for (const auto &b : aiBtn_)
        indicator(b);
    connectOutputs(Family::PageDO);
    connectOutputs(Family::PageAO);
}

void IOSet::wireTeachOutputs() {
    connectOutputs(Family::TeachDO);
    connectOutputs(Family::TeachAO);
    // check_AO and clicked set the buttons of both pages, so these must be checkable even if
    // wireIOPage has not run.
    for (int n = 1; n <= 4; ++n)
        if (QAbstractButton *b = button(Family::PageAO, n)) b->setCheckable(true);
}

void IOSet::switchOutputPanel() {
    std::cout << "DOExtendOutputPushBtn_clicked" << std::endl;
    if (!ui) return;
    auto *stack = ui->findChild<QStackedWidget *>(QStringLiteral("DOStackedWidget"));
    auto *low = ui->findChild<QWidget *>(QStringLiteral("DO1to16Widget"));
    auto *high = ui->findChild<QWidget *>(QStringLiteral("DO17to32Widget"));
    auto *switchBtn = ui->findChild<QAbstractButton *>(QStringLiteral("DOExtendOutputPushBtn"));
    if (!stack || !low || !high) return;
    if (stack->currentWidget() == low) {
        stack->setCurrentWidget(high);
        if (switchBtn) switchBtn->setText(QStringLiteral("Extended Output 17~32"));
    } else if (stack->currentWidget() == high) {
        stack->setCurrentWidget(low);
        if (switchBtn) switchBtn->setText(QStringLiteral("Extended Output 1~16"));
    }
}

void IOSet::showOutputPanel(int state) {
    if (state == IO_Control::tchOutPage_CHECK) return;
    IO_Control::tchOutPage_CHECK = state;
    if (!ui) return;
    if (auto *stack = ui->findChild<QStackedWidget *>(QStringLiteral("Tch_IO_Control")))
        if (auto *panel = stack->findChild<QWidget *>(io_monitor::panelName(state)))
            stack->setCurrentWidget(panel);
}

void IOSet::pageUp() {
    // The next group depends on the one shown and on whether the model has external I/O. If it is
    // the same one, showOutputPanel returns at once.
    showOutputPanel(io_monitor::pageUp(IO_Control::tchOutPage_CHECK, robot_models::hasExternalIo(model())));
}

void IOSet::pageDown() {
    showOutputPanel(io_monitor::pageDown(IO_Control::tchOutPage_CHECK, robot_models::hasExternalIo(model())));
}

// --- GUI thread -------------------------------------------------------------------------

void IOSet::onGui(std::function<void()> fn) {
    // On this object's own thread fn runs before onGui returns; from another thread it is queued
    // and runs later. So fn must hold copies, not references to the caller's locals, and the
    // object must live on the GUI thread.
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void IOSet::showStatus(const QString &text) {
    // The lambda takes its own QPointer and tests it when it runs, because the label may be
    // destroyed while the call waits.
    const QPointer<QLabel> label = statusLbl;
    onGui([label, text] {
        if (label) label->setText(text);
    });
}
