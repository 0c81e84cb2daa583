// The cell view's window: the scene, live from the controller's status record
// in shared memory, with camera buttons, touch and mouse handling and the
// choice of teach file. It paints only when what it shows changed.
#pragma once

#include "sim/view/cell_scene.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <string>

namespace simview {

struct ViewOptions {
    std::string shmName = "/qx90sim-12345";
    std::string teachDir; // the controller's program folder; empty: no teach files
    QString fontFamily = "esamanru";
};

class CellView : public QWidget {
public:
    explicit CellView(const ViewOptions &options, QWidget *parent = nullptr);

    CellScene &scene() { return scene_; }
    // Reads the status record now (the timer does this every 10 ms).
    void poll();
    // Reloads the chosen (or the newest) teach file.
    void reloadPositions();
    // Chooses a teach file by name; empty follows the newest.
    void chooseFile(const std::string &name);
    // Paints so far, and the state the last one showed.
    long frames() const { return frames_; }
    const ViewState &shownState() const { return shown_; }
    // True while the picture changes on its own (the trail fading).
    bool animating() const { return fade_.isActive(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    double now() const { return clock_.elapsed() / 1000.0; }
    void cameraChanged();
    void fillFileChoice();
    void tap(QPointF at);
    QPushButton *button(const QString &text, Camera::Preset preset);

    ViewOptions options_;
    CellScene scene_;
    QElapsedTimer clock_;
    QTimer poll_, fade_, reload_;
    QFileSystemWatcher watcher_;
    QComboBox *files_ = nullptr;
    std::vector<QPushButton *> buttons_;
    std::string chosen_; // empty: the newest
    std::string loaded_; // file shown now
    qint64 loadedStamp_ = -1;
    QPointF pressAt_, lastAt_;
    bool dragged_ = false;
    bool pinching_ = false;
    std::string lastRecord_; // the status record read last
    double lastChange_ = 0;  // when the shown state changed last
    long frames_ = 0;
    double lastPaint_ = -1;
    ViewState shown_;
};

} // namespace simview
