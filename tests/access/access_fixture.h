// The main window on the real forms with its login, help and input widgets
// connected, in a temporary working directory, and a finger to touch it.
#pragma once

#include "composed_window.h"
#include "model/settings.h"
#include "screen_shot.h"
#include "ui/forms.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "ui/style.h"
#include "work_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <memory>

class AccessTest : public ::testing::Test {
protected:
    void SetUp() override { openWindow({}, {}, {}); }
    void TearDown() override {
        w.reset();
        MsgBox::clearPreparedAnswers();
    }

    void openWindow(const LoginAccount &user, const LoginAccount &engineer, const LoginAccount &expert) {
        w.reset();
        QApplication::setQuitOnLastWindowClosed(false);
        Composition::Options o;
        o.accounts = Composition::Accounts{user, engineer, expert};
        w = ComposedWindow::make(o);
        w->show();
    }

    template <class T = QWidget> T *find(QObject *root, const QString &name) const {
        T *t = root ? root->findChild<T *>(name) : nullptr;
        EXPECT_NE(t, nullptr) << name.toStdString();
        return t;
    }
    // A touch on `widget` as the operator's finger makes it: press, then release.
    static void touch(QWidget *widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    }
    // Touches the buttons `names` of `root` in turn.
    void touchKeys(QObject *root, const QStringList &names, const QString &prefix = QString()) {
        for (const QString &n : names)
            touch(find<QAbstractButton>(root, prefix + n));
    }
    // Touches the button that carries `action` on its bar.
    void touchAction(const char *action) {
        QAction *a = w->action(action);
        ASSERT_NE(a, nullptr) << action;
        for (QToolBar *bar : {w->findChild<QToolBar *>("menu"), w->findChild<QToolBar *>("homeToolbar"),
                              w->findChild<QToolBar *>("tchToolbar")})
            if (QWidget *b = bar->widgetForAction(a)) {
                touch(b);
                return;
            }
        ADD_FAILURE() << action << " is on no bar";
    }

    // The names of the `labels` that hold a decoded picture.
    static QStringList withPictures(const QList<QLabel *> &labels) {
        QStringList names;
        for (QLabel *label : labels)
            if (!label->pixmap(Qt::ReturnByValue).isNull()) names << label->objectName();
        return names;
    }
    // Whether the label with a deferred picture looks as a label of its own
    // that shows the whole picture file the form gives it.
    static void expectLooksAsItsFile(QLabel *label) {
        QLabel whole(label->parentWidget());
        whole.setGeometry(label->geometry());
        whole.setAlignment(label->alignment());
        whole.setScaledContents(true);
        whole.setPixmap(QPixmap(label->property(ui::kPictureFile).toString()));
        ASSERT_FALSE(whole.pixmap(Qt::ReturnByValue).isNull());
        EXPECT_EQ(label->grab().toImage(), whole.grab().toImage());
    }

    WorkDir wd;
    ComposedWindow w;
};
