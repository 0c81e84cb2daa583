// What a page may ask of the pendant's one window: the main form its widgets
// live in, the status line, the message boxes, the busy overlay, the form's
// actions and where the input widgets write. Pages hold a Frame, never the
// window itself, so a page can be built and tried alone.
#pragma once

#include <QString>
#include <QWidget>

class MsgBox;
class QAction;
class QTableWidgetItem;

class Frame {
public:
    virtual ~Frame() = default;

    // The main form: every named widget of the pages is found in it.
    virtual QWidget *form() const = 0;
    template <class T> T *widget(const QString &name) const {
        QWidget *f = form();
        return f ? f->template findChild<T *>(name) : nullptr;
    }
    // The form's action of that name (nullptr when absent).
    virtual QAction *action(const QString &name) const = 0;

    virtual MsgBox &messages() = 0;
    // The top bar's status line.
    virtual void showStatus(const QString &text) = 0;
    // The loading overlay with its moving picture, over the page.
    virtual void showBusy(bool on) = 0;

    // Touches on `field` open the input widget its name calls for (keypad,
    // keyboard, chooser) writing into it.
    virtual void routeTouches(QWidget *field) = 0;
    // The field or table cell the input widgets write into; setting one clears the other.
    virtual void setTarget(QWidget *field) = 0;
    virtual void setTarget(QTableWidgetItem *cell) = 0;
    // What setTarget set last: the field, or the cell (never both).
    virtual QWidget *targetField() const = 0;
    virtual QTableWidgetItem *targetCell() const = 0;
};
