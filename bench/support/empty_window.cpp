// The baseline of the benchmarks that watch the pendant: an empty Qt window of
// the pendant's size and nothing else linked in. Says "visited" once shown,
// then waits to be stopped.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.resize(1280, 800);
    w.show();
    QTimer::singleShot(0, [] {
        std::printf("visited\n");
        std::fflush(stdout);
    });
    return app.exec();
}
