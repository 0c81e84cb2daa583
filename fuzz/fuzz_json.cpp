// The JSON reader on any bytes; what it reads, the writer must write in a form
// the reader takes back unchanged. Read again with every outermost list handed
// to a record sink, the same text must give the same value or the same error.
#include "platform/pyjson.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using pyjson::Value;

namespace {

// Keeps every list it is handed, element by element, to put back afterwards.
struct Keep : pyjson::RecordSink {
    std::vector<std::pair<std::string, Value>> lists; // in the order they opened
    bool streams(const std::string &key) override {
        lists.emplace_back(key, Value::array());
        return true;
    }
    void record(std::string *keys, Value *values, std::size_t n) override {
        Value::Object o;
        for (std::size_t i = 0; i < n; ++i)
            o.emplace_back(std::move(keys[i]), std::move(values[i]));
        lists.back().second.push_back(Value(std::move(o)));
    }
    void other(Value &&v) override { lists.back().second.push_back(std::move(v)); }
};

// The value read with `sink`, its lists put back: a member that ends as a list
// holds the last list opened under its key.
std::string streamedReading(const std::string &text) {
    Keep sink;
    Value v;
    try {
        v = pyjson::loads(text, sink);
    } catch (const pyjson::JsonError &e) {
        return std::string("error ") + e.what();
    }
    if (v.isObject())
        for (auto &m : v.members())
            if (m.second.isArray())
                for (auto it = sink.lists.rbegin(); it != sink.lists.rend(); ++it)
                    if (it->first == m.first) {
                        m.second = std::move(it->second);
                        break;
                    }
    return pyjson::dumps(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    pyjson::Value v;
    try {
        v = pyjson::loads(input);
    } catch (const pyjson::JsonError &e) {
        if (streamedReading(input) != std::string("error ") + e.what()) std::abort();
        return 0;
    }
    if (streamedReading(input) != pyjson::dumps(v)) std::abort();
    for (int indent : {-1, 4}) {
        const std::string text = pyjson::dumps(v, indent);
        if (pyjson::dumps(pyjson::loads(text), indent) != text) std::abort();
    }
    pyjson::completeLength(input);
    return 0;
}
