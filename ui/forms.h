// Run-time loading of the pendant's form files and lookups into them.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class QDialog;

namespace ui {

// Folder of the form files, relative to the working directory.
QString formDir();
// Loads "../_uiFiles/<fileName>"; nullptr (and a warning) when it is missing or broken.
QWidget *loadForm(const QString &fileName, QWidget *parent = nullptr);

// Shows the page named `pageName` of the stacked widget `stackName` under `root`.
// Returns false when either is missing.
bool showPanel(QObject *root, const QString &stackName, const QString &pageName);
// Sets the current index of the stacked or tab widget `name` under `root`.
bool setPageIndex(QObject *root, const QString &name, int index);
// Style sheet of the widget `name` under `root`, if it exists.
bool setSheet(QObject *root, const QString &name, const QString &sheet);

// Puts the form `fileName` inside `dialog` (no margins, the dialog fixed at
// the form's size) and gives the dialog the form's object name and title.
// Returns the form, or nullptr when it could not be loaded.
QWidget *embedForm(QDialog *dialog, const QString &fileName);
// Shows an input widget as every one opens: frameless, on top and
// application-modal, with its top-left corner at `topLeft`.
void showInputWidget(QWidget *w, QPoint topLeft);

} // namespace ui
