/*
 * Builds a modal chooser for a single .deb file that can be worked with a finger.
 * chooseUpdatePackage creates the dialog, lets fitForTouch restyle it before it is shown, then
 * blocks until the user accepts or cancels.
 */
#include "ui/touch_file_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

namespace ui {

void fitForTouch(QFileDialog &dialog) {
    // Qt's own dialog: the desktop's would bring back small rows and a keyboard-only name field.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Choosing a package must not create, rename or delete anything.
    dialog.setOption(QFileDialog::ReadOnly);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::Detail);
    // With kTouchHeight at 48, arg() puts "48" in every %1 below, so list rows, buttons and fields
    // share one minimum height.
    const QString h = QString::number(kTouchHeight);
    dialog.setStyleSheet(QStringLiteral("QWidget { font-size: 12pt; }"
                                        "QAbstractItemView::item { min-height: %1px; }"
                                        "QPushButton, QComboBox, QLineEdit { min-height: %1px; }"
                                        "QPushButton { min-width: 120px; }"
                                        "QToolButton { min-width: %1px; min-height: %1px; }"
                                        "QScrollBar:vertical { width: 30px; }"
                                        "QScrollBar:horizontal { height: 30px; }")
                             .arg(h));
    dialog.resize(1100, 700);
    // Found by the object name Qt gives its own widget; without a match the columns keep their
    // defaults.
    if (auto *tree = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        tree->setUniformRowHeights(true);
        QHeaderView *header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Must come after the call for all sections, which would set column 0 back to its content
        // width.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
        name->setReadOnly(true);
        name->setFocusPolicy(Qt::NoFocus);
    }
}

QString chooseUpdatePackage(const QString &folder) {
    QFileDialog dialog(nullptr, QStringLiteral("Select Update File"), folder,
                       QStringLiteral("debian files (*.deb)"));
    fitForTouch(dialog);
    if (dialog.exec() != QDialog::Accepted) return QString();
    // value(0) yields an empty text if the list is empty, where first() would need an element.
    return dialog.selectedFiles().value(0);
}

} // namespace ui
