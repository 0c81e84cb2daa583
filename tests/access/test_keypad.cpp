// The numeric keypad and the posture chooser on their real forms, opened by
// touching fields of the main window.
#include "access_fixture.h"
#include "gui_wait.h"
#include "ui/keypad.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>

namespace {

TEST(KeypadSign, NegatesNumbersInTheirShortestFormAndLeavesOtherTextAlone) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"12.5", "-12.5"},
        {"-12.5", "12.5"},
        {"3", "-3"},
        {"0", "0"},
        {"-0", "0"},
        {"0.0", "-0.0"},
        {"1.", "-1.0"},
        {".5", "-0.5"},
        {"00012", "-12"},
        {"+7", "-7"},
        {"0.00001", "-1e-05"},
        {"0.0001", "-0.0001"},
        {"150.000", "-150.0"},
        {"1.5e3", "-1500.0"},
        {"12345678901234567.0", "-1.2345678901234568e+16"},
        {"123456789012345678901234567890", "-123456789012345678901234567890"},
        // Not numbers: unchanged.
        {"", ""},
        {".", "."},
        {"1.2.3", "1.2.3"},
        {"abc", "abc"},
        {"1e5", "1e5"},
        {"-", "-"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keypad::negated(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

class KeypadTest : public AccessTest {
protected:
    // A field of the main window with the window's touch routing on it.
    QLineEdit *field(QObject *root, const char *name, const QString &text) {
        auto *f = find<QLineEdit>(root, name);
        if (!f) return nullptr;
        f->setText(text);
        f->installEventFilter(w.get());
        return f;
    }
    QLineEdit *line() const { return w.root().keypad().q_lineEdit; }
    void keys(const QStringList &names) { touchKeys(w.root().keypad().ui, names); }
};

TEST_F(KeypadTest, SignChangeAndEnterWriteTheTargetAsOneProgrammaticChange) {
    QLineEdit *x = field(w.get(), "Tch_Target_X", "150.000");
    QSignalSpy typed(x, &QLineEdit::textEdited);
    touch(x);
    ASSERT_TRUE(w.root().keypad().isVisible());
    EXPECT_TRUE(w.root().keypad().isModal());
    EXPECT_TRUE(w.root().keypad().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(w.root().keypad().geometry(), QRect(420, 193, 480, 440));
    EXPECT_EQ(line()->text(), "150.000");
    keys({"pm_pushButton"});
    EXPECT_EQ(line()->text(), "-150.0");
    keepScreen(w.get(), {&w.root().keypad()}, "keypad.png");
    EXPECT_EQ(x->text(), "150.000"); // nothing reaches the field before Enter
    keys({"enter_pushButton"});
    EXPECT_EQ(x->text(), "-150.0");
    EXPECT_FALSE(w.root().keypad().isVisible());
    EXPECT_EQ(typed.count(), 0);
    // Closed, it keeps no window (nor its back buffer); the next touch opens it again.
    EXPECT_TRUE(simtest::waitFor([&] { return !w.root().keypad().testAttribute(Qt::WA_WState_Created); }));
    touch(x);
    ASSERT_TRUE(w.root().keypad().isVisible());
    EXPECT_EQ(w.root().keypad().geometry(), QRect(420, 193, 480, 440));
    EXPECT_EQ(line()->text(), "-150.0");
}

TEST_F(KeypadTest, KeysEditTheLineAndCancelLeavesTheTarget) {
    QLineEdit *j1 = field(w.get(), "Tch_Target_J1", "10.0");
    const struct {
        QStringList keys;
        const char *line;
    } cases[] = {
        {{"clear_pushButton", "num_pushButton_1", "num_pushButton_2", "dot_pushButton", "num_pushButton_5",
          "del_pushButton"},
         "12."},
        {{"clear_pushButton", "del_pushButton"}, ""}, // backspace on an empty text
        {{"clear_pushButton", "pm_pushButton"}, ""},
        {{"clear_pushButton", "dot_pushButton", "dot_pushButton", "pm_pushButton"},
         ".."}, // no crash, no check
        {{"clear_pushButton", "num_pushButton_0", "num_pushButton_9", "pm_pushButton"}, "-9"},
        {{"num_pushButton_3"}, "10.03"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys.join(' ').toStdString());
        touch(j1);
        keys(c.keys);
        EXPECT_EQ(line()->text(), c.line);
        keys({"cancel_pushButton"});
        EXPECT_FALSE(w.root().keypad().isVisible());
        EXPECT_EQ(j1->text(), "10.0");
    }
}

TEST_F(KeypadTest, ToolOffsetFieldsOpenItFurtherRight) {
    QLineEdit *rz = field(w.root().style().toolw, "TchToolRz", "2.5");
    touch(rz);
    EXPECT_EQ(w.root().keypad().pos(), QPoint(766, 193));
    keys({"num_pushButton_0", "enter_pushButton"});
    EXPECT_EQ(rz->text(), "2.50");
}

// A viewer cell as target: the table reports the cell as changed, which is
// how the viewer stores an edit.
TEST_F(KeypadTest, ViewerCellTargetsAreReportedAsChanged) {
    QTableWidget table(2, 2);
    auto *cell = new QTableWidgetItem("4.0");
    table.setItem(1, 1, cell);
    QList<QTableWidgetItem *> changed;
    QObject::connect(&table, &QTableWidget::itemChanged, [&](QTableWidgetItem *i) { changed << i; });
    w->setTarget(cell);
    w.root().keypad().openAt({420, 193});
    EXPECT_EQ(line()->text(), "4.0");
    keys({"pm_pushButton", "enter_pushButton"});
    EXPECT_EQ(cell->text(), "-4.0");
    EXPECT_EQ(changed, QList<QTableWidgetItem *>{cell});

    // The posture chooser writes its caption into the cell and goes away.
    auto *posture = new KeyPad_Posture(w.get());
    QPointer<KeyPad_Posture> alive(posture);
    posture->show();
    touchKeys(posture->ui, {"Sel_Posture_5"});
    EXPECT_EQ(cell->text(), "5");
    EXPECT_EQ(changed.count(), 2);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());

    // A touched field takes over from the cell.
    QLineEdit *y = field(w.get(), "Tch_Target_Y", "1");
    touch(y);
    keys({"num_pushButton_2", "enter_pushButton"});
    EXPECT_EQ(y->text(), "12");
    EXPECT_EQ(cell->text(), "5");
}

} // namespace
