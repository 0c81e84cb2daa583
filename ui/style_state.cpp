/*
 * Holds the shared style values: the two flags are atomics used directly, while the model code is
 * copied in and out under a mutex.
 */
#include "ui/style_state.h"

#include <mutex>

namespace style {

std::atomic<bool> isServoOn{false};
std::atomic<int> ServoFlag{-1};

namespace {
std::mutex modelMutex;
QString model;
} // namespace

void setServo(bool val) { isServoOn = val; }

QString MODEL() {
    std::lock_guard<std::mutex> lock(modelMutex);
    return model;
}

void setMODEL(const QString &code) {
    std::lock_guard<std::mutex> lock(modelMutex);
    model = code;
}

} // namespace style
