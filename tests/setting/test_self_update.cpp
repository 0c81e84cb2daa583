// The setting page's software update with the real package tools: dpkg
// installs into a scratch root with a package database of its own.
#include "app/history.h"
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

// Builds a package `name` that installs /opt/qx90-test/<name>; `preinst` is
// an optional maintainer script.
QString buildPackage(const QString &workDir, const QString &name, const QString &debPath,
                     const QByteArray &preinst = {}) {
    const QString tree = workDir + "/tree-" + name + QString::number(qHash(debPath));
    QDir().mkpath(tree + "/DEBIAN");
    QDir().mkpath(tree + "/opt/qx90-test");
    ScratchWorkdir::write(tree + "/opt/qx90-test/" + name, "installed\n");
    ScratchWorkdir::write(tree + "/DEBIAN/control", "Package: " + name.toUtf8() +
                                                        "\nVersion: 9.9\nArchitecture: all\n"
                                                        "Maintainer: Test <test@example.org>\n"
                                                        "Description: test package\n");
    if (!preinst.isEmpty()) {
        ScratchWorkdir::write(tree + "/DEBIAN/preinst", preinst);
        QFile::setPermissions(tree + "/DEBIAN/preinst", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                            QFileDevice::ExeOther);
    }
    QProcess p;
    p.start("dpkg-deb", {"--root-owner-group", "--build", tree, debPath});
    p.waitForFinished(-1);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return debPath;
}

class SelfUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.filePath("root");
        admin = root + "/var/lib/dpkg";
        QDir().mkpath(admin + "/updates");
        QDir().mkpath(admin + "/info");
        ScratchWorkdir::write(admin + "/status", "");
        w = std::make_unique<MainWindow>();
        w->selfUpdate.installCommand = dpkgInto(admin);
        w->rebootCommand = QStringList{"true"};
        logInAs(*w, login::EXPERT);
        w->Action_setting();
    }
    void TearDown() override {
        w.reset();
        style::login_check = 0;
    }
    QStringList dpkgInto(const QString &adminDir) const {
        return {"dpkg",
                "--root=" + root,
                "--admindir=" + adminDir,
                "--force-not-root",
                "--force-script-chrootless",
                "--force-depends", // the scratch database has none of the pendant's libraries
                "--log=/dev/null",
                "--force-overwrite",
                "-i"};
    }
    void choose(const QString &path) {
        w->chooseUpdateFile = [path] { return path; };
        w->findChild<QAbstractButton *>("updateDirBtn")->click();
    }
    // Starts the update, answering the questions in turn.
    void startUpdate(const QStringList &answers) {
        for (const QString &a : answers)
            MsgBox::prepareAnswer(a);
        w->findChild<QAbstractButton *>("updateOKBtn")->click();
        MsgBox::clearPreparedAnswers();
    }
    QStringList boxes() const {
        QStringList out;
        for (const auto &r : MsgBox::records())
            out << r.title + "|" + r.text;
        return out;
    }
    QByteArray history() const { return ScratchWorkdir::read(wd.path("history.txt")); }
    bool installed(const QString &name) const { return QFile::exists(root + "/opt/qx90-test/" + name); }

    ScratchWorkdir wd;
    PreparedBoxes answers;
    QTemporaryDir tmp;
    QString root, admin;
    std::unique_ptr<MainWindow> w;
};

TEST_F(SelfUpdateTest, APendantPackageInstallsFromAPathWithShellCharacters) {
    const QString folder = tmp.filePath("usb stick 'A'; $(touch hacked)");
    QDir().mkpath(folder);
    const QString deb = buildPackage(tmp.path(), "qx90-pendant", folder + "/qx90 pendant's \"new\".deb");
    choose(deb);
    EXPECT_EQ(w->findChild<QLabel *>("updatePathLabel")->text(), deb);

    startUpdate({"YES", "NO"});
    EXPECT_TRUE(installed("qx90-pendant"));
    EXPECT_FALSE(QFile::exists(wd.path("hacked")));
    EXPECT_EQ(boxes(),
              (QStringList{"Question|Do you want to start update?", "Question|Do you want to reboot"}));
    EXPECT_TRUE(history().contains(History::updateText(deb, true).toUtf8())) << history().toStdString();
    EXPECT_EQ(w->statusLbl->text(), " ");
}

// The pendant package of this build, when the package test hands it over.
TEST_F(SelfUpdateTest, TheBuiltPendantPackageInstallsThroughThePage) {
    const QString deb = qEnvironmentVariable("QX90_PENDANT_DEB");
    if (deb.isEmpty()) GTEST_SKIP() << "run from test_package.sh, which builds the package";
    choose(deb);
    startUpdate({"YES", "NO"});
    EXPECT_TRUE(QFileInfo(root + "/usr/lib/qx90-pendant/bin/pendant").isExecutable());
    EXPECT_TRUE(history().contains(History::updateText(deb, true).toUtf8())) << history().toStdString();
}

TEST_F(SelfUpdateTest, FailuresEndWithTheirMessageAndAFailEvent) {
    const QString pendant = buildPackage(tmp.path(), "qx90-pendant", tmp.filePath("good.deb"));
    struct Case {
        const char *what;
        QString deb;
        QStringList installer; // empty: dpkg into the scratch root
        QString box;           // "title|text" start, of the last box
        QString installedName;
    } cases[] = {
        {"refusing preinst gives status 1",
         buildPackage(tmp.path(), "qx90-pendant", tmp.filePath("refuses.deb"), "#!/bin/sh\nexit 1\n"),
         {},
         "File error!|Please check your update file version!",
         ""},
        {"package of another name is never installed",
         buildPackage(tmp.path(), "other-tool", tmp.filePath("other.deb")),
         {},
         "File error!|Please check your update file version!",
         "other-tool"},
        {"not a package at all",
         tmp.filePath("junk.deb"),
         {},
         "File error!|Please check your update file version!",
         ""},
        // The database folder lies under a plain file.
        {"a database dpkg cannot use gives status 2 and its message",
         pendant,
         {"dpkg", "--root=" + tmp.filePath("nowhere"), "--admindir=" + tmp.filePath("junk.deb/db"), "-i"},
         "Error!|",
         "qx90-pendant"},
        {"an installer that cannot start",
         pendant,
         {tmp.filePath("no-installer")},
         "Error!|Update failed: ",
         "qx90-pendant"},
    };
    ScratchWorkdir::write(tmp.filePath("junk.deb"), "not an archive");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MsgBox::clearRecords();
        if (!c.installer.isEmpty()) w->selfUpdate.installCommand = c.installer;
        choose(c.deb);
        startUpdate({"YES"});
        w->selfUpdate.installCommand = dpkgInto(admin);

        const QStringList shown = boxes();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.last().startsWith(c.box)) << shown.last().toStdString();
        if (c.box == "Error!|") {
            EXPECT_GT(shown.last().size(), c.box.size()) << "installer's message missing";
        }
        EXPECT_EQ(w->statusLbl->text(), "Update Failed!");
        EXPECT_TRUE(history().contains(History::updateText(c.deb, false).toUtf8()));
        if (!c.installedName.isEmpty()) {
            EXPECT_FALSE(installed(c.installedName));
        }
        EXPECT_FALSE(w->style->Loading->isVisible());
    }
}

TEST_F(SelfUpdateTest, NoAnswerOrNoFileChangesNothing) {
    const QString deb = buildPackage(tmp.path(), "qx90-pendant", tmp.filePath("good.deb"));
    startUpdate({"YES"}); // nothing chosen yet
    EXPECT_EQ(boxes().last(), "File error!|Please set your update file!");

    choose(deb);
    MsgBox::clearRecords();
    startUpdate({"NO"});
    EXPECT_EQ(w->statusLbl->text(), "Update Cancelled!");
    EXPECT_EQ(boxes(), QStringList{"Question|Do you want to start update?"});
    EXPECT_FALSE(installed("qx90-pendant"));
    EXPECT_FALSE(history().contains("update ["));
    EXPECT_FALSE(w->style->Loading->isVisible());
}

TEST(SelfUpdatePath, QuotedPathIsOneShellWordThatReadsBackExactly) {
    for (const QString &path :
         {QStringLiteral("/media/pi/usb/pendant.deb"), QStringLiteral("/media/pi/my usb/a b.deb"),
          QStringLiteral("/m/it's \"new\".deb"), QStringLiteral("/m/a;rm -rf x;$(touch y)`z`.deb"),
          QStringLiteral("")}) {
        SCOPED_TRACE(path.toStdString());
        QProcess sh;
        sh.start("sh", {"-c", "printf '%s|' " + SelfUpdate::convert_space_in_path(path)});
        sh.waitForFinished(-1);
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), path + "|");
    }
    EXPECT_EQ(SelfUpdate::installerPath("-rf.deb"), QDir::current().absoluteFilePath("-rf.deb"));
}

// The package chooser by touch alone: finger-sized rows and buttons, columns
// that fit without cutting the sizes, and a tap on a file then on Open.
TEST(UpdateFileDialog, ChoosingAPackageNeedsTouchesOnly) {
    QTemporaryDir media;
    const QString name = "qx90-pendant_1.0.3.8_armhf-with-a-long-name-from-the-service-team.deb";
    QFile big(media.filePath(name));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.resize(123456789);
    big.close();
    ScratchWorkdir::write(media.filePath("notes.txt"), "not a package\n");
    QDir(media.path()).mkdir("older");

    QFileDialog dialog(nullptr, "Select Update File", media.path(), "debian files (*.deb)");
    ui::fitForTouch(dialog);
    dialog.show();
    auto *tree = dialog.findChild<QTreeView *>("treeView");
    ASSERT_NE(tree, nullptr);
    auto rowOf = [&](const QString &text) {
        const QAbstractItemModel *m = tree->model();
        for (int r = 0; r < m->rowCount(tree->rootIndex()); ++r)
            if (m->index(r, 0, tree->rootIndex()).data().toString() == text)
                return m->index(r, 0, tree->rootIndex());
        return QModelIndex();
    };
    ASSERT_TRUE(simtest::waitFor([&] { return rowOf(name).isValid() && rowOf("older").isValid(); }, 30));
    QApplication::processEvents();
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
