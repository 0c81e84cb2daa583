// Run-time loading of the pendant's form files and lookups into them.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>

class QDialog;
class QLabel;
class QStackedWidget;

namespace ui {

// The property naming a label's picture file (a path as the form gives it),
// decoded only while the label is on screen. The model environments switch
// pictures through it too.
inline constexpr char kPictureFile[] = "pictureFile";

// Picks labels by their object names.
using LabelFilter = std::function<bool(const QString &labelName)>;

// Folder of the form files, relative to the working directory.
QString formDir();
// Loads "../_uiFiles/<fileName>"; nullptr (and a warning) when it is missing or broken.
// The pictures of labels whose names `deferPicturesOf` accepts (none when
// empty) are not decoded: each such label keeps its picture's file in the
// property kPictureFile, for showPicture to decode when it is on screen.
QWidget *loadForm(const QString &fileName, QWidget *parent = nullptr,
                  const LabelFilter &deferPicturesOf = {});

// The form text with the pictures of those labels made deferred, as loadForm does.
QByteArray deferPictures(const QByteArray &form, const LabelFilter &deferred);
// Decodes `label`'s deferred picture, once, at the size it is shown; nothing
// when it shows it already. False (and a warning) when the file is unreadable.
bool showPicture(QLabel *label);
// Frees the picture showPicture gave `label`.
void dropPicture(QLabel *label);
// From now on only the deferred pictures on the page `stack` shows are
// decoded; those of the other pages are freed when their page is left.
void picturesFollowPage(QStackedWidget *stack);

// Shows the page named `pageName` of the stacked widget `stackName` under `root`.
// Returns false when either is missing.
bool showPanel(QObject *root, const QString &stackName, const QString &pageName);
// Sets the current index of the stacked or tab widget `name` under `root`.
bool setPageIndex(QObject *root, const QString &name, int index);
// Style sheet of the widget `name` under `root`, if it exists.
bool setSheet(QObject *root, const QString &name, const QString &sheet);

// Runs `destroyWindow` (the window's own QWidget::destroy()) once `window`,
// just hidden, is still hidden when the event loop comes back: a hidden
// top-level window keeps its back buffer; the next show makes a new one.
void freeWhenStillHidden(QWidget *window, const std::function<void()> &destroyWindow);

// Puts the form `fileName` inside `dialog` (no margins, the dialog fixed at
// the form's size) and gives the dialog the form's object name and title;
// `deferPicturesOf` as for loadForm. Returns the form, or nullptr when it could not be loaded.
QWidget *embedForm(QDialog *dialog, const QString &fileName, const LabelFilter &deferPicturesOf = {});
// Shows an input widget as every one opens: frameless, on top and
// application-modal, with its top-left corner at `topLeft`.
void showInputWidget(QWidget *w, QPoint topLeft);

} // namespace ui
