/*
 * Keeps a local teach file, the copy the controller last confirmed and a list of unsent names in
 * step on disk. An upload lists the name, transfers the file, then rewrites the confirmed copy and
 * takes the name off, so a stop partway leaves a trace to find at the next start. The constructor
 * does that search; retryPending later compares local, confirmed and freshly fetched contents to
 * decide whether to send, ask or just clear the name. Failed transfers are returned to the caller,
 * while trouble with the list, confirmed copies or versions is only logged.
 */
#include "teach/teach_uploads.h"

#include "platform/log.h"
#include "platform/pyjson.h"
#include "platform/save_file.h"
#include "teach/teach_file_link.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

// False means the file could not be opened, and `out` then keeps what it had; an empty file gives
// true and empty text.
bool readFile(const QString &path, std::string &out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    out = f.readAll().toStdString();
    return true;
}

void save(const QString &path, const std::string &content, unsigned mode) {
    platform::saveFile(QFile::encodeName(path).toStdString(), content, mode, false);
}

} // namespace

// versions_ is built from workDir_, not from the parameter, which has been moved from by then.
// This relies on the class declaring workDir_ before versions_.
TeachUploads::TeachUploads(TeachFileLink &link, QString workDir, Hooks hooks)
    : link_(link), workDir_(std::move(workDir)), hooks_(std::move(hooks)),
      versions_(QFile::encodeName(QDir(workDir_).filePath(kVersionsFolder)).toStdString()) {
    recoverPending();
}

QString TeachUploads::takeNotice() {
    QString out;
    out.swap(notice_);
    return out;
}

QString TeachUploads::local(const QString &name) const { return QDir(workDir_).filePath(name); }

QString TeachUploads::sentCopy(const QString &name) const {
    return QDir(workDir_).filePath(QString(kSentFolder) + "/" + name);
}

// An absent list counts as read, with nothing pending. The text is parsed whole before a name is
// taken, so broken JSON adds none.
bool TeachUploads::loadPending() {
    const QString path = QDir(workDir_).filePath(kPendingFile);
    if (!QFileInfo::exists(path)) return true;
    // A list of program names is small: anything much larger is damage, and
    // is not read into memory to find that out.
    if (QFileInfo(path).size() > kPendingFileLimit) {
        qCWarning(lcTeach) << "pending uploads list unreadable: larger than" << kPendingFileLimit << "bytes";
        return false;
    }
    std::string text;
    if (!readFile(path, text)) {
        qCWarning(lcTeach) << "pending uploads list unreadable";
        return false;
    }
    try {
        const pyjson::Value v = pyjson::loads(text);
        if (!v.isArray()) throw std::runtime_error("not a list");
        // Entries that are not text and repeated names are passed over: ["a", 3, "a"] leaves just
        // "a" pending.
        for (const pyjson::Value &n : v.items())
            if (n.isString() && !pending_.contains(QString::fromStdString(n.asString())))
                pending_ << QString::fromStdString(n.asString());
    } catch (const std::exception &e) {
        qCWarning(lcTeach).noquote() << "pending uploads list unreadable:" << e.what();
        return false;
    }
    return true;
}

// A file the controller has not confirmed differs from the copy it was last
// known to hold, whatever the list says: a list lost or damaged by a power
// cut or a kill loses no change.
QStringList TeachUploads::unconfirmed() const {
    // Goes by the confirmed copies, so a name is compared only when it has one and the local file
    // can be read.
    QStringList out;
    const QDir sent(QDir(workDir_).filePath(kSentFolder));
    for (const QString &name : sent.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name.startsWith('.')) continue; // a save's temporary file
        std::string mine, known;
        if (!readFile(local(name), mine) || !readFile(sentCopy(name), known)) continue;
        if (mine != known) out << name;
    }
    return out;
}

// The list is loaded first so that `found` holds only names it lacked. With A listed and both A
// and B differing, A and B end up pending but the notice names B alone. An unreadable list is
// rewritten even when nothing is found.
void TeachUploads::recoverPending() {
    const bool listRead = loadPending();
    QStringList found;
    for (const QString &name : unconfirmed())
        if (!pending_.contains(name)) found << name;
    pending_ << found;
    if (listRead && found.isEmpty()) return;
    savePending();
    if (found.isEmpty()) return;
    qCWarning(lcTeach).noquote() << "not confirmed by the controller:" << found.join(", ");
    // The names go in last, so a "%1" inside a file name is not taken for a placeholder.
    notice_ =
        found.size() == 1
            ? QStringLiteral("1 teach file was not confirmed by the controller and will be sent again: %1")
                  .arg(found.first())
            : QStringLiteral("%1 teach files were not confirmed by the controller and will be sent again: %2")
                  .arg(found.size())
                  .arg(found.join(", "));
}

void TeachUploads::savePending() const {
    pyjson::Value::Array names;
    for (const QString &n : pending_)
        names.emplace_back(n.toStdString());
    try {
        save(QDir(workDir_).filePath(kPendingFile), pyjson::dumps(pyjson::Value(names)) + "\n", 0600);
    } catch (const std::exception &e) {
        qCWarning(lcTeach).noquote() << "pending uploads list not saved:" << e.what();
    }
}

// Returns early when nothing changes, which keeps names unique in the list and saves a file write.
void TeachUploads::setPending(const QString &name, bool pending) {
    if (pending == pending_.contains(name)) return;
    if (pending)
        pending_ << name;
    else
        pending_.removeAll(name);
    savePending();
}

// What the controller is known to hold, to tell later whether someone else
// changed it meanwhile.
void TeachUploads::remember(const QString &name, const std::string &content) {
    // Call this only with content the controller is known to hold. Recorded before an upload
    // succeeded, it would match the local file and unconfirmed() would miss the lost change.
    const QString dir = QDir(workDir_).filePath(kSentFolder);
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    try {
        save(sentCopy(name), content, 0600);
    } catch (const std::exception &e) {
        qCWarning(lcTeach).noquote() << "copy of" << name << "as sent not kept:" << e.what();
    }
}

void TeachUploads::keepVersion(const QString &name, const std::string &content, const std::string &note) {
    TeachVersions::Info info;
    info.time = hooks_.now ? hooks_.now() : std::string();
    info.who = hooks_.who ? hooks_.who() : std::string();
    info.note = note;
    try {
        versions_.keep(name.toStdString(), content, info);
    } catch (const std::exception &e) {
        // A version that cannot be kept must not stop the operator's change.
        qCWarning(lcTeach).noquote() << "version of" << name << "not kept:" << e.what();
    }
}

void TeachUploads::downloaded(const QString &name) {
    std::string content;
    if (!readFile(local(name), content)) return;
    remember(name, content);
    keepVersion(name, content, "downloaded");
}

// The text read here becomes the version and, after the upload, the confirmed copy, so the local
// file must not change while this runs.
QString TeachUploads::send(const QString &name, const std::string &note) {
    std::string content;
    if (!readFile(local(name), content)) {
        setPending(name, false);
        return QStringLiteral("the pendant holds no file %1").arg(name);
    }
    std::string before;
    if (readFile(sentCopy(name), before)) keepVersion(name, before, "on the controller");
    keepVersion(name, content, note);
    // Journal first: until the controller has confirmed it, the change
    // counts as not sent, even if the pendant dies mid-transfer.
    setPending(name, true);
    try {
        link_.upload(name);
    } catch (const std::exception &e) {
        setPending(name, true);
        return QString::fromUtf8(e.what());
    }
    // The copy is recorded before the name is cleared. Stopped between the two, the next retry
    // finds equal contents and clears the name; in the other order, the next start would report a
    // file that had arrived.
    remember(name, content);
    setPending(name, false);
    return QString();
}

// When the local write fails, nothing is sent and the pending list stays as it was.
QString TeachUploads::restore(const QString &name, const TeachVersions::Version &v) {
    try {
        save(local(name), TeachVersions::content(v), 0644);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return send(name, "restored version " + std::to_string(v.number));
}

// Example with confirmed copy "A" and local file "B": a fetched "B" just clears the name, "A" is
// sent over, and "C" asks `overwrite`. An empty `overwrite` counts as a no.
std::vector<TeachUploads::Retried>
TeachUploads::retryPending(const std::function<bool(const QString &)> &overwrite) {
    std::vector<Retried> out;
    // Loops over a copy, because setPending and send change pending_ on the way.
    for (const QString &name : QStringList(pending_)) {
        std::string mine, known, theirs;
        if (!readFile(local(name), mine)) {
            setPending(name, false);
            continue;
        }
        // A fixed name: one that grew with the file's could pass the name limit.
        const QString fetched = QDir(workDir_).filePath(QStringLiteral(".controller-copy"));
        try {
            link_.fetch(name, fetched);
        } catch (const std::exception &e) {
            out.push_back({name, Outcome::Failed, QString::fromUtf8(e.what())});
            continue;
        }
        readFile(fetched, theirs);
        QFile::remove(fetched);
        const bool haveKnown = readFile(sentCopy(name), known);
        if (theirs == mine) {
            // It arrived after all (an upload whose answer was lost).
            remember(name, mine);
            setPending(name, false);
            out.push_back({name, Outcome::Sent, QString()});
            continue;
        }
        // Without a confirmed copy there is no telling who changed the file, so this asks too.
        if (!haveKnown || theirs != known) {
            // Both copies are kept, the one chosen on top.
            if (!overwrite || !overwrite(name)) {
                // Kept before the save below replaces the local file. If that save fails, the name
                // stays pending and the confirmed copy is untouched, so the next retry asks again.
                keepVersion(name, mine, "pendant copy, not sent");
                keepVersion(name, theirs, "controller copy, kept");
                try {
                    save(local(name), theirs, 0644);
                } catch (const std::exception &e) {
                    out.push_back({name, Outcome::Failed, QString::fromUtf8(e.what())});
                    continue;
                }
                remember(name, theirs);
                setPending(name, false);
                out.push_back({name, Outcome::ControllerKept, QString()});
                continue;
            }
            keepVersion(name, theirs, "controller copy, replaced");
            // Makes send keep this copy, not the older confirmed one, as the version being
            // replaced. If the upload then fails, the next retry sees the controller unchanged and
            // does not ask twice.
            remember(name, theirs);
        }
        const QString error = send(name, "sent again");
        out.push_back({name, error.isEmpty() ? Outcome::Sent : Outcome::Failed, error});
    }
    return out;
}
