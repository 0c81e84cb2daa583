// Turns SIGINT and SIGTERM into a call on the GUI thread, so that Ctrl-C or a
// stop request ends the pendant the orderly way (teach mode left, permission
// released, sessions closed) instead of killing it mid-exchange.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

class StopSignals : public QObject {
    Q_OBJECT
public:
    // `onStop` runs on the GUI thread, once per signal received.
    explicit StopSignals(std::function<void()> onStop, QObject *parent = nullptr);
    ~StopSignals() override;

    void setHandler(std::function<void()> onStop) { onStop_ = std::move(onStop); }

private:
    void readSignal();

    std::function<void()> onStop_;
    QSocketNotifier *notifier_ = nullptr;
};
