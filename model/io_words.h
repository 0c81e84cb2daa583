// I/O words the status feed publishes for the I/O watch and the I/O page.
// The composition root owns one; the status reader writes it each round and
// the I/O watch reads it. Safe from any thread.
#pragma once

#include <QString>

#include <atomic>
#include <mutex>

class IoWords {
public:
    // Arm I/O: inputs in bits 0-7, outputs in bits 16-19.
    long long arm() const { return aio_; }
    void setArm(long long word) { aio_ = word; }
    // The digital I/O word of the model's I/O block.
    long long digital() const { return dio_; }
    void setDigital(long long word) { dio_ = word; }

    // The external I/O block's word texts, as received.
    QString externalIn() const;
    QString externalOut() const;
    void setExternalWords(const QString &in, const QString &out);

private:
    std::atomic<long long> aio_{0}, dio_{0};
    mutable std::mutex mutex_;
    QString externalIn_, externalOut_;
};
