// The controller session for teach files: the teach-file link and the
// uploads that are never lost, worked on a thread of their own, so that no
// transfer, preprocessor run or fixed wait holds the screen. Jobs run one at a
// time, in the order they were asked for; each answers on the thread that owns
// this object (the GUI thread) through the callback it was given. The one
// question a job may need, whether to send over a controller copy that changed
// meanwhile, is asked on that thread too while the job waits.
#pragma once

#include "teach/teach_page.h"
#include "teach/teach_uploads.h"
#include "teach/teach_versions.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TeachFileLink;
class tempTeachData;

class TeachSession : public QObject {
    Q_OBJECT

public:
    // Whether to send the pendant's copy of `name` over a controller copy that
    // changed since the pendant last had it. Asked on the owner's thread.
    using Overwrite = std::function<bool(const QString &name)>;

    // One pending file sent again; `kept` is the reloaded working copy when
    // the controller's copy was chosen and is the local file now.
    struct Retry {
        QString name;
        TeachUploads::Outcome outcome = TeachUploads::Outcome::Failed;
        QString error;
        std::shared_ptr<tempTeachData> kept;
    };
    using Retries = std::vector<Retry>;

    struct Loaded {
        QString name;
        teachpage::Loaded result;
        // Pending changes of the file sent before it was loaded.
        Retries retried;
    };
    struct Sent {
        QString name;
        QString error; // empty when it arrived
        Retries retried;
    };
    struct Restored {
        QString name;
        QString error;         // empty when it reached the controller
        bool restored = false; // the version is the local file now (its upload may be pending)
        std::shared_ptr<tempTeachData> td;
        Retries retried;
    };

    // Takes the link; `workDir` keeps the pending list, the sent copies and
    // the versions. Without a link the jobs answer "no link to the controller".
    TeachSession(std::unique_ptr<TeachFileLink> link, const QString &workDir, TeachUploads::Hooks hooks);
    // Lets the job in progress and those asked for finish (retries excepted:
    // what is pending stays pending for the next start), then ends the thread
    // and the link's sessions. Jobs asked for later answer at once, without a link.
    void close();
    ~TeachSession() override;

    void setOverwriteQuestion(Overwrite ask) { overwrite_ = std::move(ask); }

    // --- Jobs (call from the owner's thread) -------------------------------
    void list(std::function<void(const QStringList &lines, const QString &error)> done);
    // A pending change of `name` goes first; still not sent, the pendant's copy is loaded.
    void load(const QString &name, teachpage::List list, std::function<void(const Loaded &)> done);
    // Older pending changes first, then the saved local file `name`.
    void send(const QString &name, std::function<void(const Sent &)> done);
    void retry(std::function<void(const Retries &)> done);
    void restore(const QString &name, const TeachVersions::Version &v,
                 std::function<void(const Restored &)> done);
    void versions(const QString &name, std::function<void(const std::vector<TeachVersions::Version> &)> done);
    void teachMode(bool on);

    // --- What the owner may read at any time ------------------------------
    bool hasLink() const { return link_ != nullptr; }
    bool isPending(const QString &name) const;
    bool anyPending() const;
    // The start's notice (files found not confirmed), once.
    QString takeNotice();

private:
    void post(std::function<void()> job);
    void run();
    // Runs `fn` on the owner's thread when it gets there; dropped once this object goes.
    void answer(std::function<void()> fn);
    Retries retryNow();
    bool ask(const QString &name);
    void publish();

    std::unique_ptr<TeachFileLink> link_;
    std::unique_ptr<TeachUploads> uploads_;
    Overwrite overwrite_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool closing_ = false;
    // The question being waited for: answered, or given up when closing.
    struct Question;
    std::shared_ptr<Question> question_;
    QStringList pending_;
    QString notice_;
    std::thread thread_;
};
