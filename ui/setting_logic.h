// What the home and setting pages keep and check, without widgets: the memo
// and service-contact files and the clock fields.
#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace setting {

constexpr const char *kMemoFile = "memo.txt";
constexpr const char *kCardFile = "asInfo.txt";

// A small text file of lines, as read from disk.
struct TextLines {
    enum State { Missing, Unreadable, Read };
    State state = Missing;
    QStringList lines;
};

// Lines without their line ends ("\n" or "\r\n"); a last line without a line
// feed counts. Bytes that are not UTF-8 are read as Latin-1 so that nothing is
// lost or mangled into replacement characters.
TextLines readLines(const QString &path);
// Writes every line followed by a line feed, whole (temporary file, then
// rename). Returns false when the file cannot be written; the old one stays.
bool writeLines(const QString &path, const QStringList &lines);

// The memo's text split into file lines; an empty memo is one empty line.
QStringList memoLines(const QString &text);
// The memo text that `lines` of the memo file stand for.
QString memoText(const QStringList &lines);

// The four card fields (company, e-mail, phone, web site) from the file's
// lines: missing lines are empty, extra lines are ignored.
std::array<QString, 4> cardFields(const QStringList &lines);

// --- Clock fields ---------------------------------------------------------

enum class ClockField { None, Year, Month, Day, Hour, Minute, Second };

struct ClockCheck {
    // False when a field is not a whole number: no field error applies then.
    bool numbers = true;
    ClockField error = ClockField::None;
    std::array<int, 6> values{};
};

// Year, month, day, hour, minute, second as typed. The length check runs
// first, then the range check, whose first failure replaces a length error.
ClockCheck checkClock(const std::array<QString, 6> &texts);
int daysInMonth(int year, int month);
// "Please check the Year!" ... ; "Please check the Date/Time!" for None.
QString clockErrorText(ClockField field);

} // namespace setting
