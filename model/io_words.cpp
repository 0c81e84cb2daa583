#include "model/io_words.h"

#include <mutex>

namespace io_words {

std::atomic<long long> AIO_Arr{0};
std::atomic<long long> DIO_Arr{0};

namespace {
std::mutex mutex;
QString di, dout;
} // namespace

QString DI_Arr() {
    std::lock_guard<std::mutex> lock(mutex);
    return di;
}

QString DO_Arr() {
    std::lock_guard<std::mutex> lock(mutex);
    return dout;
}

void setExternalWords(const QString &d, const QString &o) {
    std::lock_guard<std::mutex> lock(mutex);
    di = d;
    dout = o;
}

} // namespace io_words
