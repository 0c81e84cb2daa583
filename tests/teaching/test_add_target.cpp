// The add-target dialog on its real form over a small teach file and a
// stand-in for the teaching page's two tables.
#include "ui/add_target.h"

#include "teach/temp_teach_data.h"
#include "ui/jog_page.h"
#include "ui/msgbox.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// QString::arg fills the lowest-numbered marker still left, so the chain has to follow %1 to %8:
// j1 is the sixth parameter but goes in last, for Jnt1. The callers mostly pass different x and j1
// values, which lets a test tell Cartesian output from joint output.
QString record(int idx, const char *name, int array, int type, double x, double j1, int posture, int multi) {
    return QStringLiteral(R"({"idx": %1, "PositionName": "%2", "Array": %3, "DataType": %4, "Replace": 0,
 "DateTime": "", "PosX": %5, "PosY": 2.5, "PosZ": 300.0, "PosRz": 10.0, "PosRy": 20.0, "PosRx": 30.0,
 "PosPosture": %6, "PosMulti": %7, "Jnt1": %8, "Jnt2": 1.0, "Jnt3": 2.0, "Jnt4": 3.0, "Jnt5": 4.0, "Jnt6": 5.0,
 "Pls1": 0, "Pls2": 0, "Pls3": 0, "Pls4": 0, "Pls5": 0, "Pls6": 0, "VarInt": 0, "VarFloat": 0.0,
 "FrameNo": 0, "ToolNo": 0, "RobotNo": 1, "Description": ""})")
        .arg(idx)
        .arg(name)
        .arg(array)
        .arg(type)
        .arg(x)
        .arg(posture)
        .arg(multi)
        .arg(j1);
}

// Gives each test its own working directory, teach file and pair of tables. The dialog gets `form`
// as its parent and reaches both tables through it, so their object names must stay those of the
// teaching page.
class AddTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        QDir root(tmp.path());
        ASSERT_TRUE(root.mkpath("wd"));
        const QString stage = QStringLiteral(PENDANT_STAGE_DIR);
        // The links sit beside "wd", one level above the directory the test runs in.
        for (const char *d : {"_uiFiles", "image", "Font"})
            QFile::link(stage + "/" + d, root.filePath(d));
        // Saved before the change so that TearDown can go back. From here on "teach.json" means
        // the file in the temporary folder, here and in fileText().
        oldDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(root.filePath("wd")));
        QFile f("teach.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each record is filled in before it is inserted, so no marker of its own is left to clash
        // with %1 to %4. Records 1 and 4 share the name "pick" and differ by Array; -1 marks a
        // record that is no array element.
        const QString body = QStringLiteral(R"({"version": "100", "teach_data": [%1, %2, %3, %4],
 "frame_offset": [], "tool_offset": []})")
                                 .arg(record(1, "pick", 4, 1, 101.25, 11.0, 5, 0x10))
                                 .arg(record(2, "home", -1, 2, 202.5, 22.0, 2, 0xF0))
                                 .arg(record(3, "pls", -1, 3, 303.75, 33.0, 1, 0))
                                 .arg(record(4, "pick", 0, 1, 1.0, 1.0, 0, 0));
        f.write(body.toUtf8());
        f.close();
        td = std::make_shared<tempTeachData>("teach.json");
        // Read after tempTeachData has opened the file, so a later comparison with `original`
        // covers just what the dialog did.
        const QByteArray before = fileText();
        ASSERT_FALSE(before.isEmpty());
        original = before;

        // The teaching page's position table (name in column 1, row in
        // column 19) and the path check's target list.
        files = new QTableWidget(0, 20, &form);
        files->setObjectName("tchFileTblWgt");
        targets = new QTableWidget(0, 11, &form);
        targets->setObjectName("tchRecordTable");
        // The names are built by the same function that joins name and Array, giving "pick [4]",
        // "home", "pls" and "pick [0]". The loop leaves td on the last record, so a dialog for
        // another one has to select it itself.
        for (int i = 0; i < 4; ++i) {
            td->setCurIndex(i);
            files->insertRow(i);
            files->setItem(i, 1,
                           new QTableWidgetItem(QString::fromStdString(tempTeachData::_fn_PositionName(
                               td->getCurTD_PositionName(),
                               pyjson::Value(static_cast<long long>(td->getCurTD_ArrayIndex()))))));
            files->setItem(i, 19, new QTableWidgetItem(QString::number(i)));
        }
        // A static switch that outlives the fixture, hence the reset in TearDown.
        MsgBox::setDismissUnanswered(true);
    }
    void TearDown() override {
        MsgBox::setDismissUnanswered(false);
        // Leaves the temporary folder before `tmp` is destroyed and removes it.
        QDir::setCurrent(oldDir);
    }
    QByteArray fileText() {
        QFile f("teach.json");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An unknown name fails the test but still gives a usable row, since a fatal assertion cannot
    // be used in a function that returns a value.
    int rowOf(const QString &name) {
        for (int i = 0; i < files->rowCount(); ++i)
            if (files->item(i, 1)->text() == name) return i;
        ADD_FAILURE() << name.toStdString();
        return 0;
    }
    // The current cell is set before the dialog is built: the record comes from the table's
    // current row, and without one no dialog opens.
    std::unique_ptr<Add_Target_Dialog> open(const QString &name) {
        files->setCurrentCell(rowOf(name), 1);
        auto d = std::make_unique<Add_Target_Dialog>(&form, td, name);
        EXPECT_NE(d->dialog(), nullptr);
        return d;
    }
    // The default type covers radio and push buttons alike; labels and line edits need theirs
    // named.
    template <class T = QAbstractButton> T *in(Add_Target_Dialog &d, const char *name) {
        T *t = d.dialog()->findChild<T *>(QLatin1String(name));
        EXPECT_NE(t, nullptr) << name;
        return t;
    }
    // Returns eleven texts in any case. With no rows, r is -1, item() gives null and the texts are
    // empty.
    QStringList lastRow() {
        QStringList cells;
        const int r = targets->rowCount() - 1;
        for (int c = 0; c < 11; ++c)
            cells << (targets->item(r, c) ? targets->item(r, c)->text() : QString());
        return cells;
    }

    QTemporaryDir tmp;
    QString oldDir;
    // Parent of both tables, so it deletes them; the two pointers below own nothing.
    QWidget form;
    QTableWidget *files = nullptr, *targets = nullptr;
    std::shared_ptr<tempTeachData> td;
    QByteArray original;
};

// "home" has DataType 2, which opens as a joint target. A joint target excludes linear motion, so
// that button cannot even be checked until the position choice is made.
TEST_F(AddTargetTest, JointRecordOpensAsJointPointToPointAndPositionBringsLinearBack) {
    auto d = open("home");
    EXPECT_EQ(in<QLabel>(*d, "AT_PosName")->text(), "home");
    EXPECT_TRUE(in(*d, "AT_Radiobtn_Jnt")->isChecked());
    EXPECT_TRUE(in(*d, "AT_Radiobtn_PTP")->isChecked());
    EXPECT_FALSE(in(*d, "AT_Radiobtn_Linear")->isCheckable());
    EXPECT_EQ(in<QLineEdit>(*d, "AT_Target_X")->text(), "202.500");
    EXPECT_EQ(in<QLineEdit>(*d, "AT_Target_J1")->text(), "22.000");

    in(*d, "AT_Radiobtn_Pos")->click();
    EXPECT_TRUE(in(*d, "AT_Radiobtn_Linear")->isCheckable());
    EXPECT_TRUE(in(*d, "AT_Radiobtn_PTP")->isChecked());

    // Linear on a position, to joint and back: linear returns.
    in(*d, "AT_Radiobtn_Linear")->click();
    in(*d, "AT_Radiobtn_Jnt")->click();
    EXPECT_TRUE(in(*d, "AT_Radiobtn_PTP")->isChecked());
    in(*d, "AT_Radiobtn_Pos")->click();
    EXPECT_TRUE(in(*d, "AT_Radiobtn_Linear")->isChecked());
    EXPECT_FALSE(in(*d, "AT_Radiobtn_PTP")->isChecked());

    // Confirmed as a position: the record's stored Cartesian values, not its joints.
    in(*d, "AT_Btn_OK")->click();
    // PosMulti 0xF0 is written as six hex digits, "0x0000F0", after the posture "2".
    EXPECT_EQ(d->dialog()->result(), QDialog::Accepted);
    EXPECT_EQ(lastRow(), (QStringList{"home", "Position", "Linear", "202.500", "2.500", "300.000", "10.000",
                                      "20.000", "30.000", "2", "0x0000F0"}));
}

// Both dialogs add to the same table: row 0 is "pick [4]" and the last row "pick [0]". The first
// tells the sources apart, with PosX 101.25 against Jnt1 11.0. The crossover value goes along with
// a joint target too.
TEST_F(AddTargetTest, ArrayElementsCarryTheirIndexAndJointsTheirJointValues) {
    for (const char *name : {"pick [4]", "pick [0]"}) {
        auto d = open(name);
        in(*d, "AT_Radiobtn_Jnt")->click();
        in(*d, "AT_Btn_OK")->click();
        const QStringList row = lastRow();
        EXPECT_EQ(row[0], name);
        EXPECT_EQ(row[1], "Joint");
        EXPECT_EQ(row[2], "PTP");
    }
    EXPECT_EQ(lastRow()[3], "1.000");
    EXPECT_EQ(targets->item(0, 3)->text(), "11.000");
    EXPECT_EQ(targets->item(0, 10)->text(), "0x000010");
}

// DataType 3 is neither position nor joint, so no button is preset from the record. Confirmed
// unchanged, it is added with its Cartesian values, PosX 303.75 as "303.750".
TEST_F(AddTargetTest, PulseRecordKeepsTheFormsChoiceAndCancelAddsNothing) {
    auto d = open("pls");
    EXPECT_TRUE(in(*d, "AT_Radiobtn_Pos")->isChecked()) << "the form's initial choice";
    in(*d, "AT_Btn_Cancel")->click();
    EXPECT_EQ(d->dialog()->result(), QDialog::Rejected);
    EXPECT_EQ(targets->rowCount(), 0);

    auto d2 = open("pls");
    in(*d2, "AT_Btn_OK")->click();
    EXPECT_EQ(lastRow()[3], "303.750");
    EXPECT_EQ(fileText(), original) << "the teach file is not touched";

    // No current row in the position table: no dialog.
    files->setCurrentCell(-1, -1);
    Teach_add_target_tchFilePage(&form, td, "pls");
    // The one row is still that of d2.
    EXPECT_EQ(targets->rowCount(), 1);
}

} // namespace
