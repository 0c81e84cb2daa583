// The maintainers' teach file tool, as a function so that it runs in-process.
//   teachfile copy IN OUT   read IN, write OUT in IN's layout (OUT may be IN)
//   teachfile show IN       print the version marker and the three tables
//   teachfile versions DIR PROGRAM   the kept versions of PROGRAM in the
//                           versions folder DIR, newest first
//   teachfile diff A B      the records and fields that differ (A and B are
//                           teach files or kept versions); exit code 3 when
//                           they differ
// Returns the process exit code: 0 done, 1 unreadable or invalid file or
// failed write, 2 wrong arguments.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class TeachTable;

int teachfileTool(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

// A table as aligned text: a header line of column names, then one line per
// row; numbers right-aligned, text left-aligned, missing cells as NaN.
std::string formatTable(const TeachTable &table);
