// Processes GUI events until `done` holds or `seconds` pass; returns `done()`.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace simtest {

inline bool waitFor(const std::function<bool()> &done, double seconds = 20) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace simtest
