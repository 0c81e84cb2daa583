// The widgets around the controller's I/O (IOSet): the I/O page with its
// input indicators, output buttons and panel switch, and the jog/teaching
// page's output group with its paging. Each page is one object holding its
// own widgets; both show the outputs IOSet signals, so a touch on either page
// shows on the other one. GUI thread only.
#pragma once

#include "io/io_monitor.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <array>

class History;
class IOSet;
class QAbstractButton;
class QLabel;
class QWidget;

// The output buttons of one page: a family of digital outputs and one of arm
// outputs. A touch toggles the output through IOSet, shows the status text
// and records the history line; a refused one puts the button back.
class IoOutputButtons : public QObject {
    Q_OBJECT

public:
    // `form` holds the page's widgets (the main form will do); `status` is the
    // top bar's one-line notice; `history` may be null (nothing recorded).
    IoOutputButtons(QWidget *form, IOSet &io, QLabel *status, History *history, io_monitor::Family digital,
                    io_monitor::Family arm, QObject *parent = nullptr);
    ~IoOutputButtons() override;

    // The button of output n (nullptr when the form lacks it).
    QAbstractButton *button(bool arm, int n) const;
    // Records "io <signal> ON" or "... OFF" with the pendant clock's time.
    void set_IOHistory(const QString &signal, bool on);

protected:
    // The buttons checkable, a touch toggling their output. Connects nothing twice.
    void connectOutputs();
    void showStatus(const QString &text);
    IOSet &io() const { return io_; }
    QWidget *form() const { return form_; }

private:
    void clicked(io_monitor::Family family, int n);
    void showOutputs(bool arm, const QVector<int> &bits);
    void showOutput(bool arm, int n, bool on);

    QPointer<QWidget> form_;
    IOSet &io_;
    QPointer<QLabel> status_;
    History *history_;
    const io_monitor::Family digital_, arm_;
    std::array<QPointer<QAbstractButton>, 32> digitalBtn_;
    std::array<QPointer<QAbstractButton>, 4> armBtn_;
    bool outputsWired_ = false;
};

// The I/O page (IOPage): DI1Btn ... DI16Btn and AI1Btn ... AI8Btn follow the
// monitor's input changes, DO1Btn ... DO32Btn and AO1Btn ... AO4Btn toggle
// outputs, DOExtendOutputPushBtn switches between outputs 1-16 and 17-32.
// A failed input read shows on the status label.
class IoPage : public IoOutputButtons {
    Q_OBJECT

public:
    IoPage(QWidget *form, IOSet &io, QLabel *status, History *history, QObject *parent = nullptr);

    // The input indicators disabled, unchecked and checkable; the output
    // buttons and the panel switch connected; outputs 1-16 shown.
    void wireIOPage();
    // The switch between outputs 1-16 and 17-32.
    void DOExtendOutputPushBtn_clicked();

private:
    std::array<QPointer<QAbstractButton>, 16> diBtn_;
    std::array<QPointer<QAbstractButton>, 8> aiBtn_;
};

// The jog/teaching page's output group: tchOutBtn_1 ... _32 and
// tchAOutBtn_1 ... _4 on the panels of Tch_IO_Control, paged by
// tchGrprOutBtn_Up / tchGrprOutBtn_Down.
class TeachOutputs : public IoOutputButtons {
    Q_OBJECT

public:
    TeachOutputs(QWidget *form, IOSet &io, QLabel *status, History *history, QObject *parent = nullptr);

    // The output check boxes and the paging buttons connected.
    void wireTeachOutputs();
    void IObtn_Up_select();
    void IObtn_Down_select();
    // tchOutPage_CHECK: which output group shows (0-3 digital, 4 arm).
    int outputPage() const { return tchOutPage_CHECK; }

private:
    void showOutputPanel(int state);

    int tchOutPage_CHECK = 0;
};
