/*
 * Keeps a window in step with a controller's shared-memory record and a folder of teach files. Two
 * paths feed scene_: poll reads and parses the record, and reloadPositions loads the taught
 * positions at start-up, on file changes, on a choice in the box and when poll asks for it. Both
 * ask for a repaint, and paintEvent does the drawing. Mouse and touch share pressAt_, lastAt_ and
 * dragged_ to tell a tap, which selects a position, from a drag, which moves the camera.
 */
#include "sim/view/cell_view.h"

#include "qx90shm.h"
#include "teach/hrk_exception.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

namespace simview {

namespace {
// Waiting for the controller needs no hurry; a moving arm is read as often as
// the controller publishes, a still one a little less often (a new pose is
// still on the screen well within 50 ms: 10 ms publishing + 25 ms + a frame).
constexpr int kPollMs = 10, kStillMs = 25, kWaitMs = 250;
constexpr double kStillAfter = 0.5; // seconds without a change
// Serves as two limits: how far, as |dx| + |dy|, a press may wander and still be a tap, and how
// near a tap must come to a position. A move of 7 across and 6 down makes 13 and is a drag.
constexpr double kTapPixels = 12;
const char *const kButtonStyle =
    "QPushButton { background: #3672DF; color: white; font-weight: bold; border: 3px solid #2E5599;"
    " border-radius: 5px; }"
    "QPushButton:pressed { background: #78C3FF; border: 3px solid #5B86A8; }";
} // namespace

CellView::CellView(const ViewOptions &options, QWidget *parent) : QWidget(parent), options_(options) {
    clock_.start();
    scene_.setFontFamily(options.fontFamily);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Qt no longer clears the background first, so scene_.paint has to cover the whole widget each
    // time.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle("qx90-view");
    // For a hidden window Qt holds the resize event back until it is shown, so resizeEvent finds
    // the buttons and files_ created below.
    resize(640, 800);
    QFont f(options.fontFamily, 11);
    f.setBold(true);
    setFont(f);

    button("Front", Camera::Preset::Front);
    button("Side", Camera::Preset::Side);
    button("Top", Camera::Preset::Top);
    button("Reset", Camera::Preset::Home);
    files_ = new QComboBox(this);
    files_->setStyleSheet("QComboBox { background: white; border: 2px solid #2E5599; border-radius: 5px;"
                          " padding-left: 6px; }");
    // activated fires for a choice by the user, not for setCurrentIndex, so fillFileChoice can
    // refill the box without calling back into chooseFile. Entry 0, the newest file, is passed on
    // as an empty name.
    connect(files_, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { chooseFile(i <= 0 ? std::string() : files_->itemText(i).toStdString()); });

    poll_.setTimerType(Qt::PreciseTimer);
    connect(&poll_, &QTimer::timeout, this, &CellView::poll);
    poll_.start(kWaitMs);
    // While the trail fades the picture changes without the controller.
    fade_.setInterval(66);
    connect(&fade_, &QTimer::timeout, this, [this] {
        if (!scene_.fading(now())) fade_.stop();
        // While the arm moves its own frames show the fade as well.
        if (now() - lastPaint_ > 0.05) update();
    });
    // Teach files are replaced by a rename: look again a little later, once.
    reload_.setSingleShot(true);
    reload_.setInterval(150);
    connect(&reload_, &QTimer::timeout, this, &CellView::reloadPositions);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { reload_.start(); });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { reload_.start(); });
    reloadPositions();
    // Shows a running controller without the first 250 ms wait. It has to follow poll_.start,
    // which would put the interval back to kWaitMs.
    poll();
}

QPushButton *CellView::button(const QString &text, Camera::Preset preset) {
    auto *b = new QPushButton(text, this);
    b->setStyleSheet(kButtonStyle);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this, [this, preset] {
        scene_.camera().show(preset);
        cameraChanged();
    });
    buttons_.push_back(b);
    return b;
}

void CellView::poll() {
    char buf[QX90SHM_CAPACITY + 1];
    const int n = qx90shm_read(options_.shmName.c_str(), buf, sizeof buf);
    std::string record = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    if (scene_.connected() && !record.empty() && record == lastRecord_) {
        // With the last change at 12.0 s, equal records are read every 10 ms until 12.5 s and
        // every 25 ms after that, until the state changes again.
        if (now() - lastChange_ > kStillAfter) poll_.setInterval(kStillMs);
        return;
    }
    lastRecord_ = std::move(record);
    // A line that does not parse is handled like an empty or failed read: as no controller.
    const auto state = lastRecord_.empty() ? std::nullopt : parseStatusRecord(lastRecord_);
    const bool connected = state.has_value();
    if (connected != scene_.connected()) {
        scene_.setConnected(connected);
        poll_.setInterval(connected ? kPollMs : kWaitMs);
        if (connected) reloadPositions(); // the controller may have come up with other files
        update();
    }
    if (!state) return;
    const std::string oldKind = scene_.arm().kind();
    if (scene_.setState(*state, now())) {
        if (oldKind != scene_.arm().kind()) reloadPositions(); // joint records depend on the arm
        if (scene_.fading(now()) && !fade_.isActive()) fade_.start();
        lastChange_ = now();
        poll_.setInterval(kPollMs);
        update();
    }
}

void CellView::fillFileChoice() {
    const auto names = options_.teachDir.empty() ? std::vector<std::string>() : teachFiles(options_.teachDir);
    files_->clear();
    files_->addItem("Newest teach file");
    for (const auto &n : names)
        files_->addItem(QString::fromStdString(n));
    const int at = chosen_.empty() ? 0 : files_->findText(QString::fromStdString(chosen_));
    files_->setCurrentIndex(at < 0 ? 0 : at);
}

void CellView::chooseFile(const std::string &name) {
    chosen_ = name;
    // Matches neither -2, used for a missing file, nor a stamp made from a time and a size, so the
    // file is read even if it is already shown.
    loadedStamp_ = -1;
    reloadPositions();
}

void CellView::reloadPositions() {
    fillFileChoice();
    if (options_.teachDir.empty()) return;
    // The folder is the controller's: watched once it is there, never made here.
    const QString dir = QString::fromStdString(options_.teachDir);
    if (watcher_.directories().isEmpty() && QFileInfo(dir).isDir()) watcher_.addPath(dir);
    std::string name = chosen_.empty() ? newestTeachFile(options_.teachDir) : chosen_;
    const QString path =
        QDir(QString::fromStdString(options_.teachDir)).filePath(QString::fromStdString(name));
    const QFileInfo info(path);
    // Time in ms and size are folded into one number, so a change of either alone gives a new
    // stamp; -2 makes a vanished file count as a change too.
    const qint64 stamp = info.exists() ? info.lastModified().toMSecsSinceEpoch() ^ info.size() : -2;
    if (name == loaded_ && stamp == loadedStamp_) return;
    // removePaths warns about an empty list. The path is then added anew because the watcher drops
    // a file that was deleted or replaced by a rename.
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (info.exists()) watcher_.addPath(path);
    loaded_ = name;
    loadedStamp_ = stamp;
    if (name.empty()) {
        scene_.setPositions({}, "");
    } else {
        // A file that fails to load becomes a text in the scene instead of ending the program.
        // loaded_ and loadedStamp_ are already set, so it is not tried again until it changes or
        // is chosen again.
        try {
            scene_.setPositions(loadTaughtPositions(path.toStdString(), scene_.arm()), name);
        } catch (const std::exception &) {
            scene_.setPositionsError(name, "cannot be read");
        }
    }
    update();
}

void CellView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    scene_.paint(p, now());
    ++frames_;
    lastPaint_ = now();
    shown_ = scene_.state();
}

void CellView::resizeEvent(QResizeEvent *) {
    scene_.camera().setViewport(size());
    const int gap = 8, h = 44;
    int x = gap;
    for (QPushButton *b : buttons_) {
        b->setGeometry(x, gap, 76, h);
        x += 76 + gap;
    }
    // After four buttons x is 344, so a window 640 wide leaves 640 - 344 - 8 = 288 for the box;
    // below a width of 492 it stays at 140.
    files_->setGeometry(x, gap, std::max(140, width() - x - gap), h);
    update();
}

void CellView::cameraChanged() { update(); }

void CellView::tap(QPointF at) {
    const int hit = scene_.positionAt(at, kTapPixels);
    if (hit != scene_.selected()) {
        scene_.select(hit);
        update();
    }
}

bool CellView::event(QEvent *e) {
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *t = static_cast<QTouchEvent *>(e);
        const auto &pts = t->touchPoints();
        if (pts.size() >= 2) {
            // Two fingers: spread to zoom, move together to pan.
            const QPointF a = pts[0].pos(), b = pts[1].pos(), a0 = pts[0].lastPos(), b0 = pts[1].lastPos();
            const double d = std::hypot(a.x() - b.x(), a.y() - b.y()),
                         d0 = std::hypot(a0.x() - b0.x(), a0.y() - b0.y());
            // Fingers going from 100 to 150 pixels apart zoom by 1.5. The test avoids dividing by
            // a distance near zero.
            if (d0 > 1) scene_.camera().zoom(d / d0);
            scene_.camera().pan((a + b) / 2 - (a0 + b0) / 2);
            pinching_ = true;
            // Lifting one finger leaves a one-point touch: pinching_ keeps that finger from
            // orbiting, and dragged_ keeps its release from counting as a tap.
            dragged_ = true;
            cameraChanged();
        } else if (pts.size() == 1) {
            const QPointF at = pts[0].pos();
            if (e->type() == QEvent::TouchBegin) {
                pressAt_ = lastAt_ = at;
                dragged_ = pinching_ = false;
            } else if (!pinching_) {
                if ((at - pressAt_).manhattanLength() > kTapPixels) dragged_ = true;
                if (dragged_) {
                    scene_.camera().orbit(at - lastAt_);
                    cameraChanged();
                }
                // Moved on below the tap limit as well, so an orbit starts without a jump from the
                // press point.
                lastAt_ = at;
            }
            if (e->type() == QEvent::TouchEnd && !dragged_) tap(at);
        }
        if (e->type() == QEvent::TouchEnd) pinching_ = false;
        e->accept();
        return true;
    }
    default: return QWidget::event(e);
    }
}

void CellView::mousePressEvent(QMouseEvent *e) {
    pressAt_ = lastAt_ = e->localPos();
    dragged_ = false;
}

void CellView::mouseMoveEvent(QMouseEvent *e) {
    const QPointF at = e->localPos();
    if ((at - pressAt_).manhattanLength() > kTapPixels) dragged_ = true;
    if (!dragged_) return;
    // Left drag orbits; right or middle drag, or left with Shift, pans.
    if ((e->buttons() & (Qt::RightButton | Qt::MiddleButton)) || (e->modifiers() & Qt::ShiftModifier))
        scene_.camera().pan(at - lastAt_);
    else
        scene_.camera().orbit(at - lastAt_);
    lastAt_ = at;
    cameraChanged();
}

void CellView::mouseReleaseEvent(QMouseEvent *e) {
    if (!dragged_) tap(e->localPos());
}

void CellView::wheelEvent(QWheelEvent *e) {
    // A usual wheel notch is 120 units, a factor of about 1.2 (1.0015 to the power 120); the same
    // turn back gives the reciprocal.
    scene_.camera().zoom(std::pow(1.0015, e->angleDelta().y()));
    cameraChanged();
}

} // namespace simview
