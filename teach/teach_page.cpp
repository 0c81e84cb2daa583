/*
 * Prepares teach files for the teaching pages and words the messages about them. load fetches a
 * file over the link and loadLocal takes the pendant's copy; both check name and records, then
 * return a Loaded with either its table or an error text. From the table, headers and rows make
 * the cell texts, and displayOrder sorts by those texts without moving the rows. replaceRecord
 * writes a changed record back to the local file. File names are relative, so the working
 * directory must be the one holding the teach files.
 */
#include "teach/teach_page.h"

#include "model/number_text.h"
#include "platform/log.h"
#include "teach/hrk_exception.h"
#include "teach/teach_file_link.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace teachpage {

QString codeMessage(int code, List list) {
    const bool programs = list == List::Programs;
    // The program list's box is narrow, so its texts break their lines.
    switch (code) {
    case 3002:
        return programs ? QStringLiteral("Python Teaching data size exceeded 10.\nPlease change it.")
                        : QStringLiteral("Python Teaching data size exceeded 10. Please change it.");
    case 3003:
        return programs
                   ? QStringLiteral("The total size of\nPython teaching data exceeds 100.\nPlease change it.")
                   : QStringLiteral("The total size of Python teaching data exceeds 100. Please change it.");
    case 3004:
        return programs ? QStringLiteral("Python Teaching name is the same.\nPlease change it.")
                        : QStringLiteral("Python Teaching name is the same. Please change it.");
    default:
        return (programs ? QStringLiteral("Please check your\nPython Teaching Data.\nPreMsg=%1")
                         : QStringLiteral("Please check your Python Teaching Data.\nPreMsg=%1"))
            .arg(code);
    }
}

QString loadErrorMessage(const QString &error, List list) {
    return (list == List::Programs ? QStringLiteral("Please check your\nPython Teaching Data.\nException=%1")
                                   : QStringLiteral("Please check your Python Teaching Data.\n=%1"))
        .arg(error);
}

// For the fixed list only the last suffix goes: "pick.py" gives "pick" and "a.b.py" gives "a.b".
// Other entries lose just their folder.
QString fileNameOf(const QString &entry, List list) {
    const QFileInfo fi(entry);
    return list == List::Fixed ? fi.completeBaseName() : fi.fileName();
}

namespace {

// The download must be a current-layout teach file with records; a legacy
// layout or an empty list would otherwise surface later as odd table errors.
void checkRecords(const pyjson::Value &doc, const QString &name) {
    const pyjson::Value *records = doc.isObject() ? doc.find("teach_data") : nullptr;
    bool ok = records && records->isArray();
    for (std::size_t i = 0; ok && i < records->size(); ++i)
        ok = (*records)[i].isObject();
    if (!ok) throw HRK_Error("Teaching file format is incorrect.\n  file : " + name.toStdString());
}

// A name the pendant could not save its changes under is refused before
// anything is fetched, rather than taught and then lost.
void checkName(const QString &name) {
    // The checks work on the encoded bytes because the length limit counts bytes: in UTF-8 a
    // Korean syllable takes three.
    const QByteArray bytes = QFile::encodeName(name);
    if (bytes.isEmpty() || bytes.contains('/') || name == QLatin1String(".") || name == QLatin1String(".."))
        throw HRK_Error("The file name \"" + name.toStdString() + "\" cannot be saved on the pendant.");
    if (bytes.size() > kLongestName)
        throw HRK_Error("The file name " + name.left(40).toStdString() + "... is longer than " +
                        std::to_string(kLongestName) + " bytes, the longest the pendant can save.");
}

} // namespace

Loaded load(TeachFileLink &link, const QString &name, List list) {
    Loaded out;
    try {
        checkName(name);
        if (name == QLatin1String("teach_data")) {
            out.code = kReady;
        } else {
            // The code is handed to the caller and not judged here: the download goes ahead
            // whatever it is. teach_data skips this step and counts as ready.
            out.code = link.pre_processor(name);
            if (list == List::Programs)
                qCInfo(lcTeach).noquote() << QStringLiteral("Pre_processor %1").arg(out.code);
        }
        // Json_Store also leaves the file in the working directory. The parsed value serves the
        // check alone; the table is opened by name further down.
        checkRecords(link.Json_Store(name), name);
        // With no local file even after the download, one is made from the template, since the
        // table needs a file to open.
        if (!QFile::exists(name) && !QFile::copy(QStringLiteral("org"), name))
            throw HRK_Error("cannot make " + name.toStdString() + " from the template org");
        out.td = std::make_shared<tempTeachData>(QFile::encodeName(name).toStdString());
    } catch (const std::exception &e) {
        // A failed load has no table, so callers can tell by td and show error.
        out.td.reset();
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

Loaded loadLocal(const QString &name, std::uint64_t limit) {
    Loaded out;
    out.code = kReady;
    try {
        checkName(name);
        // The size is tested before the file is read, and a limit of 0 means none. A missing file
        // has size 0, passes here and fails at the open below.
        if (limit && static_cast<std::uint64_t>(QFileInfo(name).size()) > limit)
            throw HRK_Error(teachFileTooLarge(name, limit).toStdString());
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) throw HRK_Error("cannot read " + name.toStdString());
        checkRecords(pyjson::loads(f.readAll().toStdString()), name);
        out.td = std::make_shared<tempTeachData>(QFile::encodeName(name).toStdString());
    } catch (const std::exception &e) {
        out.td.reset();
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

QStringList headers(const tempTeachData &td) {
    QStringList h;
    for (const std::string &label : td.get_dispLabels())
        h << QString::fromStdString(label);
    // Heads the extra cell that rows appends to each record.
    h << QStringLiteral("i");
    return h;
}

QString multiText(long long word) {
    // Python's "%06X" puts the sign before the zero padding.
    const QString digits = QString::number(word < 0 ? -word : word, 16).toUpper();
    return QStringLiteral("0x") +
           (word < 0 ? QStringLiteral("-") + digits.rightJustified(5, '0') : digits.rightJustified(6, '0'));
}

namespace {

// str.zfill(4): zeros after any sign, up to four characters.
QString zfill4(const QString &text) {
    if (text.size() >= 4) return text;
    // "7" becomes "0007" and "-5" becomes "-005", with the sign kept in front.
    const bool sign = text.startsWith('-') || text.startsWith('+');
    return (sign ? text.left(1) : QString()) + QString(4 - text.size(), '0') + text.mid(sign ? 1 : 0);
}

} // namespace

std::vector<Row> rows(const tempTeachData &td) {
    const std::vector<std::string> &labels = td.get_dispLabels();
    const std::vector<bool> &centred = td.get_centering();
    std::vector<Row> out;
    int r = 0;
    for (const std::vector<pyjson::Value> &cells : td.get_dispDataFrameList()) {
        Row row;
        for (std::size_t c = 0; c < cells.size() && c < labels.size(); ++c) {
            pyjson::Value v = cells[c];
            // displayOrder compares texts, so the padding is what puts 2 before 10: "0002" sorts
            // before "0010", while plain "2" would come after "10".
            if (static_cast<int>(c) == kIndexColumn)
                v = pyjson::Value(zfill4(QString::fromStdString(teachtext::pyStr(v))).toStdString());
            // A cell that holds no whole number goes on unchanged.
            if (static_cast<int>(c) == kMultiColumn && v.isInt())
                v = pyjson::Value(multiText(v.asInt()).toStdString());
            row.push_back({QString::fromStdString(tempTeachData::_getDataFrameStrings(labels[c], v)),
                           c < centred.size() && centred[c]});
        }
        // Counts from 0 in table order, so it still names the record after the display is sorted.
        row.push_back({QString::number(r++), true});
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<int> displayOrder(const std::vector<Row> &rows, int option) {
    struct Key {
        int column;
        bool ascending;
    };
    static const Key keys[] = {
        {kIndexColumn, true}, {kNameColumn, true}, {kTypeColumn, false}, {kDateColumn, false}};
    std::vector<int> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Any other option keeps the table order. The 3 is the last index of keys and must change with
    // it.
    if (option < 0 || option > 3) return order;
    const Key key = keys[option];
    auto text = [&](int r) -> const QString & { return rows[static_cast<std::size_t>(r)][key.column].text; };
    // Records with equal texts stay in table order. The descending case swaps the two texts
    // instead of negating the result, because a comparison that is true for equal texts would
    // break the sort.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return key.ascending ? QString::compare(text(a), text(b)) < 0
                             : QString::compare(text(b), text(a)) < 0;
    });
    return order;
}

TargetTexts targetTexts(const PoseList &pose, const JointList &joints) {
    TargetTexts t;
    for (std::size_t i = 0; i < 6; ++i) {
        t.pose[i] = QString::fromStdString(teachtext::shown(pose.pose[i], 3));
        t.joints[i] = QString::fromStdString(teachtext::shown(joints[i], 3));
    }
    t.posture = QString::number(pose.posture);
    t.multi = multiText(pose.multi);
    return t;
}

TargetTexts targetTextsOfRow(const tempTeachData &td, int row) {
    const TeachTable &t = *td.get_dataFrame();
    if (row < 0 || row >= t.rowCount()) throw HRK_Error("no record at row " + std::to_string(row));
    static const char *const pose[] = {"PosX", "PosY", "PosZ", "PosRz", "PosRy", "PosRx"};
    static const char *const joints[] = {"Jnt1", "Jnt2", "Jnt3", "Jnt4", "Jnt5", "Jnt6"};
    PoseList p;
    JointList j{};
    for (std::size_t i = 0; i < 6; ++i) {
        p.pose[i] = t.realValue(row, pose[i]);
        j[i] = t.realValue(row, joints[i]);
    }
    p.posture = static_cast<int>(t.intValue(row, "PosPosture"));
    p.multi = static_cast<int>(t.intValue(row, "PosMulti"));
    return targetTexts(p, j);
}

QString toolText(int toolNo) {
    return toolNo == 0 ? QStringLiteral("No Tool") : QStringLiteral("Tool %1").arg(toolNo);
}

// Reads back what toolText writes: "Tool 3" gives 3, and "No Tool" has no digits and gives 0. All
// digits are joined, so the text may hold one number only; one too large for an int gives 0.
int toolNumberOf(const QString &text) {
    QString digits;
    for (QChar c : text)
        if (c.isDigit()) digits += c;
    return digits.isEmpty() ? 0 : digits.toInt();
}

QString markEdited(const QString &name) { return name.endsWith('*') ? name : name + '*'; }

// Takes off one star at most, the one markEdited adds; markEdited adds none to a name that already
// ends in one.
QString unmarkEdited(const QString &name) { return name.endsWith('*') ? name.chopped(1) : name; }

QString saveFailedMessage(const char *error) {
    return QStringLiteral("The teach file could not be saved.\n%1").arg(QString::fromUtf8(error));
}

// Both texts go in with a single arg call, so a "%2" within the file name is not mistaken for the
// place of the error.
QString uploadFailedMessage(const QString &name, const QString &error) {
    return QStringLiteral("The teach file %1 could not be sent to the controller.\n%2\n"
                          "The change is kept on the pendant and will be sent again.")
        .arg(name, error);
}

QString overwriteQuestion(const QString &name) {
    return QStringLiteral("The controller's copy of %1 has changed since the pendant last had it.\n"
                          "Replace it with the pendant's copy?\n"
                          "(NO keeps the controller's copy; both are kept as versions.)")
        .arg(name);
}

QString restoreQuestion(const QString &name, const QString &time) {
    return QStringLiteral(
               "Restore %1 as it was at %2?\nIt becomes the working copy and is sent to the controller.")
        .arg(name, time);
}

QString restoreFailedMessage(const QString &name, const QString &error) {
    return QStringLiteral("The version of %1 could not be restored.\n%2").arg(name, error);
}

QString sentAgainMessage(const QStringList &names) {
    return QStringLiteral("%1 sent to the controller").arg(names.join(QStringLiteral(", ")));
}

// replace gets only the tool number and takes everything else from td itself; row becomes the
// current index after it. The write comes last so that it follows the replacement. Nothing is
// caught here, so a failure reaches the caller.
void replaceRecord(tempTeachData &td, int row, int toolNo) {
    td.replace(toolNo);
    td.setCurIndex(row);
    td.ztf().writeDataFrame();
}

} // namespace teachpage
