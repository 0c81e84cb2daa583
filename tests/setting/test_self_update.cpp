// The setting page's software update with the real update helper: it checks
// signatures with gpgv and installs with dpkg into a scratch root of its own.
#include "composed_window.h"
#include "model/history.h"
#include "setting_wd.h"
#include "tests/support/gui_wait.h"
#include "ui/mainwindow.h"
#include "ui/style.h"
#include "ui/touch_file_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kFixture = QStringLiteral(PENDANT_SOURCE_DIR "/tests/setting/update_fixture.sh");

// The default `arch` of `package()` calls this, so each package built without an explicit
// architecture runs dpkg once. The output ends in a newline, which must go before the text can
// serve as a script argument or be compared with "armhf".
QString hostArch() {
    QProcess p;
    p.start("dpkg", {"--print-architecture"});
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Runs `program` with `args`; returns its exit status, the output on failure.
int run(const QString &program, const QStringList &args) {
    QProcess p;
    // Standard error joins standard output, so the failure message below also shows what the
    // program complained about.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(-1);
    // An exit code means nothing after a crash, so a crashed program counts as -1 and fails the
    // check like a non-zero exit.
    const int status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // A failure is recorded here without ending the test, which lets callers ignore the returned
    // status.
    EXPECT_EQ(status, 0) << program.toStdString() << " " << args.join(' ').toStdString() << "\n"
                         << p.readAll().toStdString();
    return status;
}

// Each test gets a fresh scratch root from the fixture script and a real window whose update
// command points into it. Tests build a package with `package()`, feed it to the page through
// `choose()` and `startUpdate()`, or `update()` for both, then compare the recorded boxes, the
// history file and the installed version. The window must be made after the scratch working
// directory is current, because the page and the helper share that directory.
class SelfUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.filePath("root");
        run("bash", {kFixture, "root", root});
        // The helper's working directory of the pendant is the page's.
        const QString helperWd = root + "/var/lib/qx90-pendant/wd";
        // A link cannot be created over an existing name, so the directory made by the fixture
        // script goes first. `rmdir` removes it only while it is empty.
        QDir().rmdir(helperWd);
        // `wd` is built before `SetUp` runs, so the current path is already the scratch directory.
        // Through this link, what the page writes there is visible to the helper and the other way
        // round.
        QFile::link(QDir::currentPath(), helperWd);
        w = ComposedWindow::make();
        w->selfUpdate.installCommand = QStringList{root + "/install-update"};
        // A YES to the reboot question would run this command, so the harmless `true` stands in
        // for a real restart.
        w->rebootCommand = QStringList{"true"};
        logInAs(w, login::EXPERT);
        w->Action_setting();
    }
    // Members are destroyed after `TearDown`, so the window goes while its working directory is
    // still current and stray boxes still close by themselves.
    void TearDown() override { w.reset(); }
    // A signed (or unsigned: "none") package in `path`.
    QString package(const QString &path, const QString &version, const QString &signer = "trusted",
                    const QString &name = "qx90-pendant", const QString &arch = hostArch()) {
        // The script takes the signer last, after name, version and architecture, unlike this
        // method's own parameter order.
        run("bash", {kFixture, "package", root, path, name, version, arch, signer});
        return path;
    }
    void choose(const QString &path) {
        // The lambda replaces the file dialog and holds its own copy of the path, since it stays
        // installed after this method returns. An empty path plays a cancelled dialog.
        w->chooseUpdateFile = [path] { return path; };
        w->findChild<QAbstractButton *>("updateDirBtn")->click();
    }
    // Starts the update, answering the questions in turn.
    void startUpdate(const QStringList &answers) {
        // The answers must be queued before the click, because the boxes open while the click is
        // being handled. Leftovers are cleared afterwards so that they cannot answer a box of the
        // next update; a box without an answer closes at once.
        for (const QString &a : answers)
            MsgBox::prepareAnswer(a);
        w->findChild<QAbstractButton *>("updateOKBtn")->click();
        MsgBox::clearPreparedAnswers();
    }
    // The default answers are YES to starting the update and NO to the reboot offered after a
    // success.
    void update(const QString &path, const QStringList &answers = {"YES", "NO"}) {
        choose(path);
        startUpdate(answers);
    }
    // Gives the boxes since the last `clearRecords()`, questions included, each as "title|text",
    // for example "Question|Do you want to reboot".
    QStringList boxes() const {
        QStringList out;
        for (const auto &r : MsgBox::records())
            out << r.title + "|" + r.text;
        return out;
    }
    QByteArray history() const { return ScratchWorkdir::read(wd.path("history.txt")); }
    // The version of the test package installed in the scratch root.
    QByteArray installed() const { return ScratchWorkdir::read(root + "/opt/qx90-test/version").trimmed(); }

    // Order matters here: `wd` comes first so that its directory is current before anything else
    // exists, and is destroyed last, when it restores the previous one.
    ScratchWorkdir wd;
    PreparedBoxes answers;
    QTemporaryDir tmp;
    QString root;
    ComposedWindow w;
};

TEST_F(SelfUpdateTest, ASignedPackageInstallsFromAPathWithShellCharacters) {
    // If any step handed this path to a shell unquoted, `$(touch hacked)` would run and leave a
    // file named `hacked` in the working directory, which is looked for after the update.
    const QString folder = tmp.filePath("usb stick 'A'; $(touch hacked)");
    QDir().mkpath(folder);
    const QString deb = package(folder + "/qx90 pendant's \"new\".deb", "2.0");
    choose(deb);
    EXPECT_EQ(w->findChild<QLabel *>("updatePathLabel")->text(), deb);

    startUpdate({"YES", "NO"});
    EXPECT_EQ(installed(), "2.0");
    EXPECT_FALSE(QFile::exists(wd.path("hacked")));
    EXPECT_EQ(boxes(),
              (QStringList{"Question|Do you want to start update?", "Question|Do you want to reboot"}));
    EXPECT_TRUE(history().contains(History::updateText(deb, true).toUtf8())) << history().toStdString();
    EXPECT_EQ(w->statusLabel()->text(), " ");
}

// The pendant package of this build, signed with the build's key, when the
// package test hands both over.
TEST_F(SelfUpdateTest, TheBuiltPendantPackageInstallsThroughThePage) {
    const QString deb = qEnvironmentVariable("QX90_PENDANT_DEB");
    const QString keyring = qEnvironmentVariable("QX90_PENDANT_KEYRING");
    if (deb.isEmpty() || keyring.isEmpty())
        GTEST_SKIP() << "run from test_package.sh, which builds the package";
    const QString trusted = root + "/usr/share/qx90-pendant/update-keys/qx90-pendant.gpg";
    // This package is signed with the build's key, not the fixture's, so the trusted keyring is
    // swapped. `QFile::copy` does not overwrite, hence the removal first.
    QFile::remove(trusted);
    ASSERT_TRUE(QFile::copy(keyring, trusted));
    update(deb);
    EXPECT_TRUE(QFileInfo(root + "/usr/lib/qx90-pendant/bin/pendant").isExecutable());
    EXPECT_TRUE(history().contains(History::updateText(deb, true).toUtf8())) << history().toStdString();
}

TEST_F(SelfUpdateTest, RefusedAndFailedUpdatesSayWhyAndInstallNothing) {
    // Version 2.0 is the baseline: the older-version case needs something newer installed, and
    // every case checks that 2.0 is still there afterwards.
    update(package(tmp.filePath("installed.deb"), "2.0"));
    ASSERT_EQ(installed(), "2.0");
    // Picks an architecture that differs from the host's: arm64 on an armhf machine, armhf on any
    // other.
    const QString other = hostArch() == "armhf" ? "arm64" : "armhf";
    const QString tampered = package(tmp.filePath("tampered.deb"), "3.0");
    {
        QFile f(tampered);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(f.size() / 2);
        char byte = 0;
        f.getChar(&byte);
        // Reading the byte moved the position on by one, so it is set back to overwrite the same
        // byte. XOR with 1 flips its lowest bit (0x41 becomes 0x40), so the content surely changes
        // while the size stays.
        f.seek(f.size() / 2);
        f.putChar(char(byte ^ 1));
    }
    const QString junk = tmp.filePath("junk.deb");
    ScratchWorkdir::write(junk, "not an archive");
    // The junk carries a good signature, so its refusal has to come from the check of the package
    // itself and not from the signature.
    run("bash", {PENDANT_SOURCE_DIR "/scripts/sign-package", "sign", root + "/keys/trusted", junk});
    // All refusals show this same box; only the reason in the history line tells them apart.
    const QString refused = "File error!|Please check your update file version!";
    struct Case {
        const char *what;
        QString deb;
        QString box; // "title|text" start, of the last box
        QString why; // in the history line
        QStringList installer = {};
    } cases[] = {
        {"unsigned", package(tmp.filePath("unsigned.deb"), "3.0", "none"), refused, "not signed"},
        {"signed by another key", package(tmp.filePath("other.deb"), "3.0", "other"), refused,
         "not signed by a trusted key"},
        {"one byte changed after signing", tampered, refused, "not signed by a trusted key"},
        {"another package", package(tmp.filePath("name.deb"), "3.0", "trusted", "other-tool"), refused,
         "not a pendant package: other-tool"},
        {"another architecture", package(tmp.filePath("arch.deb"), "3.0", "trusted", "qx90-pendant", other),
         refused, "built for " + other},
        {"an older version", package(tmp.filePath("older.deb"), "1.9"), refused,
         "version 1.9 is older than the installed 2.0"},
        {"not a package at all", junk, refused, "not a Debian package"},
        {"no file chosen (a cancelled dialog)", "", refused, "not an absolute path"},
        {"the package manager fails", package(tmp.filePath("good.deb"), "3.0"), "Error!|",
         "the package manager failed"},
        {"the helper cannot start",
         package(tmp.filePath("good.deb"), "3.0"),
         "Error!|Update failed: ",
         "",
         {tmp.filePath("no-helper")}},
    };
    const QString status = root + "/var/lib/dpkg/status";
    const QByteArray database = ScratchWorkdir::read(status);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MsgBox::clearRecords();
        // Only the package manager case has exactly this text. The helper that cannot start has a
        // longer one, so its database stays intact.
        const bool broken = c.box == "Error!|";
        // The package is good and signed, so the damaged database is what makes the installation
        // fail. The saved copy is put back right after the update, before the checks and the next
        // case.
        if (broken) ScratchWorkdir::write(status, "not a package database\n");
        if (!c.installer.isEmpty()) w->selfUpdate.installCommand = c.installer;
        update(c.deb, {"YES"});
        w->selfUpdate.installCommand = QStringList{root + "/install-update"};
        if (broken) ScratchWorkdir::write(status, database);

        const QStringList shown = boxes();
        // A fatal check, because `last()` on an empty list is not allowed. The command and the
        // database are already restored by now.
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.last().startsWith(c.box)) << shown.last().toStdString();
        if (broken) {
            EXPECT_GT(shown.last().size(), c.box.size()) << "the package manager's message missing";
        }
        EXPECT_EQ(w->statusLabel()->text(), "Update Failed!");
        const QByteArray line = History::updateText(c.deb, false, c.why).toUtf8();
        EXPECT_TRUE(history().contains(line)) << line.toStdString() << "\n" << history().toStdString();
        EXPECT_EQ(installed(), "2.0");
        EXPECT_FALSE(w.root().style().Loading->isVisible());
    }
}

// An update that never reaches running is undone before the fourth start, and
// the pendant then says so.
TEST_F(SelfUpdateTest, AnUpdateThatDoesNotStartIsRolledBackAndReported) {
    // The first install gives the rollback a version to return to.
    update(package(tmp.filePath("v1.deb"), "1.0"));
    update(package(tmp.filePath("v2.deb"), "2.0"));
    ASSERT_EQ(installed(), "2.0");
    // Each `--boot` run plays one start of the machine. Without a `markRunning` call in between,
    // starts one to three leave 2.0 in place and the fourth brings back 1.0.
    for (int start = 1; start <= 3; ++start) {
        run(root + "/install-update", {"--boot"});
        EXPECT_EQ(installed(), "2.0") << "start " << start;
    }
    run(root + "/install-update", {"--boot"});
    EXPECT_EQ(installed(), "1.0");

    MsgBox::clearRecords();
    w->reportRestoredUpdate();
    const QString note = "The update to 2.0 did not start; 1.0 was restored.";
    EXPECT_EQ(boxes(), QStringList{"Update Failed!|" + note});
    EXPECT_TRUE(history().contains(note.toUtf8()));
    MsgBox::clearRecords();
    w->reportRestoredUpdate(); // shown once
    EXPECT_TRUE(boxes().isEmpty());

    // A version that reaches running stays.
    update(package(tmp.filePath("v3.deb"), "3.0"));
    // The mark goes into the working directory that the helper sees through its link. Five starts
    // follow, one more than it took to undo 2.0.
    SelfUpdate::markRunning(QDir::currentPath(), "3.0");
    for (int start = 1; start <= 5; ++start)
        run(root + "/install-update", {"--boot"});
    EXPECT_EQ(installed(), "3.0");
}

TEST_F(SelfUpdateTest, NoAnswerOrNoFileChangesNothing) {
    const QString deb = package(tmp.filePath("good.deb"), "2.0");
    // With no choice made at all the page asks for a file, whereas a cancelled dialog's empty path
    // ends in the refusal box of the test above.
    startUpdate({"YES"}); // nothing chosen yet
    EXPECT_EQ(boxes().last(), "File error!|Please set your update file!");

    choose(deb);
    MsgBox::clearRecords();
    startUpdate({"NO"});
    EXPECT_EQ(w->statusLabel()->text(), "Update Cancelled!");
    EXPECT_EQ(boxes(), QStringList{"Question|Do you want to start update?"});
    // "<missing>" is what `read()` gives for a file that cannot be opened: no version was ever
    // installed in this root.
    EXPECT_EQ(installed(), "<missing>");
    EXPECT_FALSE(history().contains("update ["));
    EXPECT_FALSE(w.root().style().Loading->isVisible());
}

TEST(SelfUpdatePath, QuotedPathIsOneShellWordThatReadsBackExactly) {
    for (const QString &path :
         {QStringLiteral("/media/pi/usb/pendant.deb"), QStringLiteral("/media/pi/my usb/a b.deb"),
          QStringLiteral("/m/it's \"new\".deb"), QStringLiteral("/m/a;rm -rf x;$(touch y)`z`.deb"),
          QStringLiteral("")}) {
        SCOPED_TRACE(path.toStdString());
        QProcess sh;
        // `printf` repeats its format for each argument, so a badly quoted path shows: "/m/a b"
        // split in two would print "/m/a|b|" instead of "/m/a b|".
        sh.start("sh", {"-c", "printf '%s|' " + SelfUpdate::convert_space_in_path(path)});
        sh.waitForFinished(-1);
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), path + "|");
    }
    // A name that starts with a dash could be taken for an option; made absolute, it starts with a
    // slash.
    EXPECT_EQ(SelfUpdate::installerPath("-rf.deb"), QDir::current().absoluteFilePath("-rf.deb"));
}

// The package chooser by touch alone: finger-sized rows and buttons, columns
// that fit without cutting the sizes, and a tap on a file then on Open.
TEST(UpdateFileDialog, ChoosingAPackageNeedsTouchesOnly) {
    QTemporaryDir media;
    const QString name = "qx90-pendant_1.0.3.8_armhf-with-a-long-name-from-the-service-team.deb";
    QFile big(media.filePath(name));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Sets the length without writing any content, which gives the size column a realistically
    // wide text.
    big.resize(123456789);
    big.close();
    ScratchWorkdir::write(media.filePath("notes.txt"), "not a package\n");
    QDir(media.path()).mkdir("older");

    QFileDialog dialog(nullptr, "Select Update File", media.path(), "debian files (*.deb)");
    ui::fitForTouch(dialog);
    dialog.show();
    auto *tree = dialog.findChild<QTreeView *>("treeView");
    ASSERT_NE(tree, nullptr);
    // Looks the row up afresh at each use, since the file model fills in the background and rows
    // can move. An invalid index means that the name is not listed.
    auto rowOf = [&](const QString &text) {
        const QAbstractItemModel *m = tree->model();
        for (int r = 0; r < m->rowCount(tree->rootIndex()); ++r)
            if (m->index(r, 0, tree->rootIndex()).data().toString() == text)
                return m->index(r, 0, tree->rootIndex());
        return QModelIndex();
    };
    ASSERT_TRUE(simtest::waitFor([&] { return rowOf(name).isValid() && rowOf("older").isValid(); }, 30));
    QApplication::processEvents();
    // This absence means something only because the wait above has seen the folder's other entries
    // arrive.
    EXPECT_FALSE(rowOf("notes.txt").isValid());

    for (const QModelIndex &i : {rowOf(name), rowOf("older")})
        EXPECT_GE(tree->visualRect(i).height(), ui::kTouchHeight);
    for (QAbstractButton *b : dialog.findChildren<QAbstractButton *>()) {
        if (!b->isVisible()) continue;
        EXPECT_GE(b->height(), ui::kTouchHeight)
            << b->objectName().toStdString() << " " << b->text().toStdString();
    }
    // Every column whole, side by side within the view: no sideways scrolling.
    QHeaderView *header = tree->header();
    int total = 0;
    const QModelIndex package = rowOf(name);
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c)) continue;
        total += header->sectionSize(c);
        // The name column counts towards the total width but may cut its long text; the other
        // columns must show theirs whole.
        if (c == 0) continue;
        const QString text = package.sibling(package.row(), c).data().toString();
        EXPECT_GT(header->sectionSize(c), tree->fontMetrics().horizontalAdvance(text)) << text.toStdString();
    }
    EXPECT_LE(total, tree->viewport()->width());
    EXPECT_LE(dialog.width(), 1280);
    EXPECT_LE(dialog.height(), 800);

    auto *field = dialog.findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isReadOnly());
    // The row has to be inside the viewport, or the click at the centre of its rectangle would
    // miss it.
    tree->scrollTo(rowOf(name));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualRect(rowOf(name)).center());
    EXPECT_EQ(field->text(), name);
    auto *buttons = dialog.findChild<QDialogButtonBox *>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    QPushButton *open = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles(), QStringList{media.filePath(name)});
}

} // namespace
