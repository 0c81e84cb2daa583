// I/O words the status feed publishes for the I/O watch and the I/O page.
#pragma once

#include <QString>
#include <atomic>

namespace io_words {

extern std::atomic<long long> AIO_Arr; // arm I/O: inputs in bits 0-7, outputs in bits 16-19
extern std::atomic<long long> DIO_Arr; // digital I/O word of the model's I/O block

// The external I/O block's word texts, as received.
QString DI_Arr();
QString DO_Arr();
void setExternalWords(const QString &di, const QString &dout);

} // namespace io_words
