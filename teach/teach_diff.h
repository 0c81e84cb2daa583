// Which records of two teach files differ, and in which fields: the "what
// changed" of a kept version and of `teachfile diff`. Records are matched by
// their display name within their table, so a re-ordered file shows no change.
#pragma once

#include <string>
#include <vector>

namespace teachdiff {

struct RecordChange {
    // "pick [2]", or "tool_data: 3" for a record of another table.
    std::string record;
    // The fields whose values differ; "(added)" or "(removed)" for a record
    // only one of the files has.
    std::vector<std::string> fields;
};

// Throws std::runtime_error when either text is not JSON.
std::vector<RecordChange> diff(const std::string &before, const std::string &after);

// The changed records' names, for a version's one-line summary.
std::vector<std::string> changedRecords(const std::vector<RecordChange> &changes);

} // namespace teachdiff
