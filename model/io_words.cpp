#include "model/io_words.h"

QString IoWords::externalIn() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return externalIn_;
}

QString IoWords::externalOut() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return externalOut_;
}

void IoWords::setExternalWords(const QString &in, const QString &out) {
    std::lock_guard<std::mutex> lock(mutex_);
    externalIn_ = in;
    externalOut_ = out;
}
