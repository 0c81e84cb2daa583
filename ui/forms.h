// Run-time loading of the pendant's form files and lookups into them.
#pragma once

#include <QString>
#include <QWidget>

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

} // namespace ui
