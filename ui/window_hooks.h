// What the window asks of subsystems built elsewhere. Every member is
// optional: an unset one does nothing, so the window runs on its own.
#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QWidget;

struct WindowHooks {
    // Controller link
    std::function<void()> teachModeOn;
    std::function<void()> teachModeOff;
    // Teaching page and viewer
    std::function<void()> redrawTeachFileTable;
    std::function<void()> reloadSelectedTarget;
    std::function<void()> buildViewerList;
    std::function<void()> rollbackTeachTargetWidget;
    // Login and help
    std::function<void()> loginOpen;
    std::function<void()> loginCheck;
    std::function<void()> loginCancel;
    std::function<void()> openHelp;
    // Input widgets; `field` is also the input target beforehand.
    std::function<void(QWidget *field, QPoint topLeft)> openKeypad;
    std::function<void(QWidget *field)> openLineKeyboard;
    std::function<void(QWidget *field)> openPlainKeyboard;
    std::function<void(const QString &text)> openMemoKeyboard;
    // Choosers of the teaching page (their forms are loaded by the window,
    // which closes the posture and tool choosers after the choice).
    std::function<void(int posture)> selectPosture;
    std::function<void(int tool)> selectTool;
    std::function<void(QWidget *form, const QString &buttonName)> crossoverButton;
    std::function<void(QWidget *form)> crossoverApply;
    std::function<void(QWidget *form)> showCrossoverForm;
    // Add-target dialog for the record selected in the position table, and
    // the record editing page's add button.
    std::function<void()> addTargetFromFile;
    std::function<void()> addTargetFromFields;
};
