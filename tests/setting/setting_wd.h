// A working directory of the test's own with the stage's forms, pictures and
// fonts beside it, as the pendant expects them (../_uiFiles, ../image, ../Font).
#pragma once

#include "composed_window.h"
#include "ui/login.h"
#include "ui/mainwindow.h"
#include "ui/msgbox.h"
#include "ui/style.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ScratchWorkdir {
public:
    ScratchWorkdir() {
        const QString stage = QStringLiteral(PENDANT_STAGE_DIR);
        for (const char *dir : {"_uiFiles", "image", "Font"})
            QFile::link(stage + "/" + dir, tmp.filePath(dir));
        QDir(tmp.path()).mkpath("wd");
        QFile::copy(stage + "/wd/org", tmp.filePath("wd/org")); // the template teach file
        previous = QDir::currentPath();
        QDir::setCurrent(tmp.filePath("wd"));
    }
    ~ScratchWorkdir() { QDir::setCurrent(previous); }
    QString path(const QString &name) const { return tmp.filePath("wd/" + name); }

    static QByteArray read(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void write(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private:
    QTemporaryDir tmp;
    QString previous;
};

// Modal boxes take prepared answers and close at once when none is left;
// the record of boxes starts empty.
class PreparedBoxes {
public:
    PreparedBoxes() {
        QApplication::setQuitOnLastWindowClosed(false);
        MsgBox::clearPreparedAnswers();
        MsgBox::clearRecords();
        MsgBox::setDismissUnanswered(true);
    }
    ~PreparedBoxes() {
        MsgBox::clearPreparedAnswers();
        MsgBox::setDismissUnanswered(false);
    }
};

// The login of `level` on `w`, the account's check aside (the login form's
// own tests check that).
inline void logInAs(ComposedWindow &w, login::Level level) {
    w.root().style().enter(level, QStringLiteral("tester"));
}
