// The pendant's main form alone, as a page sees the window: a page built on
// it is tried without the window, the bars or any other page.
#pragma once

#include "ui/forms.h"
#include "ui/frame.h"
#include "ui/msgbox.h"

#include <QAction>
#include <QPointer>
#include <QString>
#include <QTableWidgetItem>

#include <memory>

class FormFrame : public Frame {
public:
    explicit FormFrame(const QString &file = QStringLiteral("TP_9.ui")) : form_(ui::loadForm(file)) {}

    QWidget *form() const override { return form_.get(); }
    QAction *action(const QString &name) const override {
        return form_ ? form_->findChild<QAction *>(name) : nullptr;
    }
    MsgBox &messages() override { return messages_; }
    void showStatus(const QString &text) override { status_ = text; }
    void showBusy(bool on) override {
        busy_ = on;
        busyCalls << on;
    }
    void routeTouches(QWidget *field) override {
        if (field) routed << field->objectName();
    }
    void setTarget(QWidget *field) override {
        field_ = field;
        cell_ = nullptr;
    }
    void setTarget(QTableWidgetItem *cell) override {
        field_ = nullptr;
        cell_ = cell;
    }
    QWidget *targetField() const override { return field_; }
    QTableWidgetItem *targetCell() const override { return cell_; }

    // The status line's text and the busy state as the page left them.
    QString status() const { return status_; }
    bool busy() const { return busy_; }
    // Every busy call in order, and the fields whose touches were routed to the input widgets.
    QList<bool> busyCalls;
    QStringList routed;

private:
    std::unique_ptr<QWidget> form_;
    MsgBox messages_;
    QString status_;
    bool busy_ = false;
    QPointer<QWidget> field_;
    QTableWidgetItem *cell_ = nullptr;
};
