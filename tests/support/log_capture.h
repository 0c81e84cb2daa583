// Collects the program's log messages while a test runs (the handler is
// process-wide, so one capture at a time).
#pragma once

#include <QStringList>
#include <QtGlobal>

#include <mutex>

class LogCapture {
public:
    LogCapture() {
        clear();
        qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(nullptr); }

    // The messages so far.
    static QStringList lines() {
        std::lock_guard<std::mutex> lock(mutex());
        return store();
    }
    // The messages so far, and a fresh start.
    static QStringList take() {
        std::lock_guard<std::mutex> lock(mutex());
        QStringList out;
        out.swap(store());
        return out;
    }
    static void clear() { take(); }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &msg) {
        std::lock_guard<std::mutex> lock(mutex());
        store() << msg;
    }
    static std::mutex &mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList &store() {
        static QStringList s;
        return s;
    }
};
