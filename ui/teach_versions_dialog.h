// The viewer's "Versions" button and its list: the kept versions of the loaded
// teach file, newest first, each with its time, who and what changed; the
// chosen one can be restored (the teaching page asks, restores and uploads).
#pragma once

#include "teach/teach_versions.h"

#include <QDialog>

#include <functional>
#include <vector>

class Frame;
class QListWidget;
class QPushButton;

class TeachVersionsDialog : public QDialog {
    Q_OBJECT

public:
    // `restore` asks and restores the chosen version; true closes the list.
    using Restore = std::function<bool(const TeachVersions::Version &)>;
    TeachVersionsDialog(QWidget *parent, const QString &file, std::vector<TeachVersions::Version> versions,
                        Restore restore);

    // One line per version, as the list shows it.
    static QString lineOf(const TeachVersions::Version &v);

    QListWidget *list = nullptr;
    QPushButton *restoreBtn = nullptr;
    QPushButton *closeBtn = nullptr;

private:
    void restoreChosen();

    Restore restore_;
    QString file;
    std::vector<TeachVersions::Version> versions;
};

// Adds the "Versions" button (viewerVersionsBtn) beside the viewer's edit
// button; it opens the list for the file loaded last. `withVersions` reads
// the kept versions of that file and hands them over (or says there is no file).
using VersionsSource = std::function<void(
    std::function<void(const QString &file, const std::vector<TeachVersions::Version> &)>)>;
void connectTeachVersions(Frame &frame, VersionsSource withVersions, TeachVersionsDialog::Restore restore);
