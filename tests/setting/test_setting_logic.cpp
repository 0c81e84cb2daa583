// The file and clock rules of the home and setting pages, without widgets.
#include "ui/setting_logic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using setting::ClockField;
using setting::TextLines;

namespace {

// The file is opened without the Text flag, so the bytes land on disk unchanged, and it is closed
// when f goes out of scope, before a test reads it back. A failed open leaves only this helper:
// the calling test is marked as failed but runs on.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Each case is written to a file named after it and read back. An empty file gives no lines, while
// a lone line feed gives one empty line, because a line feed ends a line and does not start
// another. Bytes that are not valid UTF-8, such as 0xfc, come back as Latin-1 characters.
TEST(SettingFiles, ReadLinesTakesWhatMakesSense) {
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"empty", "", {}},
        {"one line feed", "\n", {""}},
        {"two lines", "a\nb\n", {"a", "b"}},
        {"no final line feed", "a\nb", {"a", "b"}},
        {"CRLF", "a\r\nb\r\n", {"a", "b"}},
        {"UTF-8", "caf\xc3\xa9\n", {QString::fromUtf8("caf\xc3\xa9")}},
        {"not UTF-8", "M\xfcller\n\xff\n", {QString::fromLatin1("M\xfcller"), QString::fromLatin1("\xff")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        writeBytes(path, c.bytes);
        const TextLines t = setting::readLines(path);
        EXPECT_EQ(t.state, TextLines::Read);
        EXPECT_EQ(t.lines, c.lines);
    }
    EXPECT_EQ(setting::readLines(dir.filePath("absent")).state, TextLines::Missing);
    // A path that exists but cannot be read as a file.
    QDir(dir.path()).mkdir("folder");
    EXPECT_EQ(setting::readLines(dir.filePath("folder")).state, TextLines::Unreadable);
}

// Reading drops the line feed that ends the last line, so a memo with a final break of its own
// comes back whole only if writing adds one more after it.
TEST(SettingFiles, MemoSurvivesTheRoundTripAndAFailedWriteKeepsTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("memo.txt");
    for (const QString &memo : {QString(), QStringLiteral("one"), QStringLiteral("one\n\ntwo"),
                                QStringLiteral("ends with a break\n")}) {
        SCOPED_TRACE(memo.toStdString());
        ASSERT_TRUE(setting::writeLines(path, setting::memoLines(memo)));
        EXPECT_EQ(setting::memoText(setting::readLines(path).lines), memo);
    }
    ASSERT_TRUE(setting::writeLines(path, setting::memoLines(QString())));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\n")); // an empty memo is one line feed

    // Missing parent folders are not created; the write returns false instead.
    EXPECT_FALSE(setting::writeLines(dir.filePath("no/such/folder/memo.txt"), {"x"}));
}

// The result has exactly four places, and position alone tells which field a line belongs to. The
// empty third line has to stay, or "d" would move up into its place.
TEST(SettingFiles, CardFieldsFillMissingLinesAndIgnoreExtraOnes) {
    EXPECT_EQ(setting::cardFields({"Co", "mail"}), (std::array<QString, 4>{"Co", "mail", "", ""}));
    EXPECT_EQ(setting::cardFields({"a", "b", "", "d", "e", "f"}),
              (std::array<QString, 4>{"a", "b", "", "d"}));
}

// With year 2000 and month "012" the year's range failure is reported although the month is too
// long. With year 2024 the same month is reported, even though 12 would be in range.
TEST(ClockCheck, LengthThenRangeFirstFailureWins) {
    struct Case {
        std::array<QString, 6> texts;
        bool numbers;
        ClockField error;
    } cases[] = {
        {{"2024", "3", "7", "9", "5", "1"}, true, ClockField::None},
        {{"2020", "3", "7", "9", "5", "1"}, true, ClockField::Year},
        {{"2122", "3", "7", "9", "5", "1"}, true, ClockField::Year},
        {{"2021", "2", "29", "0", "0", "0"}, true, ClockField::Day},
        {{"2024", "2", "29", "0", "0", "0"}, true, ClockField::None},
        {{"2100", "2", "29", "0", "0", "0"}, true, ClockField::Day}, // no leap year
        {{"2024", "4", "31", "0", "0", "0"}, true, ClockField::Day},
        {{"2000", "012", "1", "0", "0", "0"}, true, ClockField::Year}, // range error replaces length error
        {{"2024", "012", "1", "0", "0", "0"}, true, ClockField::Month},
        {{"2024", "13", "1", "0", "0", "0"}, true, ClockField::Month},
        {{"2024", "1", "1", "24", "0", "0"}, true, ClockField::Hour},
        {{"2024", "1", "1", "0", "60", "0"}, true, ClockField::Minute},
        {{"2024", "1", "1", "0", "0", "60"}, true, ClockField::Second},
        {{"2024", "1", "1", "0", "", "0"}, false, ClockField::None},
        {{"2024", "1", "1", "0", "5x", "0"}, false, ClockField::None},
        {{"20.4", "1", "1", "0", "0", "0"}, false, ClockField::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringList(c.texts.begin(), c.texts.end()).join(' ').toStdString());
        const setting::ClockCheck check = setting::checkClock(c.texts);
        EXPECT_EQ(check.numbers, c.numbers);
        // Where a text is not a whole number, the None in the table is only a filler, so the error
        // is not compared.
        if (c.numbers) {
            EXPECT_EQ(check.error, c.error);
        }
    }
    EXPECT_EQ(setting::checkClock({"2024", "3", "7", "9", "5", "1"}).values,
              (std::array<int, 6>{2024, 3, 7, 9, 5, 1}));
}
