/*
 * Keeps the work on the link on one worker thread. A job goes through post() into jobs_, run()
 * executes it with mutex_ released, and answer() queues its result to the owner's thread. The jobs
 * use link_ and uploads_ without a lock, so these two may change only before the thread starts or
 * after it is joined. mutex_ guards what both threads touch: jobs_, closing_, the open question,
 * pending_ and notice_. In ask() the worker waits for the owner, until the question is answered or
 * close() gives it up.
 */
#include "teach/teach_session.h"

#include "platform/log.h"
#include "platform/thread_name.h"
#include "teach/teach_file_link.h"
#include "teach/temp_teach_data.h"

#include <QFile>
#include <QMetaObject>

#include <utility>

namespace {

// Thrown out of the overwrite question when the session closes: the retry
// stops before it changed anything, and the file stays pending.
struct Closing {};

const QString kNoLink = QStringLiteral("no link to the controller");

// Gives null when the working copy cannot be built, so a job can still report its other results.
std::shared_ptr<tempTeachData> reload(const QString &name) {
    try {
        return std::make_shared<tempTeachData>(QFile::encodeName(name).toStdString());
    } catch (const std::exception &e) {
        qCWarning(lcTeach).noquote() << "reload of" << name << "failed:" << e.what();
        return nullptr;
    }
}

} // namespace

struct TeachSession::Question {
    bool answered = false;
    bool yes = false;
};

TeachSession::TeachSession(std::unique_ptr<TeachFileLink> link, const QString &workDir,
                           TeachUploads::Hooks hooks)
    : link_(std::move(link)) {
    if (link_) {
        uploads_ = std::make_unique<TeachUploads>(*link_, workDir, std::move(hooks));
        // No lock is needed for these two fields yet, because the worker does not exist until the
        // end of the constructor.
        notice_ = uploads_->takeNotice();
        pending_ = uploads_->pending();
    }
    thread_ = std::thread([this] {
        platform::nameThisThread("teach-session");
        run();
    });
}

TeachSession::~TeachSession() { close(); }

void TeachSession::close() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        // ask() waits for `answered` alone, so without this the worker would sleep on and join()
        // below would hang.
        if (question_) question_->answered = true;
    }
    wake_.notify_all();
    thread_.join();
    // The link's sessions end here, on the owner's thread, after the last job.
    uploads_.reset();
    // uploads_ was built on *link_, so the link may go only after it.
    link_.reset();
}

void TeachSession::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!closing_) {
            jobs_.push_back(std::move(job));
            wake_.notify_all();
            return;
        }
    }
    // Closed: no link is left, so the job transfers nothing and answers at once.
    job();
}

void TeachSession::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) return; // closing, nothing left
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // ask() and retryNow() lock mutex_ themselves, so holding it across the job would
        // deadlock. Releasing it also lets the owner post jobs and read pending_ during a
        // transfer.
        lock.unlock();
        try {
            job();
        } catch (const std::exception &e) {
            qCWarning(lcTeach).noquote() << "teach session job failed:" << e.what();
        }
        publish();
        lock.lock();
    }
}

void TeachSession::answer(std::function<void()> fn) {
    // Queued to this object: an answer still on its way when the session
    // goes is dropped with it.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void TeachSession::publish() {
    if (!uploads_) return;
    const QStringList pending = uploads_->pending();
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = pending;
}

bool TeachSession::ask(const QString &name) {
    // Shared with the queued lambda, which may still run after ask() has left because the session
    // is closing.
    auto q = std::make_shared<Question>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) throw Closing{};
        question_ = q;
    }
    answer([this, q, name] {
        {
            // A question the closing session gave up is not put to the operator any more.
            std::lock_guard<std::mutex> lock(mutex_);
            if (closing_) return;
        }
        // Called without the lock, so the owner can still use isPending() while the operator
        // decides. With no callback set the answer is no.
        const bool yes = overwrite_ && overwrite_(name);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            q->yes = yes;
            q->answered = true;
        }
        wake_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [&] { return q->answered; });
    question_.reset();
    // Closing wins even over a yes that came in just before it.
    if (closing_) throw Closing{};
    return q->yes;
}

// Must run on the worker while the session is open: ask() blocks its thread and needs the owner's
// event loop free to answer. After close() uploads_ is null and the result is empty.
TeachSession::Retries TeachSession::retryNow() {
    Retries out;
    if (!uploads_ || uploads_->pending().isEmpty()) return out;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) return out;
    }
    std::vector<TeachUploads::Retried> results;
    try {
        results = uploads_->retryPending([this](const QString &name) { return ask(name); });
    } catch (const Closing &) {
        // Closing is not a std::exception, so the handler in run() would not stop it; it has to
        // end here.
        return out;
    }
    for (const TeachUploads::Retried &r : results) {
        Retry one{r.name, r.outcome, r.error, nullptr};
        if (r.outcome == TeachUploads::Outcome::ControllerKept && QFile::exists(r.name))
            one.kept = reload(r.name);
        out.push_back(std::move(one));
    }
    return out;
}

void TeachSession::list(std::function<void(const QStringList &, const QString &)> done) {
    post([this, done] {
        QStringList lines;
        QString error;
        if (!link_) {
            error = kNoLink;
        } else {
            try {
                lines = link_->listHome();
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
        }
        answer([done, lines, error] { done(lines, error); });
    });
}

void TeachSession::load(const QString &name, teachpage::List list, std::function<void(const Loaded &)> done) {
    post([this, name, list, done] {
        Loaded out;
        out.name = name;
        // link_ and uploads_ are set and cleared together, so this one test covers both.
        if (!link_) {
            out.result.error = kNoLink;
        } else {
            // A download would overwrite a change the controller has not received yet.
            if (uploads_->isPending(name)) out.retried = retryNow();
            // Still not sent: the pendant's copy is what is shown.
            if (uploads_->isPending(name)) {
                out.result = teachpage::loadLocal(name, link_->fileLimit());
            } else {
                out.result = teachpage::load(*link_, name, list);
                // Recorded only when a working copy came out of the load; after a failed one
                // uploads_ is told nothing.
                if (out.result.td) uploads_->downloaded(name);
            }
        }
        answer([done, out] { done(out); });
    });
}

void TeachSession::send(const QString &name, std::function<void(const Sent &)> done) {
    post([this, name, done] {
        Sent out;
        out.name = name;
        if (!link_) {
            out.error = kNoLink;
        } else {
            // Older pending changes go first, so the controller never gets them after this one.
            out.retried = retryNow();
            out.error = uploads_->send(name);
        }
        answer([done, out] { done(out); });
    });
}

void TeachSession::retry(std::function<void(const Retries &)> done) {
    post([this, done] {
        const Retries out = retryNow();
        answer([done, out] { done(out); });
    });
}

void TeachSession::restore(const QString &name, const TeachVersions::Version &v,
                           std::function<void(const Restored &)> done) {
    post([this, name, v, done] {
        Restored out;
        out.name = name;
        if (!link_) {
            out.error = kNoLink;
        } else {
            // Pending changes of other files go first, as before any upload.
            out.retried = retryNow();
            out.error = uploads_->restore(name, v);
            // An error alone does not mean the version is not in place: when the name is pending,
            // only the upload is outstanding, and the working copy is reloaded all the same.
            out.restored = out.error.isEmpty() || uploads_->isPending(name);
            if (out.restored) out.td = reload(name);
        }
        answer([done, out] { done(out); });
    });
}

void TeachSession::versions(const QString &name,
                            std::function<void(const std::vector<TeachVersions::Version> &)> done) {
    post([this, name, done] {
        std::vector<TeachVersions::Version> out;
        // Without a link, or when the list cannot be read, `done` still runs and gets an empty
        // list.
        if (uploads_) {
            try {
                out = uploads_->versions().list(name.toStdString());
            } catch (const std::exception &e) {
                qCWarning(lcTeach).noquote() << "versions of" << name << "unreadable:" << e.what();
            }
        }
        answer([done, out] { done(out); });
    });
}

void TeachSession::teachMode(bool on) {
    post([this, on] {
        if (!link_) return;
        try {
            on ? link_->TeachMode_on() : link_->TeachMode_off();
        } catch (const std::exception &e) {
            qCWarning(lcTeach).noquote() << "teach mode" << (on ? "on" : "off") << "failed:" << e.what();
        }
    });
}

// Reads the list published at the start or after the last finished job, so it can lag behind the
// job in progress.
bool TeachSession::isPending(const QString &name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.contains(name);
}

bool TeachSession::anyPending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !pending_.isEmpty();
}

QString TeachSession::takeNotice() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(notice_, QString());
}
