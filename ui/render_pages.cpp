// render-pages: pictures of the pendant's own screens, made offscreen.
//
//   render-pages [--wd DIR] [--out DIR] [--help DIR] [--sheet FILE]
//
//   --wd DIR     run in DIR, the pendant's working directory (forms, pictures and
//                fonts are taken from ../_uiFiles, ../image, ../Font); default: here
//   --out DIR    every page of the main form (1280 x 800) and every sub-form at its
//                own size, as DIR/<name>.png
//   --help DIR   the help viewer's screen pictures (mainPage1.png ... settingPage.png)
//   --sheet FILE all staged pictures on one sheet, for looking them over
#include "ui/fonts.h"
#include "ui/page_render.h"

#include <QApplication>
#include <QDir>
#include <QSaveFile>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString wd, out, help, sheet;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--wd") && hasValue)
            wd = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--out") && hasValue)
            out = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--help") && hasValue)
            help = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--sheet") && hasValue)
            sheet = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr, "usage: render-pages [--wd DIR] [--out DIR] [--help DIR] [--sheet FILE]\n");
            return 2;
        }
    }
    // Relative output folders mean the caller's folder, not the working directory chosen here.
    const QDir caller = QDir::current();
    auto absolute = [&caller](const QString &p) { return p.isEmpty() ? p : caller.absoluteFilePath(p); };
    out = absolute(out);
    help = absolute(help);
    sheet = absolute(sheet);
    if (out.isEmpty() && help.isEmpty() && sheet.isEmpty()) out = caller.absoluteFilePath("pages");
    if (!wd.isEmpty() && !QDir::setCurrent(wd)) {
        std::fprintf(stderr, "render-pages: no folder %s\n", qPrintable(wd));
        return 1;
    }
    if (ui::registerPendantFonts().isEmpty())
        std::fprintf(stderr, "render-pages: fonts missing in ../Font\n");

    int failures = 0;
    if (!out.isEmpty()) {
        const auto shots = ui::reviewShots();
        failures += ui::writeShots(shots, out);
        std::printf("%d screens written to %s\n", int(shots.size()), qPrintable(out));
    }
    if (!help.isEmpty()) {
        const auto shots = ui::helpShots();
        failures += ui::writeShots(shots, help);
        std::printf("%d help pictures written to %s\n", int(shots.size()), qPrintable(help));
    }
    if (!sheet.isEmpty()) {
        QSaveFile file(sheet);
        if (!file.open(QIODevice::WriteOnly) || !ui::pictureSheet("../image").save(&file, "PNG") ||
            !file.commit())
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
