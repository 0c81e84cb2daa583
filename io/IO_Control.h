// The controller's I/O on the pendant: IOSet reads and forces bits through
// `ioctrl`, keeps what the monitor last saw (output flags, the two most
// recent input readings) and decides what a touch on an output sends.
//
// One object serves the whole program: the I/O watch runs its check_* calls on
// its own thread, the pages call toggle() on the GUI thread. It holds no
// widgets; what the pages show comes out as signals, so a page on another
// thread gets them queued, in order.
#pragma once

#include "io/io_bits.h"
#include "io/io_monitor.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace rblib3 {
class Robot;
}

// A read that brought no bits. `linkLost` when the command link itself failed
// (the I/O watch ends on it); otherwise the controller refused or answered
// something that is not an I/O word pair.
class IoReadError : public std::runtime_error {
public:
    IoReadError(const QString &why, bool linkLost)
        : std::runtime_error(why.toStdString()), linkLost(linkLost) {}
    bool linkLost;
};

class IOSet : public QObject {
    Q_OBJECT

public:
    // The command client to use at each exchange (it may be replaced or
    // emptied while the program runs).
    using Client = std::function<std::shared_ptr<rblib3::Robot>()>;
    explicit IOSet(Client client, QObject *parent = nullptr);
    ~IOSet() override;

    // First three characters of the robot's model string; empty until set.
    QString model() const;
    void setModel(const QString &code);
    // Address maps (DOArr, AOArr, DIStartAddr, DIEndAddr): the start map
    // until match_IOType.
    io_bits::AddressMap addressMap() const;
    // DO<n>_Status / AO<n>_Status: output n as the monitor last saw it on the
    // controller, or as the last touch sent it if that came later (0 or 1).
    int outputFlag(bool arm, int n) const;

    // --- Word access (one `ioctrl` exchange each) ---------------------------------

    // The bit at `address`, '0' or '1'. Throws IoReadError.
    QString din(int address);
    // The bits first ... last, last first; both in first's word pair. Throws
    // IoReadError, and std::invalid_argument for addresses outside that pair.
    QString din(int first, int last);
    // The 64-character image of words word + 1 and word. Throws IoReadError.
    QString rcvd(int word);
    // Forces `pattern` at `address`. False, with the reason in `why` (also
    // printed), when nothing was sent or the controller refused.
    bool dout(int address, const QString &pattern, QString *why = nullptr);
    // The address maps for this object's model.
    void match_IOType();

    // --- Monitor (the I/O watch, once a second) -----------------------------------

    // Reads the digital inputs and signals those that changed, `pause`
    // seconds after each. False, with readFailed, when the controller refused
    // the read or answered nonsense. Throws IoReadError when the link failed.
    bool check_DI(double pause);
    // Signals the arm inputs that changed in the status record's arm I/O word.
    void check_AI(long long armWord);
    // Output flags from the output word: with the external I/O block its own
    // word (32 outputs), otherwise the standard I/O word (16).
    void check_DO(long long outputWord, bool externalIo);
    // Arm-output flags from the arm I/O word.
    void check_AO(long long armWord);

    // --- Manual outputs -----------------------------------------------------------

    // A touch on output n of a family: the output's flag decides what is sent
    // (the opposite of it), and a write that went out becomes the new flag.
    struct Toggle {
        bool sent;
        bool on;      // what was (or would have been) sent
        QString text; // the status text, "DOUT 5 ON"
        QString why;  // why nothing was sent or the controller refused
    };
    // Nothing for an output number the family does not have.
    std::optional<Toggle> toggle(io_monitor::Family family, int n);

signals:
    // Digital input n (1-16) or arm input n (1-8) now reads `on`.
    void inputChanged(int n, bool on);
    void armInputChanged(int n, bool on);
    // The monitor's outputs: bits[i] is output i + 1, digital or arm.
    void outputsSeen(bool arm, const QVector<int> &bits);
    // A touch's write went out: output n of that kind is now `on`.
    void outputSet(bool arm, int n, bool on);
    // A status text about a failed input read.
    void readFailed(const QString &text);

private:
    std::atomic<int> &flag(bool arm, int n);

    const Client client_;
    mutable std::mutex mutex_; // model and maps
    QString model_;
    io_bits::AddressMap map_;
    std::array<std::atomic<int>, 32> doStatus_{};
    std::array<std::atomic<int>, 4> aoStatus_{};
    // DIArr / DIArr2 with inputCnt, AIArr / AIArr2 with armInputCnt.
    io_monitor::InputBuffers diBuffers_{16};
    io_monitor::InputBuffers aiBuffers_{8};
};
