/*
 * Connects the output and input buttons of two pages to the shared IOSet. A touch runs through
 * clicked() to IOSet::toggle, and the result goes to the status line and, if sent, to the history.
 * States travel back through IOSet's signals, which only set the buttons' checked state. Buttons
 * are looked up once in the constructors; the wire functions must run afterwards to make them
 * checkable, since Qt ignores setChecked on a button that is not. Both pages share this path
 * through a common base and add only their own indicators and paging.
 */
#include "ui/io_page.h"

#include "io/IO_Control.h"
#include "model/history.h"
#include "model/robot_models.h"
#include "ui/forms.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStackedWidget>
#include <QWidget>

#include <iostream>

using io_monitor::Family;

namespace {

QAbstractButton *findButton(QWidget *form, const QString &name) {
    return form ? form->findChild<QAbstractButton *>(name) : nullptr;
}

// Accepts a missing button. QAbstractButton::setChecked emits toggled but not clicked, so showing
// a state never sends an output command.
void setChecked(QAbstractButton *b, bool on) {
    if (b && b->isChecked() != on) b->setChecked(on);
}

} // namespace

// --- Output buttons -------------------------------------------------------------------------

IoOutputButtons::IoOutputButtons(QWidget *form, IOSet &io, QLabel *status, History *history, Family digital,
                                 Family arm, QObject *parent)
    : QObject(parent), form_(form), io_(io), status_(status), history_(history), digital_(digital),
      arm_(arm) {
    // Outputs are numbered from 1 and the tables from 0, so output 1 sits in slot 0. A button the
    // form lacks is kept as null and skipped later.
    for (int n = 1; n <= io_monitor::family(digital).count; ++n)
        digitalBtn_[static_cast<std::size_t>(n - 1)] = findButton(form, io_monitor::buttonName(digital, n));
    for (int n = 1; n <= io_monitor::family(arm).count; ++n)
        armBtn_[static_cast<std::size_t>(n - 1)] = findButton(form, io_monitor::buttonName(arm, n));
    // Queued when the monitor runs on the watch thread, direct on this one.
    connect(&io, &IOSet::outputsSeen, this, &IoOutputButtons::showOutputs);
    connect(&io, &IOSet::outputSet, this, &IoOutputButtons::showOutput);
}

IoOutputButtons::~IoOutputButtons() = default;

// Gives nullptr both for a number outside the table and for a button the form lacks, so callers
// need to test only the pointer.
QAbstractButton *IoOutputButtons::button(bool arm, int n) const {
    if (n < 1 || n > (arm ? static_cast<int>(armBtn_.size()) : static_cast<int>(digitalBtn_.size())))
        return nullptr;
    const auto i = static_cast<std::size_t>(n - 1);
    return arm ? armBtn_[i] : digitalBtn_[i];
}

void IoOutputButtons::connectOutputs() {
    for (const Family family : {digital_, arm_}) {
        const bool arm = io_monitor::family(family).arm;
        for (int n = 1; n <= io_monitor::family(family).count; ++n)
            if (QAbstractButton *b = button(arm, n)) {
                b->setCheckable(true);
                // Qt::UniqueConnection does not work with lambdas, so the flag prevents a second
                // connection. Without it, wiring again would make one touch toggle the output
                // twice.
                if (!outputsWired_)
                    connect(b, &QAbstractButton::clicked, this, [this, family, n] { clicked(family, n); });
            }
    }
    outputsWired_ = true;
}

void IoOutputButtons::clicked(Family family, int n) {
    const std::optional<IOSet::Toggle> t = io_.toggle(family, n);
    if (!t) return;
    const bool arm = io_monitor::family(family).arm;
    if (!t->sent) {
        // For example, a failed attempt to switch on has t->on true, so the button goes back to
        // unchecked. The early return also keeps failed attempts out of the history.
        showStatus(t->text + QStringLiteral(" failed\n") + t->why);
        // The touch toggled the button; put it back to the state last seen.
        setChecked(button(arm, n), !t->on);
        return;
    }
    // Both pages show what was sent (outputSet) until the monitor says otherwise.
    showStatus(t->text);
    set_IOHistory(io_monitor::historyTag(family, n), t->on);
}

// bits[0] belongs to output 1. Entries beyond the button table find no button and have no effect.
void IoOutputButtons::showOutputs(bool arm, const QVector<int> &bits) {
    for (int i = 0; i < bits.size(); ++i)
        setChecked(button(arm, i + 1), bits[i]);
}

void IoOutputButtons::showOutput(bool arm, int n, bool on) { setChecked(button(arm, n), on); }

void IoOutputButtons::set_IOHistory(const QString &signal, bool on) {
    if (history_) history_->record(History::ioText(signal, on));
}

void IoOutputButtons::showStatus(const QString &text) {
    if (status_) status_->setText(text);
}

// --- I/O page ---------------------------------------------------------------------------

IoPage::IoPage(QWidget *form, IOSet &io, QLabel *status, History *history, QObject *parent)
    : IoOutputButtons(form, io, status, history, Family::PageDO, Family::PageAO, parent) {
    for (int k = 1; k <= 16; ++k)
        diBtn_[static_cast<std::size_t>(k - 1)] = findButton(form, QStringLiteral("DI%1Btn").arg(k));
    for (int k = 1; k <= 8; ++k)
        aiBtn_[static_cast<std::size_t>(k - 1)] = findButton(form, QStringLiteral("AI%1Btn").arg(k));
    // Inputs count from 1, so input 16 is slot 15. The number must lie within the table, as it is
    // not tested before the lookup.
    connect(&io, &IOSet::inputChanged, this,
            [this](int n, bool on) { setChecked(diBtn_.at(static_cast<std::size_t>(n - 1)), on); });
    connect(&io, &IOSet::armInputChanged, this,
            [this](int n, bool on) { setChecked(aiBtn_.at(static_cast<std::size_t>(n - 1)), on); });
    connect(&io, &IOSet::readFailed, this, &IoPage::showStatus);
}

void IoPage::wireIOPage() {
    // Inputs are display only: a disabled button takes no touches, yet setChecked still changes it
    // when the monitor reports a new state. It has to be made checkable before its state can be
    // set.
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
    connectOutputs();
    if (QAbstractButton *sw = findButton(form(), QStringLiteral("DOExtendOutputPushBtn")))
        connect(sw, &QAbstractButton::clicked, this, &IoPage::DOExtendOutputPushBtn_clicked,
                Qt::UniqueConnection);
    ui::showPanel(form(), QStringLiteral("DOStackedWidget"), QStringLiteral("DO1to16Widget"));
}

void IoPage::DOExtendOutputPushBtn_clicked() {
    std::cout << "DOExtendOutputPushBtn_clicked" << std::endl;
    QWidget *f = form();
    if (!f) return;
    auto *stack = f->findChild<QStackedWidget *>(QStringLiteral("DOStackedWidget"));
    auto *low = f->findChild<QWidget *>(QStringLiteral("DO1to16Widget"));
    auto *high = f->findChild<QWidget *>(QStringLiteral("DO17to32Widget"));
    QAbstractButton *switchBtn = findButton(f, QStringLiteral("DOExtendOutputPushBtn"));
    if (!stack || !low || !high) return;
    // The direction comes from the page actually shown, not from a separate flag, so it stays
    // right if other code changes the page. The button's text names the range now on view: leaving
    // 1 to 16 sets it to 17~32. Any other current page is left as it is.
    if (stack->currentWidget() == low) {
        stack->setCurrentWidget(high);
        if (switchBtn) switchBtn->setText(QStringLiteral("Extended Output 17~32"));
    } else if (stack->currentWidget() == high) {
        stack->setCurrentWidget(low);
        if (switchBtn) switchBtn->setText(QStringLiteral("Extended Output 1~16"));
    }
}

// --- Jog/teaching page's output group ---------------------------------------------------

TeachOutputs::TeachOutputs(QWidget *form, IOSet &io, QLabel *status, History *history, QObject *parent)
    : IoOutputButtons(form, io, status, history, Family::TeachDO, Family::TeachAO, parent) {}

void TeachOutputs::wireTeachOutputs() {
    connectOutputs();
    // Member function pointers, unlike lambdas, let Qt::UniqueConnection reject repeats, so wiring
    // again does not make one touch move two panels.
    const std::pair<const char *, void (TeachOutputs::*)()> paging[] = {
        {"tchGrprOutBtn_Up", &TeachOutputs::IObtn_Up_select},
        {"tchGrprOutBtn_Down", &TeachOutputs::IObtn_Down_select},
    };
    for (const auto &p : paging)
        if (QAbstractButton *b = findButton(form(), QLatin1String(p.first)))
            connect(b, &QAbstractButton::clicked, this, p.second, Qt::UniqueConnection);
}

// The remembered state is where the next Up or Down starts from, and asking for the same state
// again returns at once.
void TeachOutputs::showOutputPanel(int state) {
    if (state == tchOutPage_CHECK) return;
    tchOutPage_CHECK = state;
    if (!form()) return;
    if (auto *stack = form()->findChild<QStackedWidget *>(QStringLiteral("Tch_IO_Control")))
        if (auto *panel = stack->findChild<QWidget *>(io_monitor::panelName(state)))
            stack->setCurrentWidget(panel);
}

// The next state depends on the current one and on whether the model has external I/O. The model
// is read at each touch, so a change of model counts from the next press.
void TeachOutputs::IObtn_Up_select() {
    showOutputPanel(io_monitor::pageUp(tchOutPage_CHECK, robot_models::hasExternalIo(io().model())));
}

void TeachOutputs::IObtn_Down_select() {
    showOutputPanel(io_monitor::pageDown(tchOutPage_CHECK, robot_models::hasExternalIo(io().model())));
}
