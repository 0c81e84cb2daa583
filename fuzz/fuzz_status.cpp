// One status record line as the status feed reads it.
#include "model/status_record.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    try {
        const StatusRecord r = StatusRecord::parse(line);
        (void)mcsVersionOf(r.mcsVersion);
    } catch (const StatusRecordError &) { // the one error the status feed expects
    }
    return 0;
}
