// Keeps a picture of the screen as the operator sees it (the window with the
// given windows drawn over it at their places) in $PENDANT_TEST_OUTPUT, for a
// reviewer to look at. Does nothing when that folder is not set.
#pragma once

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

inline void keepScreen(QWidget *window, const QList<QWidget *> &over, const QString &name) {
    const QByteArray out = qgetenv("PENDANT_TEST_OUTPUT");
    if (out.isEmpty() || !window) return;
    QDir().mkpath(QString::fromLocal8Bit(out));
    QPixmap screen = window->grab();
    QPainter p(&screen);
    for (QWidget *w : over)
        if (w && w->isVisible()) p.drawPixmap(w->pos(), w->grab());
    p.end();
    screen.save(QString::fromLocal8Bit(out) + "/" + name);
}
