// The viewer's "Versions" button and its list: the kept versions of the loaded
// teach file, newest first, each with its time, who and what changed; the
// chosen one can be restored (the teaching page asks, restores and uploads).
#pragma once

#include "teach/teach_versions.h"

#include <QDialog>

#include <vector>

class MainWindow;
class QListWidget;
class QPushButton;

class TeachVersionsDialog : public QDialog {
    Q_OBJECT

public:
    TeachVersionsDialog(MainWindow *mw, const QString &file, std::vector<TeachVersions::Version> versions);

    // One line per version, as the list shows it.
    static QString lineOf(const TeachVersions::Version &v);

    QListWidget *list = nullptr;
    QPushButton *restoreBtn = nullptr;
    QPushButton *closeBtn = nullptr;

private:
    void restoreChosen();

    MainWindow *mw;
    QString file;
    std::vector<TeachVersions::Version> versions;
};

// Adds the "Versions" button (viewerVersionsBtn) beside the viewer's edit
// button; it opens the list for the file loaded last.
void connectTeachVersions(MainWindow *mw);
