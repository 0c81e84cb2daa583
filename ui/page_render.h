// Pictures of the pendant's own screens: every page of the main form in a
// 1280 x 800 window with the pendant's bars, and every sub-form at its size.
// Used by the render-pages tool (help pictures, review) and by the form tests.
// Needs a QApplication; forms and pictures are found relative to the current
// directory (../_uiFiles, ../image), as the pendant finds them.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace ui {

// A screen to take: the main form set up by `prepare` (show a page, a panel,
// some sample rows), or a sub-form file shown alone or over a page.
struct Screen {
    QString name;
    QString form;                               // file in the form folder, e.g. "TP_9.ui"
    std::function<void(QWidget *)> prepare;     // may be empty
    QString overForm;                           // sub-form drawn over the main form (empty: none)
    std::function<void(QWidget *)> prepareBack; // set-up of the page behind `overForm`
    int overX = -1, overY = -1;                 // where the pendant places `overForm`; -1: centred
};

// Every page of the main form and every sub-form, plain as the forms make them.
std::vector<Screen> reviewShots();
// The screens the help pages show, named after their picture files.
std::vector<Screen> helpShots();

// Takes one screen; on failure the image is null and `error` says why.
QImage takeShot(const Screen &screen, QString *error = nullptr);

// Writes every shot as <folder>/<name>.png (whole file, renamed into place);
// returns the number of failures, each printed on standard error.
int writeShots(const std::vector<Screen> &screens, const QString &folder);

// One sheet with every picture under `imageDir` on a grey ground, for looking over them.
QImage pictureSheet(const QString &imageDir);

} // namespace ui
