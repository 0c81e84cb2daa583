/*
 * Turns the teach table into cells ready for display and writes one edited cell back to the table
 * and its file. The display column number picks the editor, the text format and the parser, so the
 * column ranges here must agree with the label order of the teach data. An edit goes through
 * saveCell, which either refuses it before touching the table or changes the value and the stamp
 * together, then writes the file and undoes both if that throws. refusalText turns the outcome
 * into the operator's message.
 */
#include "teach/viewer_edit.h"

#include "model/number_text.h"
#include "platform/log.h"
#include "teach/teach_clock.h"
#include "teach/teach_page.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace viewer {

const char *const kTemplateFile = "org";

// Columns 0, 1, 3 and 4 fall through to None, as does a number below 0 or above 18. saveCell
// relies on this: a column that has an editor lies between 2 and 18, so its cast to an index
// cannot wrap.
Editor editorFor(int column) {
    if (column == kDescriptionColumn) return Editor::LineKeyboard;
    if (isNumberColumn(column)) return Editor::Keypad;
    if (column == kPostureColumn) return Editor::Posture;
    if (column == kMultiColumn) return Editor::Multiturn;
    return Editor::None;
}

// The gap between the ranges is the posture (11) and the multiturn word (12), integers with
// parsers of their own.
bool isNumberColumn(int column) { return (column >= 5 && column <= 10) || (column >= 13 && column <= 18); }

QStringList headers(const tempTeachData &td) {
    // The teaching page's headers end with its own row column "i".
    QStringList h = teachpage::headers(td);
    h.removeLast();
    return h;
}

std::vector<Row> rows(const tempTeachData &td) {
    const TeachTable &t = *td.get_dataFrame();
    const std::vector<std::string> &labels = td.get_dispLabels();
    std::vector<Row> out;
    // Counts table records in step with the page rows, so teachpage::rows must deliver one row per
    // record in table order; otherwise the numbers would come from another record.
    int r = 0;
    for (const teachpage::Row &page : teachpage::rows(td)) {
        Row row;
        // Stopping at the shorter of the two keeps both indexes in range and leaves out page cells
        // that have no display label.
        for (int c = 0; c < static_cast<int>(labels.size()) && c < static_cast<int>(page.size()); ++c) {
            const teachpage::Cell &cell = page[static_cast<std::size_t>(c)];
            Cell out{cell.text, cell.centred ? Align::Centre : Align::Left};
            if (isNumberColumn(c)) {
                // A number or a null is formatted again from the table; text stored in a number
                // column keeps what the page shows.
                const pyjson::Value v = t.value(r, labels[static_cast<std::size_t>(c)]);
                if (v.isNumber() || v.isNull())
                    out.text =
                        QString::fromStdString(teachtext::shown(t.realValue(r, labels[std::size_t(c)]), 3));
                out.align = Align::Right;
            }
            row.push_back(out);
        }
        out.push_back(std::move(row));
        ++r;
    }
    return out;
}

QString uploadName(tempTeachData &td) {
    const QString file = QFile::decodeName(QByteArray::fromStdString(td.ztf().inputFile()));
    // The last path component alone is compared, so a file called org in any directory counts as
    // the template. An empty input path also gives an empty result, which saveCell reports as
    // NoFile.
    if (QFileInfo(file).fileName() == QLatin1String(kTemplateFile)) return QString();
    return file;
}

namespace {

// The typed text as the value the column holds; false when it does not read.
bool readValue(int column, const QString &text, pyjson::Value &out, SaveResult::Outcome &why) {
    // The number, posture and multiturn branches set why before they parse, so a bare false
    // already carries its reason. After a success why still holds that refusal, and the caller
    // must overwrite it.
    const std::string s = text.toStdString();
    if (column == kDescriptionColumn) {
        out = pyjson::Value(s);
        return true;
    }
    if (isNumberColumn(column)) {
        double v = 0;
        why = SaveResult::BadNumber;
        // nan would make the cell missing and inf is no place to move to.
        if (!teachtext::parseReal(s, v) || !std::isfinite(v)) return false;
        // 12.3456 is stored as 12.346, so the table holds no finer value than the viewer shows.
        out = pyjson::Value(teachtext::roundTo(v, 3));
        return true;
    }
    if (column == kPostureColumn) {
        long long p = 0;
        why = SaveResult::BadPosture;
        if (!teachtext::parseInt(s, p) || p < 0 || p > 7) return false;
        out = pyjson::Value(p);
        return true;
    }
    if (column == kMultiColumn) {
        why = SaveResult::BadMulti;
        const QString t = text.trimmed();
        // The shape is checked before the value: prefix and six digits make 8 characters, so
        // 0x00F1 with its 6 is refused without calling parseMultiturn. Blanks around the text are
        // dropped and 0X is accepted too.
        const bool sixDigits = t.size() == 8 && t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) &&
                               teachtext::ccTextFromDigits(teachtext::ccDigitsFromText(t));
        const std::optional<long long> v = sixDigits ? teachtext::parseMultiturn(t) : std::nullopt;
        if (!v) return false;
        out = pyjson::Value(*v);
        return true;
    }
    why = SaveResult::NotEditable;
    return false;
}

} // namespace

SaveResult saveCell(tempTeachData &td, int column, const QString &name, const QString &text) {
    SaveResult r;
    if (editorFor(column) == Editor::None) {
        r.outcome = SaveResult::NotEditable;
        return r;
    }
    if (uploadName(td).isEmpty()) {
        r.outcome = SaveResult::NoFile;
        return r;
    }
    TeachTable &t = *td.get_dataFrame();
    const std::string key = td.get_dispLabels()[static_cast<std::size_t>(column)];
    const std::string wanted = name.toStdString();
    // The search ends at the first match because r.record is then no longer -1. Without a match
    // the result keeps its default outcome, NoRecord.
    for (int row = 0; row < t.rowCount() && r.record < 0; ++row)
        if (!t.isMissing(row, "Position Name") && t.textValue(row, "Position Name") == wanted) r.record = row;
    if (r.record < 0) return r;

    const pyjson::Value stored = t.value(r.record, key);
    // This shortcut is for stored text; a number retyped as it was is still parsed, stamped and
    // written.
    if (stored.isString() && stored.asString() == text.toStdString()) {
        r.outcome = SaveResult::Unchanged;
        return r;
    }
    pyjson::Value value;
    if (!readValue(column, text, value, r.outcome)) return r;

    // An unreadable pendant clock must not lose the edit: the host clock stamps it.
    std::string stamp;
    try {
        stamp = teachclock::text();
    } catch (const std::exception &e) {
        qCWarning(lcTeach, "pendant clock unreadable: %s", e.what());
        stamp = teachclock::hostText();
    }
    // The edit changes two cells, so the whole table is copied for the way back. t refers to the
    // table inside td, and assigning the copy to it restores the working copy in place.
    const TeachTable before = t;
    t.setValue(r.record, key, value);
    t.setValue(r.record, "DateTime", pyjson::Value(stamp));
    try {
        td.ztf().writeDataFrame();
    } catch (const std::exception &e) {
        // The file on disk is still the old one; so is the working copy then.
        t = before;
        r.outcome = SaveResult::SaveFailed;
        r.error = QString::fromUtf8(e.what());
        return r;
    }
    r.outcome = SaveResult::Saved;
    r.stamp = QString::fromStdString(stamp);
    return r;
}

QString refusalText(const SaveResult &r, const QString &text) {
    switch (r.outcome) {
    case SaveResult::BadNumber:
        return QStringLiteral("\"%1\" is not a number.\nNothing was saved.").arg(text);
    case SaveResult::BadPosture:
        return QStringLiteral("The posture must be a whole number from 0 to 7.\nNothing was saved.");
    case SaveResult::BadMulti:
        return QStringLiteral(
            "The crossover counter must be 0x and six digits of 0, 1 or F.\nNothing was saved.");
    case SaveResult::NoFile:
        return QStringLiteral(
            "No teach file is open: choose one on the teaching page first.\nNothing was saved.");
    case SaveResult::NotEditable: return QStringLiteral("This column cannot be edited.");
    case SaveResult::SaveFailed: return QStringLiteral("The teach file could not be saved.\n%1").arg(r.error);
    default: return QString();
    }
}

} // namespace viewer
