/*
 * Reads and writes small text files as lists of lines, converts those lists to memo text and back
 * or to card fields, and checks six typed clock fields. Reading runs from readLines to memoText or
 * cardFields, saving from memoLines to writeLines. The clock check stands apart: checkClock picks
 * an error field and clockErrorText words it.
 */
#include "ui/setting_logic.h"

#include <QFile>
#include <QSaveFile>
#include <QTextCodec>

namespace setting {

TextLines readLines(const QString &path) {
    TextLines out;
    QFile f(path);
    if (!f.exists()) return out;
    if (!f.open(QIODevice::ReadOnly)) {
        out.state = TextLines::Unreadable;
        return out;
    }
    const QByteArray bytes = f.readAll();
    out.state = TextLines::Read;
    QTextCodec::ConverterState state;
    QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0) text = QString::fromLatin1(bytes);
    // split would turn an empty text into one empty line; returning here gives an empty file the
    // state Read with no lines.
    if (text.isEmpty()) return out;
    out.lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into a, b and an empty piece, which is dropped; "a\nb" has no such piece and
    // keeps both lines.
    if (text.endsWith(QLatin1Char('\n'))) out.lines.removeLast();
    for (QString &line : out.lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return out;
}

bool writeLines(const QString &path, const QStringList &lines) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    for (const QString &line : lines) {
        f.write(line.toUtf8());
        f.write("\n", 1);
    }
    // commit also fails if an earlier write did, so the loop need not check its writes.
    return f.commit();
}

QStringList memoLines(const QString &text) { return text.split(QLatin1Char('\n')); }

QString memoText(const QStringList &lines) { return lines.join(QLatin1Char('\n')); }

std::array<QString, 4> cardFields(const QStringList &lines) {
    return {lines.value(0), lines.value(1), lines.value(2), lines.value(3)};
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

ClockCheck checkClock(const std::array<QString, 6> &texts) {
    static const ClockField fields[] = {ClockField::Year, ClockField::Month,  ClockField::Day,
                                        ClockField::Hour, ClockField::Minute, ClockField::Second};
    ClockCheck c;
    if (texts[0].size() != 4) c.error = ClockField::Year;
    for (int i = 1; i < 6 && c.error == ClockField::None; ++i)
        if (texts[i].size() < 1 || texts[i].size() > 2) c.error = fields[i];

    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        c.values[i] = texts[i].trimmed().toInt(&ok, 10);
        if (!ok) {
            c.numbers = false;
            // Drops a length error found above; fields after the one that did not parse keep the
            // value 0.
            c.error = ClockField::None;
            return c;
        }
    }
    const auto &v = c.values;
    const int lows[] = {2021, 1, 1, 0, 0, 0};
    // Month 13 makes the day's limit 0, but the loop meets the month first and stops there. 29
    // February 2023 fails on the day, as the limit is 28.
    const int highs[] = {2121, 12, daysInMonth(v[0], v[1]), 23, 59, 59};
    for (int i = 0; i < 6; ++i)
        if (v[i] < lows[i] || v[i] > highs[i]) {
            // When no value is out of range, a length error from above stays: day "005" passes
            // here as 5 and is still reported as Day.
            c.error = fields[i];
            break;
        }
    return c;
}

QString clockErrorText(ClockField field) {
    switch (field) {
    case ClockField::Year: return QStringLiteral("Please check the Year!");
    case ClockField::Month: return QStringLiteral("Please check the Month!");
    case ClockField::Day: return QStringLiteral("Please check the Day!");
    case ClockField::Hour: return QStringLiteral("Please check the Hour!");
    case ClockField::Minute: return QStringLiteral("Please check the Minute!");
    case ClockField::Second: return QStringLiteral("Please check the Second!");
    case ClockField::None: break;
    }
    return QStringLiteral("Please check the Date/Time!");
}

} // namespace setting
