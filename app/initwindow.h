// The start-up window: the loading picture with a text box that the start-up
// thread writes its progress into; the thread closes the window when done.
// On the panel (eglfs) the program's first window carries the screen for the
// program's whole life: the pendant keeps this one, hidden, behind the main
// window and shows its failures in it instead of in a window of their own.
#pragma once

#include "app/startup.h"

#include <QDialog>
#include <thread>

class QTextEdit;

class initWindow : public QDialog {
    Q_OBJECT
public:
    // Builds the window from "../_uiFiles/init.ui" and starts the start-up
    // thread with `ctx` (its `append` is set here).
    explicit initWindow(StartupContext ctx, QWidget *parent = nullptr);
    // The same screen telling why start-up ended (no thread); a touch closes
    // it, and so does the program clock after `seconds`, so that an
    // unattended pendant ends and its start-up unit tries again.
    explicit initWindow(const QString &failure, double seconds = 30.0, QWidget *parent = nullptr);
    ~initWindow() override;

    // Tells why start-up ended, as the second constructor does, on this
    // window; exec() shows it.
    void showFailure(const QString &failure, double seconds = 30.0);

    QWidget *ui = nullptr;
    QTextEdit *textEdit = nullptr;

public slots:
    void appendLine(const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    // Closing waits for the start-up thread, which closes it as its last step.
    void done(int result) override;

private:
    void setUpLook();

    bool closeOnTouch_ = false;
    std::thread thread_;
};
