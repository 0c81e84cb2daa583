/*
 * Links the history's two signals to the form's history box, whichever of three widget kinds it
 * is.
 */
#include "ui/history_box.h"

#include "model/history.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace ui {

// Call once per history and form: each call adds new connections, so a second one would show every
// line twice.
void showHistoryIn(History &history, QWidget *form) {
    QWidget *box = form ? form->findChild<QWidget *>(QStringLiteral("historyLine")) : nullptr;
    if (!box) return;
    // The box is the context: a line recorded on a worker thread is queued to it.
    QObject::connect(&history, &History::shown, box, [box](const QString &line) {
        if (auto *te = qobject_cast<QTextEdit *>(box))
            te->append(line);
        else if (auto *pe = qobject_cast<QPlainTextEdit *>(box))
            pe->appendPlainText(line);
        else if (auto *lw = qobject_cast<QListWidget *>(box))
            lw->addItem(line);
    });
    // With the box as context, Qt ends the connection when the box is destroyed, so the captured
    // pointer is not used afterwards.
    QObject::connect(&history, &History::cleared, box, [box] {
        if (auto *te = qobject_cast<QTextEdit *>(box))
            te->clear();
        else if (auto *pe = qobject_cast<QPlainTextEdit *>(box))
            pe->clear();
        else if (auto *lw = qobject_cast<QListWidget *>(box))
            lw->clear();
    });
}

} // namespace ui
