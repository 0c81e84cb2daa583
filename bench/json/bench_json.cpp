// The JSON reader on the 10,000-record teach file and on command replies,
// against two baselines measured in the same run: the reader as it was before
// its record streaming and smaller values (pyjson_before.*, an unchanged copy),
// and the RapidJSON-based reader before that (fed only texts it reads
// correctly), both building the earlier value type. Rounds of the three
// alternate, so that a busy spell of the machine falls on all of them alike;
// each keeps its best round.
#include "bench/json/pyjson_before.h"
#include "bench/teach/teach_document.h"
#include "platform/pyjson.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

using OldValue = pyjson_before::Value;

namespace {

// The reader before that: RapidJSON's SAX parser building the earlier Values.
struct Builder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
    // One entry for each container still open: the size of items at the moment it opened, which is
    // where its children begin.
    std::vector<std::size_t> starts;
    // Finished children of all open containers lie here end to end, the innermost container's at
    // the tail, so closing a container touches only the tail.
    std::vector<OldValue> items;
    std::vector<std::string> keys;
    OldValue root;

    // Every finished scalar, array and object ends up here. With no container open the value is
    // the whole document; otherwise it waits in items for its container's end event.
    bool add(OldValue v) {
        if (starts.empty())
            root = std::move(v);
        else
            items.push_back(std::move(v));
        return true;
    }
    bool Null() { return add(OldValue()); }
    bool Bool(bool b) { return add(OldValue(b)); }
    bool Int(int i) { return add(OldValue(i)); }
    bool Uint(unsigned u) { return add(OldValue(static_cast<long long>(u))); }
    bool Int64(int64_t i) { return add(OldValue(static_cast<long long>(i))); }
    bool Uint64(uint64_t u) { return add(OldValue(static_cast<long long>(u))); }
    bool Double(double d) { return add(OldValue(d)); }
    bool String(const char *s, rapidjson::SizeType len, bool) { return add(OldValue(std::string(s, len))); }
    // Keys wait on a stack of their own and never go through add, so items holds values only and
    // the i-th key of an object pairs with its i-th child.
    bool Key(const char *s, rapidjson::SizeType len, bool) {
        keys.emplace_back(s, len);
        return true;
    }
    bool StartObject() { return open(); }
    bool StartArray() { return open(); }
    // Objects and arrays open alike. No start is kept for the keys, because RapidJSON passes
    // EndObject the member count and the keys can be counted back from the tail.
    bool open() {
        starts.push_back(items.size());
        return true;
    }
    bool EndObject(rapidjson::SizeType n) {
        const std::size_t start = starts.back();
        starts.pop_back();
        // The object's keys are the last n. With 5 keys waiting and n = 2, k0 is 3 and the members
        // take keys 3 and 4; the first three belong to enclosing objects.
        const std::size_t k0 = keys.size() - n;
        OldValue::Object o;
        o.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            o.emplace_back(std::move(keys[k0 + i]), std::move(items[start + i]));
        // Both stacks must shrink to where this object began before add runs, or the moved-from
        // leftovers would be taken for children of the enclosing container.
        keys.resize(k0);
        items.resize(start);
        // The earlier reader's pairwise repeated-key check.
        bool repeated = false;
        for (std::size_t i = 1; i < o.size() && !repeated; ++i)
            for (std::size_t j = 0; j < i && !repeated; ++j)
                repeated = o[i].first == o[j].first;
        // A text that repeats a key is refused here instead of being resolved, since this baseline
        // does not do the last-one-wins step of the reader it is compared with.
        if (repeated) throw std::runtime_error("baseline texts have no repeated keys");
        return add(OldValue(std::move(o)));
    }
    bool EndArray(rapidjson::SizeType) {
        const std::size_t start = starts.back();
        starts.pop_back();
        const auto first = items.begin() + static_cast<std::ptrdiff_t>(start);
        OldValue::Array a(std::make_move_iterator(first), std::make_move_iterator(items.end()));
        // The elements have been moved out, so the tail is dropped before add puts the finished
        // array in their place as one child of the enclosing container.
        items.erase(first, items.end());
        return add(OldValue(std::move(a)));
    }
};

// StringStream stops at the first NUL, so the text must not contain one. The result is moved out
// of the builder, which spares the timing a deep copy of the tree.
OldValue rapidLoads(const std::string &text) {
    rapidjson::Reader reader;
    rapidjson::StringStream ss(text.c_str());
    Builder b;
    // The first flag admits NaN and Infinity as the other readers do. The second asks for
    // correctly rounded reals; without it the last digit could differ and the check in compare
    // would throw.
    constexpr unsigned flags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag;
    if (!reader.Parse<flags>(ss, b)) throw std::runtime_error("baseline reader refused the text");
    return std::move(b.root);
}

// Seconds elapsed on the steady clock, which a change of the system time does not move.
double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A sink that takes records and drops them: the reader's share of reading a
// teach file, without the table it fills.
struct DropRecords : pyjson::RecordSink {
    // Counting the calls gives the timed loop a result that depends on the parse, as size() does
    // for the tree readers.
    std::size_t n = 0;
    bool streams(const std::string &) override { return true; }
    void record(std::string *, pyjson::Value *, std::size_t) override { ++n; }
    void other(pyjson::Value &&) override { ++n; }
};

struct Times {
    // The starting values are far above any real round, so the first std::min in each column
    // replaces them.
    double ours = 1e9, before = 1e9, rapid = 1e9;
};

// Times the readers on one text. A round runs each of them repeat times in turn, and the minimum
// over the rounds is kept because interruptions can only lengthen a round. With streamed set, only
// the current reader changes its way of working; both baselines still build the whole tree.
Times compare(const char *what, const std::string &text, int repeat, int rounds, bool streamed = false) {
    // The values are of different types, so their agreement is checked on the written text. This
    // runs before any clock starts.
    if (pyjson::dumps(pyjson::loads(text)) != pyjson_before::dumps(pyjson_before::loads(text)) ||
        pyjson_before::dumps(rapidLoads(text)) != pyjson_before::dumps(pyjson_before::loads(text)))
        throw std::runtime_error(std::string(what) + ": readers disagree");
    // Takes in something from every parse, so that the compiler cannot drop the work as unused.
    std::size_t sink = 0;
    Times t;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < repeat; ++i) {
            if (streamed) {
                DropRecords d;
                sink += pyjson::loads(text, d).size() + d.n;
            } else {
                sink += pyjson::loads(text).size();
            }
        }
        t.ours = std::min(t.ours, since(t0));
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < repeat; ++i)
            sink += pyjson_before::loads(text).size();
        t.before = std::min(t.before, since(t0));
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < repeat; ++i)
            sink += rapidLoads(text).size();
        t.rapid = std::min(t.rapid, since(t0));
    }
    // The last argument makes the output depend on sink, which keeps the sums above alive.
    std::printf("%s (%d x %zu bytes)%s\n", what, repeat, text.size(), sink ? "" : " ");
    std::printf("  pyjson reader%s: %.4f s\n", streamed ? " (records to a sink)" : "", t.ours);
    std::printf("  reader before:   %.4f s  (%.2fx)\n", t.before, t.before / t.ours);
    std::printf("  RapidJSON 1.1:   %.4f s  (%.2fx)\n", t.rapid, t.rapid / t.ours);
    return t;
}

} // namespace

int main() {
    const std::string teach = pyjson::dumps(bench::teachDocument(10000), 4);
    const char *status =
        R"({"cmd": 5, "results": [true, 0.395, 0.0, 0.6, 3.141592653589793, 0.0, 3.141592653589793, 5, -1]})";
    const char *shortReply = R"({"cmd": 24, "results": [true]})";
    // A braced list is evaluated from left to right, so the cases run in this order, and names
    // below must list them in the same order.
    const Times cases[] = {
        compare("teach file, 10000 records, whole tree", teach, 1, 5),
        compare("teach file, 10000 records, as a teach file reads it", teach, 1, 5, true),
        compare("status reply", status, 100000, 5),
        compare("short reply", shortReply, 200000, 5),
    };
    const char *names[] = {"teach tree", "teach streamed", "status reply", "short reply"};
    std::string figure, baseline, target;
    bool met = true;
    char buf[160];
    for (std::size_t i = 0; i < 4; ++i) {
        const Times &t = cases[i];
        std::snprintf(buf, sizeof buf, "%s%s %.4f s", i ? "; " : "", names[i], t.ours);
        figure += buf;
        std::snprintf(buf, sizeof buf, "%s%s %.4f s (RapidJSON %.4f s)", i ? "; " : "", names[i], t.before,
                      t.rapid);
        baseline += buf;
        // The ratio is the earlier time over the current one: 0.30 s before and 0.20 s now print
        // as 1.50x, so larger is better.
        std::snprintf(buf, sizeof buf, "%s%s %.2fx", i ? "; " : "", names[i], t.before / t.ours);
        target += buf;
        // One slower case is enough to turn the whole verdict to not met. The RapidJSON times take
        // no part in it.
        met = met && t.before >= t.ours;
    }
    std::printf("figure:   pyjson reader, best round: %s\n", figure.c_str());
    std::printf("baseline: the reader before (bench/json/pyjson_before.*), same run: %s\n", baseline.c_str());
    std::printf("target:   not slower than before (>= 1.0x): %s (%s)\n", target.c_str(),
                met ? "met" : "not met");
    return 0;
}
