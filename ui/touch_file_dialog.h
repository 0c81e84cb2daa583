// The plain file-open dialog, made usable by touch on the 1280 x 800 screen:
// rows and buttons a finger can hit, columns that fit, and no typing needed.
#pragma once

#include <QString>

class QFileDialog;

namespace ui {

// Sizes `dialog` (Qt's own dialog, not the desktop's) for touch: rows and
// buttons at least kTouchHeight high, the name column taking the room the
// others leave, the file-name field read-only (a touch on a file fills it).
constexpr int kTouchHeight = 48;
void fitForTouch(QFileDialog &dialog);

// The update package chooser: "Select Update File" in `folder`, "*.deb" only.
// Returns the chosen path, or an empty text when cancelled.
QString chooseUpdatePackage(const QString &folder = QStringLiteral("/media/pi"));

} // namespace ui
