// The JSON reader on any bytes; what it reads, the writer must write in a form
// the reader takes back unchanged.
#include "platform/pyjson.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    pyjson::Value v;
    try {
        v = pyjson::loads(std::string(reinterpret_cast<const char *>(data), size));
    } catch (const pyjson::JsonError &) {
        return 0;
    }
    for (int indent : {-1, 4}) {
        const std::string text = pyjson::dumps(v, indent);
        if (pyjson::dumps(pyjson::loads(text), indent) != text) std::abort();
    }
    pyjson::completeLength(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
