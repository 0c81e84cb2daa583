/*
 * Moves bits between pendant and controller through `ioctrl` and turns what the monitor sees into
 * signals. Reads go through rcvd, which throws on failure, and din, which cuts the wanted
 * addresses out of the word pair; writes go through dout, which reports failure by its result and
 * a text. The check_DO and check_AO calls store output flags, and toggle reads those flags to
 * choose the opposite state. The mutex covers the model and the map alone; the flags are atomics.
 * setModel just stores the code, so match_IOType must follow it before the addresses move.
 */
#include "io/IO_Control.h"

#include "link/rblib3.h"
#include "model/robot_models.h"
#include "platform/clock.h"

#include <iostream>

using io_monitor::Family;

IOSet::IOSet(Client client, QObject *parent)
    : QObject(parent), client_(std::move(client)), map_(io_bits::startMap()) {
    // outputsSeen carries this type, and Qt can queue a signal to another thread only when its
    // argument types are registered.
    qRegisterMetaType<QVector<int>>("QVector<int>");
}

IOSet::~IOSet() = default;

QString IOSet::model() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return model_;
}

void IOSet::setModel(const QString &code) {
    std::lock_guard<std::mutex> lock(mutex_);
    model_ = code;
}

io_bits::AddressMap IOSet::addressMap() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return map_;
}

// Output numbers start at 1, the arrays at 0; at() throws std::out_of_range for a number outside
// them.
std::atomic<int> &IOSet::flag(bool arm, int n) {
    return arm ? aoStatus_.at(static_cast<std::size_t>(n - 1))
               : doStatus_.at(static_cast<std::size_t>(n - 1));
}

int IOSet::outputFlag(bool arm, int n) const {
    const auto i = static_cast<std::size_t>(n - 1);
    return arm ? aoStatus_.at(i).load() : doStatus_.at(i).load();
}

// --- Word access ------------------------------------------------------------------------

QString IOSet::rcvd(int word) {
    // The local shared_ptr keeps this client alive until the exchange is over, even if the program
    // replaces it meanwhile.
    const std::shared_ptr<rblib3::Robot> rb = client_ ? client_() : nullptr;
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
    // The slice has a value here: the range has just passed the same test slice makes, and
    // decodeReply's image is 64 characters long.
    return *io_bits::slice(rcvd(io_bits::pairWord(first)), first, last);
}

bool IOSet::dout(int address, const QString &pattern, QString *why) {
    QString reason;
    if (const auto a = io_bits::doutArgs(address, pattern, &reason)) {
        try {
            const std::shared_ptr<rblib3::Robot> rb = client_ ? client_() : nullptr;
            if (!rb)
                reason = QStringLiteral("no command link");
            else if (io_bits::writeAccepted(rb->ioctrl(a->word, a->dataL, a->maskL, a->dataH, a->maskH),
                                            &reason))
                return true;
        } catch (const std::exception &e) {
            // An exception from the exchange becomes a reason like the others, so a touch on the
            // GUI thread gets false instead of a throw.
            reason = QString::fromUtf8(e.what());
        }
    }
    std::cout << reason.toStdString() << std::endl;
    if (why) *why = reason;
    return false;
}

// Uses model_ directly, because model() would lock the same non-recursive mutex again.
void IOSet::match_IOType() {
    std::lock_guard<std::mutex> lock(mutex_);
    map_ = io_bits::match_IOType(model_, map_);
}

// --- Monitor ----------------------------------------------------------------------------

bool IOSet::check_DI(double pause) {
    const io_bits::AddressMap map = addressMap();
    QString now;
    try {
        now = din(map.DIStartAddr, map.DIEndAddr);
    } catch (const IoReadError &e) {
        // A lost link goes on to the caller; a refused or odd reply is reported and costs one
        // cycle. Both leave before the buffers step, so a failed read is not taken for a change of
        // inputs.
        if (e.linkLost) throw;
        std::cout << "IO read: " << e.what() << std::endl;
        emit readFailed(QStringLiteral("I/O read failed\n") + QString::fromUtf8(e.what()));
        return false;
    }
    // step takes in the new reading and hands back the one to compare it with, so it must run once
    // for each good read.
    const QString before = diBuffers_.step(now);
    for (const auto &change : io_monitor::changedInputs(before, now, io_monitor::Order::HighestFirst)) {
        emit inputChanged(change.first, change.second);
        if (pause > 0) platform::sleep(pause);
    }
    return true;
}

void IOSet::check_AI(long long armWord) {
    const QString now = io_monitor::armInputText(armWord);
    const QString before = aiBuffers_.step(now);
    for (const auto &change : io_monitor::changedInputs(before, now, io_monitor::Order::LowestFirst))
        emit armInputChanged(change.first, change.second);
}

// Flags past the returned bits keep their values: with the 16-bit word, outputs 17 to 32 are left
// as they were. The flags are stored before the signal, so a slot that asks outputFlag finds the
// new state.
void IOSet::check_DO(long long outputWord, bool externalIo) {
    const std::vector<int> bits = io_monitor::outputBits(outputWord, externalIo);
    for (std::size_t i = 0; i < bits.size(); ++i)
        doStatus_[i] = bits[i];
    emit outputsSeen(false, QVector<int>(bits.begin(), bits.end()));
}

void IOSet::check_AO(long long armWord) {
    const std::array<int, 4> bits = io_monitor::armOutputBits(armWord);
    for (std::size_t i = 0; i < bits.size(); ++i)
        aoStatus_[i] = bits[i];
    emit outputsSeen(true, QVector<int>(bits.begin(), bits.end()));
}

// --- Manual outputs ---------------------------------------------------------------------

std::optional<IOSet::Toggle> IOSet::toggle(Family family, int n) {
    const io_monitor::FamilyRow &row = io_monitor::family(family);
    if (n < 1 || n > row.count) return std::nullopt;
    // Computed after the range check, since n = 0 would wrap to a huge index.
    const auto i = static_cast<std::size_t>(n - 1);
    // The output's flag decides, not the button's own: the controller's state
    // as last seen, or what the last touch sent if that came later.
    std::atomic<int> &f = flag(row.arm, n);
    Toggle t{false, f.load() == 0, {}, {}};
    t.text = io_monitor::statusText(family, n, t.on);
    if (!row.arm && n > robot_models::ioLayout(model()).doCount) {
        // Past the model's outputs the start map points into the arm inputs.
        t.why = QStringLiteral("this robot has no output %1").arg(n);
        return t;
    }
    // A copy of the map, so the lock is free again while dout waits for the controller.
    const io_bits::AddressMap map = addressMap();
    t.sent =
        dout(row.arm ? map.AOArr[i] : map.DOArr[i], t.on ? QStringLiteral("1") : QStringLiteral("0"), &t.why);
    if (t.sent) {
        // A second touch before the monitor's next cycle must send the opposite again.
        f = t.on ? 1 : 0;
        emit outputSet(row.arm, n, t.on);
    }
    return t;
}
