// The start-up window: the loading picture with a text box that the start-up
// thread writes its progress into; the thread closes the window when done.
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
    ~initWindow() override;

    QWidget *ui = nullptr;
    QTextEdit *textEdit = nullptr;

public slots:
    void appendLine(const QString &text);

private:
    std::thread thread_;
};
