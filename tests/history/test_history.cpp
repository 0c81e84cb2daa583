// Diagnostic log and operation history against real files in temporary folders
// and a real form loaded with QUiLoader.
#include "model/history.h"
#include "platform/log.h"
#include "ui/history_box.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUiLoader>
#include <QWidget>

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A file that cannot be opened reads as empty, the same as one with no content. Comparing the
// result with expected text therefore fails in both cases, but an empty result alone does not
// prove that the file exists.
QByteArray readAll(const QString &name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from the function it stands in, so this helper has to be void, and a failed
// open marks the test as failed without stopping the caller. Truncate replaces what an earlier
// loop pass left. The file is closed when f goes out of scope, so the content is on disk before
// History looks at it.
void writeFile(const QString &name, const QByteArray &content) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Every line ends with a newline, so n is both the number of lines and the result of count('\n');
// n = 0 gives an empty array. The running number makes each line different, which lets a
// comparison notice a lost or moved one.
QByteArray manyLines(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += "2024-01-01 00:00:00 SN\told event " + QByteArray::number(i) + '\n';
    return out;
}

// The object names in the XML are what findChild and the history box look for, so they must stay
// as they are. The XML declaration has to be the very first text, hence no line break after the
// opening parenthesis. The widget is loaded without a parent, so the unique_ptr is its only owner;
// if loading fails it is null, which SetUp checks.
std::unique_ptr<QWidget> loadForm() {
    static const char xml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0"><class>Form</class>
 <widget class="QWidget" name="Form">
  <layout class="QVBoxLayout" name="layout">
   <item><widget class="QTextEdit" name="historyLine"/></item>
   <item><widget class="QPushButton" name="historyClearBtn"/></item>
  </layout>
 </widget>
</ui>)";
    QByteArray data(xml);
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    QUiLoader loader;
    return std::unique_ptr<QWidget>(loader.load(&buf));
}

// TearDown runs before the members are destroyed, and also after a failed ASSERT, so the logger is
// gone before the folder it writes to is removed and does not reach into the next test.
class LogTest : public ::testing::Test {
protected:
    void TearDown() override { uninstallLogger(); }
    QTemporaryDir dir;
    QString log() const { return dir.filePath("Infolog"); }
};

// The modules log through categories of their own: the record's form does
// not show them.
TEST_F(LogTest, RecordsHaveFourBracketedFieldsAndDebugIsDropped) {
    ASSERT_TRUE(installLogger(dir.path()));
    // The record carries the line of the logging macro, so this has to stand directly above it. A
    // line put between the two makes the expected number wrong; the same goes for warnLine.
    const int infoLine = __LINE__ + 1;
    qCInfo(lcLink, "robot permission released well.");
    qCDebug(lcApp, "not at INFO level");
    const int warnLine = __LINE__ + 1;
    qCWarning(lcUi) << "Error From mainwindow :" << 42;

    // The last record ends with a newline too, and without SkipEmptyParts the split would add an
    // empty third entry. Two lines also prove that the debug message was dropped.
    const QStringList lines = QString::fromUtf8(readAll(log())).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    // Matches a time such as [2024-03-07 09:05:01,123], with a comma before the three digits of
    // the milliseconds.
    const QString time = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}\])";
    // The anchors at both ends rule out extra text around the four fields, such as the category
    // name. Only the second pattern goes through arg(), which puts the line number in place of %1.
    EXPECT_TRUE(
        QRegularExpression(
            "^" + time +
            QString(R"(\[test_history\.cpp:%1\]\[INFO\]\[robot permission released well\.\]$)").arg(infoLine))
            .match(lines[0])
            .hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(
        QRegularExpression(
            "^" + time +
            QString(R"(\[test_history\.cpp:%1\]\[WARNING\]\[Error From mainwindow : 42\]$)").arg(warnLine))
            .match(lines[1])
            .hasMatch())
        << lines[1].toStdString();
}

TEST_F(LogTest, RotatesBeforeTheLimitAndKeepsOnlyTheBackupCount) {
    // One record here takes about 66 bytes when its line number has three digits, so four fit
    // below 300 and a fifth would make 330. Forty records thus fill about ten files, far more than
    // the current one and its two backups can hold, and a third backup would show up if the count
    // were ignored.
    const int limit = 300;
    ASSERT_TRUE(installLogger(dir.path(), limit, 2));
    for (int i = 0; i < 40; ++i)
        qInfo("record %03d", i);

    EXPECT_TRUE(QFile::exists(log() + ".1"));
    EXPECT_TRUE(QFile::exists(log() + ".2"));
    EXPECT_FALSE(QFile::exists(log() + ".3"));
    // Oldest backup first: the records still kept must run on without a gap
    // and end with the last one.
    QList<int> numbers;
    for (const QString &name : {log() + ".2", log() + ".1", log()}) {
        const QByteArray content = readAll(name);
        // Strictly less: the size has to be checked before a record is written. Rotating only
        // after the limit is passed would leave files of about 330 bytes.
        EXPECT_LT(content.size(), limit) << name.toStdString();
        EXPECT_GT(content.size(), 0) << name.toStdString();
        // The closing bracket and the newline belong to the pattern, so a record cut off by the
        // rotation is not counted and shows up as a gap in the numbers.
        QRegularExpression re(R"(\[record (\d{3})\]\n)");
        for (auto it = re.globalMatch(QString::fromUtf8(content)); it.hasNext();)
            numbers << it.next().captured(1).toInt();
    }
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_EQ(numbers.last(), 39);
    for (int i = 1; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
}

// Only the current file is read, so all 800 records, roughly 60 kB, have to fit below the default
// size limit without a rotation.
TEST_F(LogTest, RecordsFromManyThreadsStayWhole) {
    ASSERT_TRUE(installLogger(dir.path()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                qInfo("thread %d record %d", t, i);
        });
    for (auto &th : threads)
        th.join();
    const QStringList lines = QString::fromUtf8(readAll(log())).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 800);
    // Two records run together on one line, or one split over two, fail the anchored pattern,
    // while the count of 800 finds records that are lost.
    QRegularExpression whole(R"(^\[[^\]]+\]\[test_history\.cpp:\d+\]\[INFO\]\[thread \d record \d+\]$)");
    for (const QString &l : lines)
        ASSERT_TRUE(whole.match(l).hasMatch()) << l.toStdString();
}

// Members are destroyed in reverse order: the history goes first, then the form that owns box, and
// the folder last. Keep history declared after form, so that it does not outlive the widget it is
// shown in.
class HistoryTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests use box and history
    // without checking them again.
    void SetUp() override {
        form = loadForm();
        ASSERT_TRUE(form);
        box = form->findChild<QTextEdit *>("historyLine");
        ASSERT_TRUE(box);
        history = std::make_unique<History>(dir.path());
        ui::showHistoryIn(*history, form.get());
    }
    QString file(const char *name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    std::unique_ptr<QWidget> form;
    QTextEdit *box = nullptr;
    std::unique_ptr<History> history;
};

TEST_F(HistoryTest, FirstEventCreatesNumberFileAndUsesFirstFile) {
    // "0" stands for no number yet; the first save turns it into 1 and writes the number file.
    EXPECT_EQ(history->historyNum(), "0");
    history->save_historyFile("jog +X Button Pressed", "2024-03-07 09:05:01");
    EXPECT_EQ(readAll(file("historyNum.txt")), "1\n");
    // Serial not known yet: time, space, tab, event.
    EXPECT_EQ(readAll(file("history.txt")), "2024-03-07 09:05:01 \tjog +X Button Pressed\n");

    // The serial goes between the space and the tab of later lines only; the line already written
    // stays without one.
    history->setControllerData("QX90-0042");
    history->save_historyFile("jog Button Released", "2024-03-07 09:05:02");
    EXPECT_EQ(readAll(file("history.txt")), "2024-03-07 09:05:01 \tjog +X Button Pressed\n"
                                            "2024-03-07 09:05:02 QX90-0042\tjog Button Released\n");
    EXPECT_FALSE(QFile::exists(file("history2.txt")));
}

// Number 1 stands for history.txt, 2 for history2.txt and 3 for history3.txt, and after 3 comes 1
// again. A full file is noticed before the event is written, so the event becomes the only line of
// the next file, whose old content is dropped, and the full file stays untouched.
TEST_F(HistoryTest, FullFileAdvancesTheRingAndEmptiesTheNext) {
    struct Case {
        const char *number, *full, *next, *nextNumber;
    };
    const Case cases[] = {
        {"1", "history.txt", "history2.txt", "2\n"},
        {"2", "history2.txt", "history3.txt", "3\n"},
        {"3", "history3.txt", "history.txt", "1\n"},
    };
    const QByteArray full = manyLines(History::kLinesPerFile);
    // One History object serves all three cases. The number it ends a case with, 2 and then 3, is
    // the one the next case writes, so its memory and the file agree.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        for (const char *n : {"history.txt", "history2.txt", "history3.txt"})
            QFile::remove(file(n));
        writeFile(file("historyNum.txt"), QByteArray(c.number) + '\n');
        writeFile(file(c.full), full);
        writeFile(file(c.next), "stale line from the last lap\n");

        history->save_historyFile("io DO1 ON", "2024-03-07 09:05:01");

        EXPECT_EQ(readAll(file("historyNum.txt")), c.nextNumber);
        EXPECT_EQ(readAll(file(c.next)), "2024-03-07 09:05:01 \tio DO1 ON\n");
        EXPECT_EQ(readAll(file(c.full)), full);
    }
}

TEST_F(HistoryTest, FileOneLineShortOfFullTakesOneMore) {
    writeFile(file("historyNum.txt"), "2\n");
    // With one line missing, the event still belongs in this file and brings it to exactly
    // kLinesPerFile. The number stays 2 and the next file is not created ahead of time.
    const QByteArray almost = manyLines(History::kLinesPerFile - 1);
    writeFile(file("history2.txt"), almost);
    history->save_historyFile("back Button Released", "2024-03-07 09:05:01");
    EXPECT_EQ(readAll(file("history2.txt")), almost + "2024-03-07 09:05:01 \tback Button Released\n");
    EXPECT_EQ(readAll(file("historyNum.txt")), "2\n");
    EXPECT_FALSE(QFile::exists(file("history3.txt")));

    // Now full: the next event moves on.
    history->save_historyFile("back Button Pressed", "2024-03-07 09:05:02");
    EXPECT_EQ(readAll(file("historyNum.txt")), "3\n");
    EXPECT_EQ(readAll(file("history3.txt")), "2024-03-07 09:05:02 \tback Button Pressed\n");
}

TEST_F(HistoryTest, DamagedNumberFileRestartsTheRingWithoutLosingTheEvent) {
    // A number outside 1 to 3, an empty file, a word, and bytes that are not valid UTF-8: each has
    // to count as no number and restart at 1.
    const QByteArray bad[] = {"7\n", "", "two\n", "\xff\xfe"};
    for (const QByteArray &content : bad) {
        SCOPED_TRACE(content.toStdString());
        QFile::remove(file("history.txt"));
        writeFile(file("historyNum.txt"), content);
        // A new object for each content, because one that already knows a number could carry it
        // over from the case before.
        History fresh(dir.path());
        fresh.save_historyFile("tool Changed to 3", "2024-03-07 09:05:01");
        EXPECT_EQ(readAll(file("historyNum.txt")), "1\n");
        EXPECT_EQ(readAll(file("history.txt")), "2024-03-07 09:05:01 \ttool Changed to 3\n");
    }
}

TEST_F(HistoryTest, UnreadableNumberFileKeepsTheLastNumberOrStartsAtOne) {
    // A folder in place of the number file can be neither read nor replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir("historyNum.txt"));
    history->save_historyFile("login USER kim", "2024-03-07 09:05:01");
    EXPECT_EQ(readAll(file("history.txt")), "2024-03-07 09:05:01 \tlogin USER kim\n");

    // Once a number is known it is kept while the file stays unreadable.
    ASSERT_TRUE(QDir(dir.path()).rmdir("historyNum.txt"));
    writeFile(file("historyNum.txt"), "3\n");
    // check_historyNum reads the 3 into memory without writing an event. When a folder then takes
    // the file's place, the remembered 3 still sends the event to history3.txt instead of back to
    // history.txt.
    History second(dir.path());
    second.check_historyNum();
    ASSERT_EQ(second.historyNum(), "3");
    ASSERT_TRUE(QFile::remove(file("historyNum.txt")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("historyNum.txt"));
    second.save_historyFile("logout USER kim", "2024-03-07 09:05:02");
    EXPECT_EQ(readAll(file("history3.txt")), "2024-03-07 09:05:02 \tlogout USER kim\n");
}

TEST_F(HistoryTest, RecordStampsOnceAndWritesBoxAndFileAlike) {
    // Each reading of the clock gives a new second: box and file must share one.
    int tick = 0;
    // The lambda counts up in tick, which is declared first and so outlives stamped. The first
    // call gives 09:05:01. If record asked the clock twice for one event, the box would show
    // second 01 and the file 02.
    History stamped(dir.path(),
                    [&tick] { return QString("2024-03-07 09:05:%1").arg(++tick, 2, 10, QChar('0')); });
    ui::showHistoryIn(stamped, form.get());
    stamped.record("moveto target Button Pressed");
    stamped.record("moveto target Button Released");
    // The box puts a single space between time and event, where the file has a space, the serial
    // if known, and a tab.
    EXPECT_EQ(box->toPlainText(), "2024-03-07 09:05:01 moveto target Button Pressed\n2024-03-07 09:05:02 "
                                  "moveto target Button Released");
    EXPECT_EQ(readAll(file("history.txt")), "2024-03-07 09:05:01 \tmoveto target Button Pressed\n"
                                            "2024-03-07 09:05:02 \tmoveto target Button Released\n");

    // Without a clock the host's time in the same shape.
    box->clear();
    // The fixture's own history is still shown in the same box, and it was made without a clock.
    history->record("tool Changed to 1");
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d tool Changed to 1$)")
                    .match(box->toPlainText())
                    .hasMatch())
        << box->toPlainText().toStdString();
}

TEST_F(HistoryTest, BoxShowsThisRunAndClearingKeepsTheFiles) {
    // set_historyFile adds the line to the box and save_historyFile adds it to the file; neither
    // does the other's part, as the two lines counted in each place show.
    history->set_historyFile("jog +J1 Button Pressed", "2024-03-07 09:05:01");
    history->save_historyFile("jog +J1 Button Pressed", "2024-03-07 09:05:01");
    // From a worker thread the line reaches the box through the event loop.
    std::thread worker([this] {
        history->set_historyFile("version check Fail", "2024-03-07 09:05:02");
        history->save_historyFile("version check Fail", "2024-03-07 09:05:02");
    });
    // After the join the worker's line is still waiting in the event queue of this thread;
    // processEvents delivers it to the box.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(box->toPlainText(),
              "2024-03-07 09:05:01 jog +J1 Button Pressed\n2024-03-07 09:05:02 version check Fail");

    const QByteArray before = readAll(file("history.txt"));
    history->clear_historyFile();
    EXPECT_TRUE(box->toPlainText().isEmpty());
    EXPECT_EQ(readAll(file("history.txt")), before);
    // Makes sure the comparison above was not between two empty results.
    EXPECT_EQ(before.count('\n'), 2);
}

TEST_F(HistoryTest, ConcurrentEventsAcrossTheRingBoundaryAreAllKept) {
    writeFile(file("historyNum.txt"), "1\n");
    // Room is left for 50 of the 120 events, so 50 fill history.txt and the other 70 go to
    // history2.txt. If both threads moved the ring on at the boundary, the number would end at 3
    // and the counts would differ.
    writeFile(file("history.txt"), manyLines(History::kLinesPerFile - 50));
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 60; ++i)
                history->save_historyFile(QString("event %1-%2").arg(t).arg(i), "T");
        });
    for (auto &th : threads)
        th.join();
    const QByteArray first = readAll(file("history.txt"));
    const QByteArray second = readAll(file("history2.txt"));
    EXPECT_EQ(first.count('\n'), History::kLinesPerFile);
    EXPECT_EQ(second.count('\n'), 70);
    EXPECT_EQ(readAll(file("historyNum.txt")), "2\n");
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 60; ++i) {
            // The newline is part of the searched text; without it "event 0-1" would also be found
            // in "event 0-10". The sum over both files must be 1, as which of them an event lands
            // in depends on the threads.
            const QByteArray line = QString("T \tevent %1-%2\n").arg(t).arg(i).toUtf8();
            EXPECT_EQ(first.count(line) + second.count(line), 1) << line.toStdString();
        }
}

TEST(HistoryText, EventTexts) {
    // An empty last part still leaves its separating space, as in "crossover counter is enabled "
    // with a blank at the end.
    const std::pair<QString, const char *> cases[] = {
        {History::eventText("jog", "+Rz", "Button Pressed"), "jog +Rz Button Pressed"},
        {History::eventText("crossover counter", "is enabled", ""), "crossover counter is enabled "},
        {History::eventText("posture", "Changed to", "5"), "posture Changed to 5"},
        {History::ioText("AO4", false), "io AO4 OFF"},
        {History::ioText("DO32", true), "io DO32 ON"},
        {History::loginText("EXPERT", "lee"), "login EXPERT lee"},
        {History::logoutText("USER", "lee"), "logout USER lee"},
        {History::versionModelText("1.0.3.7", "QMX"),
         "version check Fail, TP version 1.0.3.7 doesn't support QMX model"},
        {History::versionMcsText("1.0.3.7", "2.14"),
         "version check Fail, TP version 1.0.3.7 doesn't support 2.14 MCS version"},
        {History::updateText("/media/usb/tp.deb", true), "update [/media/usb/tp.deb] Success"},
        {History::updateText("/media/usb/tp.deb", false), "update [/media/usb/tp.deb] Fail"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.first, QString(c.second));
}

} // namespace
