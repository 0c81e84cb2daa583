// Processes GUI events until `done` holds or `seconds` pass; returns `done()`.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace simtest {

// The default deadline is generous: it only matters when something is wrong, and a
// loaded machine may take many seconds to start a controller-side script.
inline bool waitFor(const std::function<bool()> &done, double seconds = 60) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace simtest
