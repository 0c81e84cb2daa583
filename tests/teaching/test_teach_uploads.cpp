// The teach file link and its never-lost uploads against the virtual
// controller, without widgets: sessions the controller closed are opened
// again for the same call, pending files survive a restart, and a restored
// version reaches the controller byte for byte.
#include "app/wiring.h"
#include "controller_env.h"
#include "gui_wait.h"
#include "pendant_workdir.h"
#include "teach/teach_file_link.h"
#include "teach/teach_page.h"
#include "teach/teach_session.h"
#include "teach/teach_uploads.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

const QByteArray kPick = "from tolvarteach import TeachData\n"
                         "td = TeachData(__file__)\n"
                         "home = td.joint(\"home\")\n"
                         "pick = td.position(\"pick\", 3)\n";

class TeachUploadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.installControllerSet();
        ControllerEnv::writeFile(env.path("/home/qx90usr/pick.py"), kPick);
        link = openTeachLink(env.settings);
        ASSERT_EQ(link->pre_processor("pick"), 3001);
        link->Json_Store("pick");
    }
    TeachUploads::Hooks hooks() {
        return {[] { return std::string("2026-12-15 10:00:00"); }, [] { return std::string("USER op"); }};
    }
    QByteArray controllerFile() { return ControllerEnv::readFile(env.path("/home/qx90usr/pick")); }
    // A change of the downloaded `original` (two blanks added) the controller
    // refused: pending, in the list the next start reads.
    void leavePending(const QByteArray &original) {
        TeachUploads uploads(*link, ".", hooks());
        uploads.downloaded("pick");
        env.sim->controlOk("ftp refuse store on");
        ControllerEnv::writeFile("pick", change(original, 2));
        EXPECT_FALSE(uploads.send("pick").isEmpty());
        EXPECT_TRUE(uploads.isPending("pick"));
        env.sim->controlOk("ftp refuse store off");
    }
    // The local file with `n` blanks added: a change as far as bytes go.
    static QByteArray change(const QByteArray &base, int n) { return base + QByteArray(n, ' '); }

    ControllerEnv env;
    PendantWorkDir wd;
    std::unique_ptr<TeachFileLink> link;
};

} // namespace

TEST_F(TeachUploadsTest, SessionsTheControllerClosedAreOpenedAgainForTheSameCall) {
    env.sim->controlOk("ssh drop");
    EXPECT_EQ(link->pre_processor("pick"), 3001);
    link->TeachMode_on();
    EXPECT_TRUE(QFile::exists(env.path("/tmp/tolvar_teach")));

    env.sim->controlOk("ftp drop");
    ControllerEnv::writeFile("pick", change(ControllerEnv::readFile("pick"), 1));
    EXPECT_NO_THROW(link->upload("pick"));
    EXPECT_EQ(controllerFile(), ControllerEnv::readFile("pick"));
    env.sim->controlOk("ftp drop");
    EXPECT_NO_THROW(link->Json_Store("pick"));

    // A service that stays away fails the call, once, and is found again later.
    env.sim->controlOk("ftp stop");
    EXPECT_THROW(link->upload("pick"), std::runtime_error);
    env.sim->controlOk("ftp start");
    EXPECT_NO_THROW(link->upload("pick"));
}

// The pendant restarted with a pending file sends it at start-up, with no
// question when the controller still holds what the pendant last had.
TEST_F(TeachUploadsTest, APendingFileSurvivesARestartAndIsSentThen) {
    const QByteArray original = controllerFile();
    leavePending(original);
    EXPECT_EQ(controllerFile(), original);

    TeachUploads restarted(*link, ".", hooks());
    EXPECT_EQ(restarted.pending(), QStringList{"pick"});
    bool asked = false;
    const auto results = restarted.retryPending([&](const QString &) { return asked = true; });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, TeachUploads::Outcome::Sent);
    EXPECT_FALSE(asked);
    EXPECT_EQ(controllerFile(), change(original, 2));
    EXPECT_TRUE(TeachUploads(*link, ".", hooks()).pending().isEmpty());
}

// The session closes (the pendant goes) while its retry waits for the
// operator's answer on whether to send over a controller copy that changed:
// the retry stops there, both copies stay as they were and the file stays
// pending for the next start.
TEST_F(TeachUploadsTest, ClosingWhileAQuestionWaitsChangesNothing) {
    const QByteArray original = controllerFile();
    leavePending(original);
    const QByteArray mine = ControllerEnv::readFile("pick");
    const QByteArray theirs = change(original, 5);
    ControllerEnv::writeFile(env.path("/home/qx90usr/pick"), theirs);

    int asked = 0;
    TeachSession session(std::move(link), ".", hooks());
    ASSERT_TRUE(session.isPending("pick"));
    session.setOverwriteQuestion([&](const QString &) {
        ++asked;
        session.close(); // the pendant goes while the question is up
        return true;     // an answer that comes too late
    });
    session.retry([](const TeachSession::Retries &) {});
    ASSERT_TRUE(simtest::waitFor([&] { return asked > 0; }, 60)) << "the question was never asked";
    simtest::waitFor([] { return false; }, 0.3);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ControllerEnv::readFile("pick"), mine);
    EXPECT_EQ(controllerFile(), theirs);
    EXPECT_TRUE(ControllerEnv::readFile(TeachUploads::kPendingFile).contains("\"pick\""));
    // Closed, the session answers at once without a link.
    QString error;
    session.send("pick", [&](const TeachSession::Sent &r) { error = r.error; });
    ASSERT_TRUE(simtest::waitFor([&] { return !error.isEmpty(); }, 5));
    EXPECT_EQ(controllerFile(), theirs);
}

// Three changes, then the first version restored: the controller's file is
// the original byte for byte, and the restore is a version of its own.
TEST_F(TeachUploadsTest, RestoringTheFirstVersionGivesTheOriginalBack) {
    const QByteArray original = controllerFile();
    TeachUploads uploads(*link, ".", hooks());
    uploads.downloaded("pick");
    for (int i = 1; i <= 3; ++i) {
        ControllerEnv::writeFile("pick", change(original, i));
        ASSERT_TRUE(uploads.send("pick").isEmpty());
    }
    EXPECT_EQ(controllerFile(), change(original, 3));
    auto kept = uploads.versions().list("pick");
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(QByteArray::fromStdString(TeachVersions::content(kept.back())), original);

    ASSERT_TRUE(uploads.restore("pick", kept.back()).isEmpty());
    EXPECT_EQ(controllerFile(), original);
    EXPECT_EQ(ControllerEnv::readFile("pick"), original);
    kept = uploads.versions().list("pick");
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(QByteArray::fromStdString(TeachVersions::content(kept.front())), original);
    EXPECT_EQ(kept.front().info.note, "restored version 1");
}

namespace {

// The pendant dying mid-transfer: the real link, whose upload never returns
// to its caller, so nothing written after the transfer started runs. With
// `deliver` the file reached the controller before the end, else it did not.
struct Killed {};
class DyingLink : public TeachFileLink {
public:
    explicit DyingLink(TeachFileLink &real) : real_(real) {}
    int pre_processor(const QString &name) override { return real_.pre_processor(name); }
    pyjson::Value Json_Store(const QString &name) override { return real_.Json_Store(name); }
    void Json_Update(const QString &name) override { real_.Json_Update(name); }
    void upload(const QString &name) override {
        listedAtUpload = ControllerEnv::readFile(TeachUploads::kPendingFile);
        if (deliver) real_.upload(name);
        throw Killed{};
    }
    void fetch(const QString &name, const QString &localPath) override { real_.fetch(name, localPath); }
    void TeachMode_on() override { real_.TeachMode_on(); }
    void TeachMode_off() override { real_.TeachMode_off(); }
    QStringList listHome() override { return real_.listHome(); }
    QByteArray listedAtUpload;
    bool deliver = false;

private:
    TeachFileLink &real_;
};

} // namespace

// Killed once the upload has started, the pendant comes back with the change
// pending, and the change is then confirmed against the controller.
TEST_F(TeachUploadsTest, AChangeIsPendingBeforeItsUploadStarts) {
    const QByteArray original = controllerFile();
    for (bool arrived : {false, true}) {
        SCOPED_TRACE(arrived ? "upload arrived" : "upload lost");
        {
            TeachUploads uploads(*link, ".", hooks());
            uploads.downloaded("pick");
            ControllerEnv::writeFile("pick", change(original, arrived ? 4 : 3));
            DyingLink dying(*link);
            dying.deliver = arrived;
            TeachUploads doomed(dying, ".", hooks());
            EXPECT_THROW(doomed.send("pick"), Killed);
            EXPECT_TRUE(dying.listedAtUpload.contains("\"pick\"")) << dying.listedAtUpload.toStdString();
        }
        TeachUploads restarted(*link, ".", hooks());
        EXPECT_EQ(restarted.pending(), QStringList{"pick"});
        const auto results = restarted.retryPending([](const QString &) { return false; });
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, TeachUploads::Outcome::Sent);
        EXPECT_EQ(controllerFile(), change(original, arrived ? 4 : 3));
        EXPECT_TRUE(TeachUploads(*link, ".", hooks()).pending().isEmpty());
        ControllerEnv::writeFile(env.path("/home/qx90usr/pick"), original);
        ControllerEnv::writeFile("pick", original);
    }
}

// A pending list that cannot be read, or that misses a file, is rebuilt from
// the files that differ from what the controller confirmed; the operator is
// told once, and the change is sent.
TEST_F(TeachUploadsTest, ADamagedPendingListIsRebuiltFromTheFiles) {
    const QByteArray original = controllerFile();
    const struct {
        const char *what;
        QByteArray list;
    } damages[] = {
        {"truncated", "[\"pi"},
        {"4 KB of garbage", QByteArray(4096, '\xa7')},
        {"10 MB of garbage", QByteArray(10 << 20, 'x')},
        {"a list without the file", "[]\n"},
    };
    for (const auto &d : damages) {
        SCOPED_TRACE(d.what);
        {
            TeachUploads uploads(*link, ".", hooks());
            uploads.downloaded("pick");
            env.sim->controlOk("ftp refuse store on");
            ControllerEnv::writeFile("pick", change(original, 5));
            EXPECT_FALSE(uploads.send("pick").isEmpty());
            env.sim->controlOk("ftp refuse store off");
        }
        ControllerEnv::writeFile(TeachUploads::kPendingFile, d.list);

        TeachUploads restarted(*link, ".", hooks());
        EXPECT_EQ(restarted.pending(), QStringList{"pick"});
        EXPECT_TRUE(restarted.takeNotice().startsWith(
            "1 teach file was not confirmed by the controller and will be sent again"));
        EXPECT_EQ(restarted.takeNotice(), "") << "told once";
        EXPECT_EQ(ControllerEnv::readFile(TeachUploads::kPendingFile).trimmed(), "[\"pick\"]");

        const auto results = restarted.retryPending([](const QString &) { return false; });
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, TeachUploads::Outcome::Sent);
        EXPECT_EQ(controllerFile(), change(original, 5));
        ControllerEnv::writeFile(env.path("/home/qx90usr/pick"), original);
        ControllerEnv::writeFile("pick", original);
    }
}

namespace {

long peakResidentKb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

// A teach file over the limit is refused at Load unread: the download stops
// at the limit, the pendant's copy stays, the memory does not grow by it.
TEST_F(TeachUploadsTest, ATeachFileOverTheLimitIsRefusedUnread) {
    ASSERT_EQ(link->fileLimit(), std::uint64_t(env.settings.teachFileLimit));
    ControllerEnv::writeFile("teach_data", "the pendant's copy");
    ControllerEnv::writeFile(env.path("/home/qx90usr/teach_data"),
                             "{\"teach_data\": [" + QByteArray(64 << 20, ' ') + "]}");
    const long before = peakResidentKb();
    const teachpage::Loaded r = teachpage::load(*link, "teach_data", teachpage::List::Fixed);
    EXPECT_EQ(r.td, nullptr);
    EXPECT_TRUE(r.error.contains("is larger than 2097152 bytes")) << r.error.toStdString();
    EXPECT_EQ(ControllerEnv::readFile("teach_data"), "the pendant's copy");
    EXPECT_THROW(link->fetch("teach_data", "fetched"), std::runtime_error);
    EXPECT_FALSE(QFile::exists("fetched"));
    EXPECT_LT(peakResidentKb() - before, 32 * 1024) << "kB more at the peak";

    // The pendant's own copy, grown past the limit, is not read either.
    ControllerEnv::writeFile("teach_data", QByteArray(3 << 20, ' '));
    EXPECT_TRUE(teachpage::loadLocal("teach_data", link->fileLimit()).error.contains("is larger than"));
}

// A program name as long as the controller's folder takes loads, saves and
// reaches the controller; one the pendant's folder cannot take is refused.
TEST_F(TeachUploadsTest, LongProgramNamesSaveOrAreRefusedAtLoad) {
    const QString name(240, 'p');
    ControllerEnv::writeFile(env.path("/home/qx90usr/" + name + ".py"), kPick);
    const teachpage::Loaded r = teachpage::load(*link, name, teachpage::List::Programs);
    ASSERT_NE(r.td, nullptr) << r.error.toStdString();
    TeachUploads uploads(*link, ".", hooks());
    uploads.downloaded(name);
    r.td->setCurPositionList(LivePosition{{1, 2, 3, 4, 5, 6}, 0, 0, {7, 8, 9, 10, 11, 12}});
    ASSERT_NO_THROW(teachpage::replaceRecord(*r.td, 0, 0));
    EXPECT_EQ(uploads.send(name), "");
    EXPECT_EQ(ControllerEnv::readFile(env.path("/home/qx90usr/" + name)), ControllerEnv::readFile(name));
    EXPECT_EQ(uploads.versions().list(name.toStdString()).size(), 2u);

    const teachpage::Loaded refused = teachpage::load(*link, QString(256, 'q'), teachpage::List::Programs);
    EXPECT_EQ(refused.td, nullptr);
    EXPECT_TRUE(refused.error.contains("longest the pendant can save")) << refused.error.toStdString();
}

// With the secure-copy setting teach files travel over the verified secure
// shell: loads, saves, versions, a failed upload kept pending and sent after
// a restart, all while the controller's FTP service is down.
TEST_F(TeachUploadsTest, SecureCopyCarriesTeachFilesWithoutFtp) {
    env.sim->controlOk("ftp stop");
    Settings settings = env.settings;
    EXPECT_THROW(openTeachLink(settings), std::exception) << "the default needs FTP";
    settings.teachTransfer = "scp";
    std::unique_ptr<TeachFileLink> scp = openTeachLink(settings);
    ControllerEnv::writeFile(env.path("/home/qx90usr/place.py"), kPick);
    const teachpage::Loaded r = teachpage::load(*scp, "place", teachpage::List::Programs);
    ASSERT_NE(r.td, nullptr) << r.error.toStdString();
    EXPECT_EQ(r.code, 3001);
    const QString remote = env.path("/home/qx90usr/place");
    const QByteArray original = ControllerEnv::readFile(remote);
    EXPECT_EQ(ControllerEnv::readFile("place"), original);
    {
        TeachUploads uploads(*scp, ".", hooks());
        uploads.downloaded("place");
        r.td->setCurPositionList(LivePosition{{1, 2, 3, 4, 5, 6}, 0, 0, {7, 8, 9, 10, 11, 12}});
        ASSERT_NO_THROW(teachpage::replaceRecord(*r.td, 0, 0));
        EXPECT_EQ(uploads.send("place"), "");
        EXPECT_EQ(ControllerEnv::readFile(remote), ControllerEnv::readFile("place"));
        EXPECT_EQ(uploads.versions().list("place").size(), 2u);

        // The controller cannot take the file (a folder, and one of the
        // same name in it, where scp would write it): it stays pending.
        const QByteArray sent = ControllerEnv::readFile(remote);
        ASSERT_TRUE(QFile::remove(remote));
        ASSERT_TRUE(QDir().mkpath(remote + "/place"));
        ControllerEnv::writeFile("place", change(sent, 1));
        EXPECT_NE(uploads.send("place"), "");
        EXPECT_TRUE(uploads.isPending("place"));
        ASSERT_TRUE(QDir(remote).removeRecursively());
        ControllerEnv::writeFile(remote, sent);
    }
    TeachUploads restarted(*scp, ".", hooks());
    EXPECT_EQ(restarted.pending(), QStringList{"place"});
    const auto results = restarted.retryPending([](const QString &) { return false; });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, TeachUploads::Outcome::Sent) << results[0].error.toStdString();
    EXPECT_EQ(ControllerEnv::readFile(remote), ControllerEnv::readFile("place"));

    // The size limit holds on this path too.
    ControllerEnv::writeFile(remote, QByteArray(3 << 20, ' '));
    ControllerEnv::writeFile(env.path("/home/qx90usr/teach_data"), QByteArray(3 << 20, ' '));
    EXPECT_TRUE(teachpage::load(*scp, "teach_data", teachpage::List::Fixed).error.contains("is larger than"));
    EXPECT_THROW(scp->fetch("place", "fetched"), std::runtime_error);
    EXPECT_FALSE(QFile::exists("fetched"));
}
