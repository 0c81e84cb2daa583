/*
 * Shows the kept versions of a teach file in a modal box and hands the chosen one to a restore
 * callback. A button placed beside the viewer's edit button asks a source for the versions; the
 * source answers through a callback, and only then is the box built and run. Row n of the list is
 * element n of the version vector, so the list must not be sorted or filtered. The single line
 * shown for an empty vector has no element behind it and cannot be restored.
 */
#include "ui/teach_versions_dialog.h"

#include "ui/fonts.h"
#include "ui/frame.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// PENDANT_FONT is joined in by literal concatenation, so it has to remain a string literal.
const char *const kButtonSheet =
    "QPushButton { background-color: #203864; color: #FFFFFF; font: bold 16pt " PENDANT_FONT "; }"
    "QPushButton:disabled { background-color: #A6A6A6; }";

} // namespace

// The text has two lines: time, who and note, then what changed. Two changed names "A" and "B"
// give "changed: A, B"; none gives "changed: -".
QString TeachVersionsDialog::lineOf(const TeachVersions::Version &v) {
    QStringList changed;
    for (const std::string &c : v.info.changed)
        changed << QString::fromStdString(c);
    QString what = changed.isEmpty() ? QStringLiteral("-") : changed.join(QStringLiteral(", "));
    // Keeps the second line to 60 characters of names: 60 stay whole, while 75 are cut to 57 plus
    // the three dots.
    if (what.size() > 60) what = what.left(57) + QStringLiteral("...");
    // One arg() call fills the places in a single pass, so a "%1" inside a note is shown as it is
    // and not replaced.
    return QStringLiteral("%1   %2   %3\n%4: %5")
        .arg(QString::fromStdString(v.info.time), QString::fromStdString(v.info.who).trimmed(),
             QString::fromStdString(v.info.note), QStringLiteral("changed"), what);
}

TeachVersionsDialog::TeachVersionsDialog(QWidget *parent, const QString &file_,
                                         std::vector<TeachVersions::Version> versions_, Restore restore)
    : QDialog(parent), restore_(std::move(restore)), file(file_), versions(std::move(versions_)) {
    setObjectName(QStringLiteral("teachVersionsDlg"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setModal(true);
    setFixedSize(900, 640);
    setStyleSheet(QStringLiteral("QDialog { background-color: #CCE1F1; border: 2px solid #203864; }"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Versions of %1").arg(file), this);
    title->setStyleSheet(QStringLiteral("font: bold 18pt " PENDANT_FONT "; color: #203864;"));
    layout->addWidget(title);

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("teachVersionsList"));
    // Touch-sized rows: two lines each, scrolled by dragging the bar.
    list->setStyleSheet(
        QStringLiteral("QListWidget { font: 13pt " PENDANT_FONT "; background: #FFFFFF; }"
                       "QListWidget::item { min-height: 64px; border-bottom: 1px solid #A6A6A6; }"
                       "QListWidget::item:selected { background: #203864; color: #FFFFFF; }"
                       "QScrollBar:vertical { width: 40px; }"));
    for (const TeachVersions::Version &v : versions)
        list->addItem(lineOf(v));
    if (versions.empty()) list->addItem(QStringLiteral("No versions are kept for this file yet."));
    layout->addWidget(list, 1);

    auto *buttons = new QHBoxLayout;
    restoreBtn = new QPushButton(QStringLiteral("Restore"), this);
    restoreBtn->setObjectName(QStringLiteral("teachVersionsRestoreBtn"));
    closeBtn = new QPushButton(QStringLiteral("Close"), this);
    closeBtn->setObjectName(QStringLiteral("teachVersionsCloseBtn"));
    for (QPushButton *b : {restoreBtn, closeBtn}) {
        b->setFixedSize(200, 60);
        b->setStyleSheet(QLatin1String(kButtonSheet));
    }
    restoreBtn->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(restoreBtn);
    buttons->addWidget(closeBtn);
    layout->addLayout(buttons);

    // Row is -1 when nothing is current, and 0 on the placeholder line is not below an empty
    // vector's size, so both keep the button off.
    connect(list, &QListWidget::currentRowChanged, this,
            [this](int row) { restoreBtn->setEnabled(row >= 0 && row < static_cast<int>(versions.size())); });
    connect(restoreBtn, &QPushButton::clicked, this, &TeachVersionsDialog::restoreChosen);
    connect(closeBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Tests the row again and allows for an empty callback. When the callback returns false, for
// instance after the question was declined, the list stays open for another choice.
void TeachVersionsDialog::restoreChosen() {
    const int row = list->currentRow();
    if (row < 0 || row >= static_cast<int>(versions.size()) || !restore_) return;
    if (restore_(versions[static_cast<std::size_t>(row)])) accept();
}

// Does nothing without an edit button in a parent widget, or when a button of the new name is
// already there, so a second call adds no duplicate.
void connectTeachVersions(Frame &frame, VersionsSource withVersions, TeachVersionsDialog::Restore restore) {
    auto *edit = frame.widget<QAbstractButton>(QStringLiteral("viewerEditBtn"));
    if (!edit || !edit->parentWidget() || frame.widget<QPushButton>(QStringLiteral("viewerVersionsBtn")))
        return;
    auto *versions = new QPushButton(QStringLiteral("Versions"), edit->parentWidget());
    // The guard above finds the button by this name, and the teaching page uses the same name to
    // disable it during transfers.
    versions->setObjectName(QStringLiteral("viewerVersionsBtn"));
    // Between the caption and the edit button, as tall as the edit button.
    versions->setGeometry(edit->x() - 170, edit->y(), 160, edit->height());
    versions->setStyleSheet(edit->styleSheet());
    // A child added to a parent that is already visible stays hidden until it is shown.
    versions->show();
    QWidget *window = frame.form() ? frame.form()->window() : nullptr;
    QObject::connect(versions, &QPushButton::clicked, versions, [window, withVersions, restore] {
        if (!withVersions) return;
        // The source may answer later, so the callbacks are captured by value. The box lives on
        // the stack here, which works because exec() returns only once it is closed.
        withVersions([window, restore](const QString &file, const std::vector<TeachVersions::Version> &list) {
            TeachVersionsDialog dialog(window, file, list, restore);
            if (window)
                dialog.move(window->x() + (window->width() - dialog.width()) / 2,
                            window->y() + (window->height() - dialog.height()) / 2);
            dialog.exec();
        });
    });
}
