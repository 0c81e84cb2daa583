// A teach file's text through TolvarTeachFile; what it reads and writes it must
// read again.
#include "teach/hrk_exception.h"
#include "teach/tolvarteach_HRK.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    TolvarTeachFile::Data d;
    try {
        d = TolvarTeachFile::parse(std::string(reinterpret_cast<const char *>(data), size), "fuzz");
    } catch (const HRK_Error &) { // the one error its callers expect
        return 0;
    }
    std::string text;
    try {
        text = TolvarTeachFile::format(d);
    } catch (const HRK_Error &) { // data it cannot write is refused, not mangled
        return 0;
    }
    try {
        TolvarTeachFile::parse(text, "fuzz again");
    } catch (const std::exception &) {
        std::abort();
    }
    return 0;
}
