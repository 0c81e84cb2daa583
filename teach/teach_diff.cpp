/*
 * Compares two teach files given as JSON text and reports which records differ and in which
 * fields. diff() parses both, indexes their records by name through records() and recordName(),
 * and walks the union of the names in sorted order. The indexes hold pointers into the parsed
 * documents, so the documents must outlive them. changedRecords() reduces the result to the names.
 */
#include "teach/teach_diff.h"

#include "platform/pyjson.h"

#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

namespace teachdiff {

namespace {

using Records = std::map<std::string, const pyjson::Value *>;

// In teach_data, PositionName P1 with Array 2 gives "P1 [2]"; in a table T, an unnamed record at
// index 3 gives "T: 3". Unnamed records are thus matched by position alone. A negative or
// non-integer Array is left out of the name.
std::string recordName(const std::string &table, const pyjson::Value &rec, std::size_t index) {
    std::string name;
    if (const pyjson::Value *n = rec.find("PositionName"); n && n->isString()) {
        name = n->asString();
        if (const pyjson::Value *a = rec.find("Array"); a && a->isInt() && a->asInt() >= 0)
            name += " [" + std::to_string(a->asInt()) + "]";
    } else {
        name = std::to_string(index);
    }
    return table == "teach_data" ? name : table + ": " + name;
}

// Every record of every table (top-level array of objects) by its name; a
// name given twice keeps its first record, as the pendant's lookups do.
Records records(const pyjson::Value &doc) {
    Records out;
    if (!doc.isObject()) return out;
    for (const auto &m : doc.members()) {
        if (!m.second.isArray()) continue;
        for (std::size_t i = 0; i < m.second.size(); ++i) {
            const pyjson::Value &rec = m.second[i];
            if (rec.isObject()) out.emplace(recordName(m.first, rec, i), &rec);
        }
    }
    return out;
}

// Numbers compare by value (the pendant writes 0 where the controller wrote
// 0.0), NaN equal to NaN; everything else as written.
bool same(const pyjson::Value &a, const pyjson::Value &b) {
    if (a.isNumber() && b.isNumber()) {
        // Integers are compared as integers, since large ones can lose their last digits as
        // doubles.
        if (a.isInt() && b.isInt()) return a.asInt() == b.asInt();
        const double x = a.asDouble(), y = b.asDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return pyjson::dumps(a) == pyjson::dumps(b);
}

pyjson::Value parse(const std::string &text) {
    try {
        return pyjson::loads(text);
    } catch (const std::exception &e) {
        // Either text fails with the same opening words, followed by the parser's own message.
        throw std::runtime_error(std::string("not a teach file: ") + e.what());
    }
}

} // namespace

std::vector<RecordChange> diff(const std::string &before, const std::string &after) {
    const pyjson::Value a = parse(before), b = parse(after);
    const Records ra = records(a), rb = records(b);
    std::set<std::string> names;
    for (const auto &r : ra)
        names.insert(r.first);
    for (const auto &r : rb)
        names.insert(r.first);
    std::vector<RecordChange> out;
    for (const std::string &name : names) {
        const auto ia = ra.find(name), ib = rb.find(name);
        // A record found on one side only gets a single marker in place of its field names.
        if (ia == ra.end() || ib == rb.end()) {
            out.push_back({name, {ia == ra.end() ? "(added)" : "(removed)"}});
            continue;
        }
        std::set<std::string> fields;
        for (const auto *rec : {ia->second, ib->second})
            for (const auto &m : rec->members())
                fields.insert(m.first);
        RecordChange change{name, {}};
        for (const std::string &f : fields) {
            const pyjson::Value *va = ia->second->find(f), *vb = ib->second->find(f);
            // A field missing on one side counts as changed. A record without changed fields is
            // not reported at all.
            if (!va || !vb || !same(*va, *vb)) change.fields.push_back(f);
        }
        if (!change.fields.empty()) out.push_back(std::move(change));
    }
    return out;
}

std::vector<std::string> changedRecords(const std::vector<RecordChange> &changes) {
    std::vector<std::string> out;
    for (const RecordChange &c : changes)
        out.push_back(c.record);
    return out;
}

} // namespace teachdiff
