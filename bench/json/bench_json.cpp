// The JSON reader on the 10,000-record teach file and on command replies,
// against the RapidJSON-based reader it replaced (kept here as the baseline,
// fed only texts it reads correctly). Prints both times and the ratio.
#include "bench/teach/teach_document.h"
#include "platform/pyjson.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

using pyjson::Value;

namespace {

// The earlier reader: RapidJSON's SAX parser building Values.
struct Builder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
    std::vector<std::size_t> starts;
    std::vector<Value> items;
    std::vector<std::string> keys;
    Value root;

    bool add(Value v) {
        if (starts.empty())
            root = std::move(v);
        else
            items.push_back(std::move(v));
        return true;
    }
    bool Null() { return add(Value()); }
    bool Bool(bool b) { return add(Value(b)); }
    bool Int(int i) { return add(Value(i)); }
    bool Uint(unsigned u) { return add(Value(static_cast<long long>(u))); }
    bool Int64(int64_t i) { return add(Value(static_cast<long long>(i))); }
    bool Uint64(uint64_t u) { return add(Value(static_cast<long long>(u))); }
    bool Double(double d) { return add(Value(d)); }
    bool String(const char *s, rapidjson::SizeType len, bool) { return add(Value(std::string(s, len))); }
    bool Key(const char *s, rapidjson::SizeType len, bool) {
        keys.emplace_back(s, len);
        return true;
    }
    bool StartObject() { return open(); }
    bool StartArray() { return open(); }
    bool open() {
        starts.push_back(items.size());
        return true;
    }
    bool EndObject(rapidjson::SizeType n) {
        const std::size_t start = starts.back();
        starts.pop_back();
        const std::size_t k0 = keys.size() - n;
        Value::Object o;
        o.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            o.emplace_back(std::move(keys[k0 + i]), std::move(items[start + i]));
        keys.resize(k0);
        items.resize(start);
        // The earlier reader's pairwise repeated-key check.
        bool repeated = false;
        for (std::size_t i = 1; i < o.size() && !repeated; ++i)
            for (std::size_t j = 0; j < i && !repeated; ++j)
                repeated = o[i].first == o[j].first;
        if (repeated) throw std::runtime_error("baseline texts have no repeated keys");
        return add(Value(std::move(o)));
    }
    bool EndArray(rapidjson::SizeType) {
        const std::size_t start = starts.back();
        starts.pop_back();
        const auto first = items.begin() + static_cast<std::ptrdiff_t>(start);
        Value::Array a(std::make_move_iterator(first), std::make_move_iterator(items.end()));
        items.erase(first, items.end());
        return add(Value(std::move(a)));
    }
};

Value rapidLoads(const std::string &text) {
    rapidjson::Reader reader;
    rapidjson::StringStream ss(text.c_str());
    Builder b;
    constexpr unsigned flags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag;
    if (!reader.Parse<flags>(ss, b)) throw std::runtime_error("baseline reader refused the text");
    return std::move(b.root);
}

template <class F> double best(int rounds, F &&f) {
    double t = 1e9;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        t = std::min(t, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return t;
}

void compare(const char *what, const std::string &text, int repeat, int rounds) {
    if (pyjson::loads(text) != rapidLoads(text))
        throw std::runtime_error(std::string(what) + ": readers disagree");
    std::size_t sink = 0;
    const double ours = best(rounds, [&] {
        for (int i = 0; i < repeat; ++i)
            sink += pyjson::loads(text).size();
    });
    const double base = best(rounds, [&] {
        for (int i = 0; i < repeat; ++i)
            sink += rapidLoads(text).size();
    });
    std::printf("%s (%d x %zu bytes)%s\n", what, repeat, text.size(), sink ? "" : " ");
    std::printf("  pyjson reader:   %.4f s\n", ours);
    std::printf("  RapidJSON (old): %.4f s\n", base);
    std::printf("  ratio:           %.2fx (target >= 1.0x)\n", base / ours);
}

} // namespace

int main() {
    compare("teach file, 10000 records", pyjson::dumps(bench::teachDocument(10000), 4), 1, 5);
    compare(
        "status reply",
        R"({"cmd": 5, "results": [true, 0.395, 0.0, 0.6, 3.141592653589793, 0.0, 3.141592653589793, 5, -1]})",
        100000, 5);
    compare("short reply", R"({"cmd": 24, "results": [true]})", 200000, 5);
    return 0;
}
