// A controller reply as the pendant's command client checks it. The first byte
// picks the command it answers; the client is not connected, so a reply for
// another command ends as a link failure instead of a second read.
#include "link/err.h"
#include "link/rblib3.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    if (size == 0) return 0;
    static rblib3::Robot rb("127.0.0.1", 9);
    const int cmd = data[0] % 62;
    try {
        const pyjson::Value results =
            rb.chkRes(cmd, std::string(reinterpret_cast<const char *>(data + 1), size - 1));
        (void)err::message(results);
    } catch (const std::exception &) {
    }
    return 0;
}
