// The three on-screen keyboards on their real forms: the shared layers and
// key logic, and where each one's text goes.
#include "access_fixture.h"
#include "gui_wait.h"
#include "ui/keyboard.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>

namespace {

const QString kKey = QStringLiteral("keyboard_pushButton_");

class KeyboardTest : public AccessTest {
protected:
    void keys(Keyboard_init *kb, const QStringList &names) { touchKeys(kb->ui, names, kKey); }
    QString caption(Keyboard_init *kb, const char *key) const {
        QAbstractButton *b = kb->key(kKey + QLatin1String(key));
        return b ? b->text() : QStringLiteral("<missing>");
    }
};

// Caps and symbol layers in every order that matters; captions of q, the
// ampersand key (u), a and m after each step.
TEST_F(KeyboardTest, CapsAndSymbolLayers) {
    Keyboard *kb = &w.root().keyboard();
    const struct {
        const char *press; // "caps" or "symbols"
        const char *q, *u, *a, *m, *symbolsCaption;
    } steps[] = {
        {"symbols", "!", "&&", "~", "/", "abc"},
        {"symbols", "q", "u", "a", "m", "!?@#$"},
        {"caps", "Q", "U", "A", "M", "!?@#$"},
        {"symbols", "!", "&&", "~", "/", "abc"},
        {"symbols", "Q", "U", "A", "M", "!?@#$"}, // caps survives the symbol layer
        {"symbols", "!", "&&", "~", "/", "abc"},
        {"caps", "!", "&&", "~", "/", "abc"},     // symbols stay when caps changes
        {"symbols", "q", "u", "a", "m", "!?@#$"}, // ... and the letters come back in the new case
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.press);
        keys(kb, {QLatin1String(s.press)});
        EXPECT_EQ(caption(kb, "q"), s.q);
        EXPECT_EQ(caption(kb, "u"), s.u);
        EXPECT_EQ(caption(kb, "a"), s.a);
        EXPECT_EQ(caption(kb, "m"), s.m);
        EXPECT_EQ(caption(kb, "symbols"), s.symbolsCaption);
    }
    EXPECT_EQ(kb->Caps_num, 0);
    EXPECT_EQ(kb->Symbols_num, 0);
    // Every letter key has its symbol.
    QStringList symbols = keyboard::symbolCaptions();
    ASSERT_EQ(symbols.size(), 26);
    EXPECT_EQ(symbols.removeDuplicates(), 0);
}

// The login fields type through the plain keyboard, straight into the field,
// which stays masked; ESC keeps what was typed.
TEST_F(KeyboardTest, PlainKeyboardTypesIntoTheLoginField) {
    auto *pw = find<QLineEdit>(w.root().style().login, "PW_QLine");
    pw->setText("x");
    touch(pw);
    Keyboard *kb = &w.root().keyboard();
    ASSERT_TRUE(kb->isVisible());
    EXPECT_TRUE(kb->isModal());
    // All keys on the 800-line screen, and the password field above them.
    EXPECT_EQ(kb->geometry(), QRect(35, 455, 1110, 345));
    EXPECT_LT(pw->mapToGlobal(QPoint(0, pw->height())).y(), kb->y());
    EXPECT_EQ(w->targetField(), pw);
    keys(kb, {"a", "caps", "b", "caps", "1", "space", "bs", "symbols", "u", "q", "symbols", "dot", "comma"});
    EXPECT_EQ(pw->text(), "xaB1&!.,");
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    keepScreen(w.get(), {w.root().style().login, kb}, "keyboard-plain.png");
    keys(kb, {"ESC"});
    EXPECT_FALSE(kb->isVisible());
    EXPECT_EQ(pw->text(), "xaB1&!.,");
    // Closed, it keeps no window (nor its back buffer) until it opens again.
    EXPECT_TRUE(simtest::waitFor([&] { return !kb->testAttribute(Qt::WA_WState_Created); }));

    pw->clear();
    touch(pw);
    keys(kb, {"bs", "enter"}); // backspace on an empty field; Enter just closes
    EXPECT_EQ(pw->text(), "");
    EXPECT_FALSE(kb->isVisible());
}

TEST_F(KeyboardTest, LineKeyboardHandsItsCopyOverOnEnterOnly) {
    auto *company = find<QLineEdit>(w.get(), "companyEditor");
    company->setText("ACME");
    company->installEventFilter(w.get());
    Keyboard_qline *kb = &w.root().keyboardLine();
    touch(company);
    ASSERT_TRUE(kb->isVisible());
    EXPECT_EQ(kb->geometry(), QRect(35, 350, 1120, 450));
    EXPECT_EQ(kb->keyboard_qline->text(), "ACME");
    keys(kb, {"space", "x", "symbols"});
    EXPECT_EQ(company->text(), "ACME");
    keepScreen(w.get(), {kb}, "keyboard-line-symbols.png");
    keys(kb, {"symbols"});
    keys(kb, {"ESC"});
    EXPECT_FALSE(kb->isVisible());
    EXPECT_EQ(company->text(), "ACME");
    EXPECT_EQ(kb->keyboard_qline->text(), "");

    touch(company); // starts again from the field's text
    EXPECT_EQ(kb->keyboard_qline->text(), "ACME");
    keys(kb, {"bs", "bs", "caps", "x", "caps", "enter"});
    EXPECT_EQ(company->text(), "ACX");
    EXPECT_FALSE(kb->isVisible());
    EXPECT_EQ(kb->keyboard_qline->text(), "");
}

TEST_F(KeyboardTest, MemoKeyboardEditsACopyAndOkReplacesTheMemo) {
    auto *memo = find<QTextEdit>(w.get(), "memoEdit");
    memo->setPlainText("oil");
    Memo_Keyboard *kb = &w.root().memoKeyboard();
    QSignalSpy handed(kb, &Memo_Keyboard::memoAccepted);
    touch(memo->viewport());
    ASSERT_TRUE(kb->isVisible());
    EXPECT_EQ(kb->geometry(), QRect(135, 40, 1010, 720));
    EXPECT_EQ(kb->windowTitle(), "Keyboard - Memo");
    EXPECT_EQ(kb->memoEdit->toPlainText(), "oil");
    keys(kb, {"enter", "x"});
    EXPECT_EQ(kb->memoEdit->toPlainText(), "oil x"); // Enter is a space, not a line break
    keepScreen(w.get(), {kb}, "keyboard-memo.png");
    keys(kb, {"Cancel"});
    EXPECT_FALSE(kb->isVisible());
    EXPECT_EQ(memo->toPlainText(), "oil");
    EXPECT_EQ(handed.count(), 0);

    touch(memo->viewport());
    keys(kb, {"space", "g", "u", "n", "OK"});
    EXPECT_FALSE(kb->isVisible());
    EXPECT_EQ(memo->toPlainText(), "oil gun");
    ASSERT_EQ(handed.count(), 1);
    EXPECT_EQ(handed[0][0].toString(), "oil gun");
}

} // namespace
