// The controller's I/O on the pendant: IOSet reads and forces bits through
// `ioctrl`, refreshes the I/O page's and the jog/teaching page's indicators
// for the I/O watch, and handles the output buttons of both pages.
//
// Two objects exist in the program: the main window's, which serves the
// buttons and the paging, and the I/O watch's, whose check_* calls run on the
// watch thread. Both share the module-wide values below. Widget changes made
// off the GUI thread are queued to it, in order.
#pragma once

#include "io/io_bits.h"
#include "io/io_monitor.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

class QAbstractButton;
class QLabel;
class QWidget;
class History;
namespace rblib3 {
class Robot;
}

namespace IO_Control {

// Address maps (DOArr, AOArr, DIStartAddr, DIEndAddr): set once by robot
// identification, read by every handler and monitor call.
io_bits::AddressMap addressMap();
void setAddressMap(const io_bits::AddressMap &map);

// DO1_Status ... DO32_Status and AO1_Status ... AO4_Status: each output as the
// monitor last saw it on the controller (0 or 1). Written by the watch, read
// by the handlers.
extern std::array<std::atomic<int>, 32> DO_Status;
extern std::array<std::atomic<int>, 4> AO_Status;

// The two most recent readings of the digital inputs (DIArr, DIArr2, with
// inputCnt) and of the arm inputs (AIArr, AIArr2, with armInputCnt).
extern io_monitor::InputBuffers DIArr;
extern io_monitor::InputBuffers AIArr;

// Which output group the jog/teaching page shows (0-3 digital, 4 arm).
extern std::atomic<int> tchOutPage_CHECK;

} // namespace IO_Control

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
    // `ui` is the main form (the window holding it will do); `statusLbl` the
    // top bar's one-line notice; `history` may be null (nothing recorded).
    IOSet(QWidget *ui, QLabel *statusLbl, History *history, QObject *parent = nullptr);
    ~IOSet() override;

    QPointer<QWidget> ui;
    QPointer<QLabel> statusLbl;
    History *history;

    // First three characters of the robot's model string; empty until set.
    QString model() const;
    void setModel(const QString &code);

    // The command client; the program's shared one unless replaced.
    std::function<std::shared_ptr<rblib3::Robot>()> client;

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

    // Reads the digital inputs and repaints those that changed, `pause`
    // seconds after each. False, with a status text, when the controller
    // refused the read or answered nonsense. Throws IoReadError when the link
    // failed.
    bool check_DI(double pause);
    // Repaints the arm inputs that changed in the status record's arm I/O word.
    void check_AI(long long armWord);
    // Output flags and buttons from the output word (the external I/O block's
    // own word on a model that has one).
    void check_DO(long long outputWord);
    // Arm-output flags and buttons from the arm I/O word.
    void check_AO(long long armWord);

    // --- Output handlers -------------------------------------------------------

    // Toggles output n of a family as the monitor last saw it, shows the
    // status text and records the history line.
    void clicked(io_monitor::Family family, int n);
    // Records "io <signal> <state>" with the pendant clock's time.
    void set_IOHistory(const QString &signal, const QString &state);

    // The output buttons' slots, one per button, named after it.
    // clang-format off
#define IOSET_1_TO_4(X) X(1) X(2) X(3) X(4)
#define IOSET_1_TO_32(X) IOSET_1_TO_4(X) \
    X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) \
    X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32)
#define IOSET_DO_HANDLERS(n) \
    void clicked_DO##n##_Btn() { clicked(io_monitor::Family::PageDO, n); } \
    void clicked_tchOutBtn_##n() { clicked(io_monitor::Family::TeachDO, n); }
#define IOSET_AO_HANDLERS(n) \
    void clicked_AO##n##_Btn() { clicked(io_monitor::Family::PageAO, n); } \
    void clicked_tchAOutBtn_##n() { clicked(io_monitor::Family::TeachAO, n); }
    // clicked_DO1_Btn ... clicked_DO32_Btn, clicked_tchOutBtn_1 ... _32,
    // clicked_AO1_Btn ... clicked_AO4_Btn, clicked_tchAOutBtn_1 ... _4
    IOSET_1_TO_32(IOSET_DO_HANDLERS)
    IOSET_1_TO_4(IOSET_AO_HANDLERS)
#undef IOSET_AO_HANDLERS
#undef IOSET_DO_HANDLERS
    // clang-format on

    // The slot of output n's button of a family.
    using Handler = void (IOSet::*)();
    static Handler handler(io_monitor::Family family, int n);

    // --- Page wiring (GUI thread) -----------------------------------------------

    // I/O page: the input indicators disabled, unchecked and checkable;
    // DO<n>Btn connected to clicked_DO<n>_Btn and AO<n>Btn to clicked_AO<n>_Btn.
    void wireIOPage();
    // Jog/teaching page: its output check boxes checkable and connected to
    // clicked_tchOutBtn_<n> and clicked_tchAOutBtn_<n>; the I/O page's AO
    // buttons checkable. Calling it again connects nothing twice.
    void wireTeachOutputs();
    // The I/O page's switch between outputs 1-16 and 17-32.
    void switchOutputPanel();
    // The jog/teaching page's output groups.
    void pageUp();
    void pageDown();

    // The button of output n of a family (nullptr when the form lacks it).
    QAbstractButton *button(io_monitor::Family family, int n) const;

private:
    void showStatus(const QString &text);
    void onGui(std::function<void()> fn);
    void showOutputPanel(int state);
    // Output n's buttons on both pages as bits[n - 1] says.
    void showOutputs(io_monitor::Family teach, io_monitor::Family page, const std::vector<int> &bits);
    void connectOutputs(io_monitor::Family family);

    mutable std::mutex modelMutex_;
    QString model_;
    std::array<QPointer<QAbstractButton>, 16> diBtn_;
    std::array<QPointer<QAbstractButton>, 8> aiBtn_;
    std::array<std::array<QPointer<QAbstractButton>, 32>, 4> outBtn_; // by family
};
