// qx90-view: the virtual controller's cell view. Shows the arm of a running
// qx90-sim live, with the taught positions of its teach files; waits for the
// controller when it is not up yet.
#include "sim/view/cell_view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFontDatabase>

#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("qx90-view");
    QCommandLineParser cli;
    cli.setApplicationDescription("Cell view of the virtual QX90 controller");
    cli.addHelpOption();
    const QCommandLineOption port("port", "command port of the controller (names its status record)", "N",
                                  "12345");
    const QCommandLineOption shm("shm-name", "shared-memory object of the status record", "NAME");
    const QCommandLineOption root("root", "the controller's folder tree (teach files in home/USER)", "DIR");
    const QCommandLineOption user("user", "the controller's user account", "NAME", "qx90usr");
    const QCommandLineOption fonts("font-dir", "folder with the pendant's fonts", "DIR");
    const QCommandLineOption geometry("geometry", "window size and place, WxH[+X+Y]", "GEOMETRY", "640x800");
    for (const auto &o : {port, shm, root, user, fonts, geometry})
        cli.addOption(o);
    // Ends the program itself for --help and for an unknown option, so the code below sees only
    // options that parsed.
    cli.process(app);

    simview::ViewOptions options;
    // --shm-name wins over --port. With neither given, the default port makes the name
    // "/qx90sim-12345".
    options.shmName =
        cli.isSet(shm) ? cli.value(shm).toStdString() : "/qx90sim-" + cli.value(port).toStdString();
    // Without --root the folder stays empty and the view shows no teach files; with --root /cell
    // and the default user it is /cell/home/qx90usr.
    if (cli.isSet(root))
        options.teachDir = QDir(cli.value(root)).filePath("home/" + cli.value(user)).toStdString();
    // The fonts are registered before the view is built, because its constructor already sets its
    // font by family name.
    if (cli.isSet(fonts)) {
        const QDir dir(cli.value(fonts));
        for (const QString &f : dir.entryList({"*.ttf", "*.otf"}, QDir::Files))
            QFontDatabase::addApplicationFont(dir.filePath(f));
    }
    simview::CellView view(options);
    // The place is optional but needs both numbers: 800x600 and 800x600+10+-5 match, 800x600+10
    // does not. Without a place cap(3) is empty and the window system chooses one.
    const QRegExp geo("(\\d+)x(\\d+)(?:\\+(-?\\d+)\\+(-?\\d+))?");
    if (!geo.exactMatch(cli.value(geometry))) {
        std::fprintf(stderr, "qx90-view: --geometry takes WxH[+X+Y]\n");
        return 2;
    }
    view.resize(geo.cap(1).toInt(), geo.cap(2).toInt());
    if (!geo.cap(3).isEmpty()) view.move(geo.cap(3).toInt(), geo.cap(4).toInt());
    view.show();
    return app.exec();
}
