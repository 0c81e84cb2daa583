// The picture of the cell: the arm drawn from the controller's kinematics as
// shaded solids, a floor grid with the base frame, the tool-centre point with
// its axes, the taught positions of a teach file with the path through them,
// the trail of the last motion and a legend. Painted with QPainter from a
// perspective projection: no graphics hardware needed.
#pragma once

#include "sim/view/camera.h"
#include "sim/view/taught_positions.h"
#include "sim/view/view_state.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QStringList>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace simview {

// Marks drawn in one flat colour each (no shading), which the tests look for.
namespace colours {
const QColor kTcp(0xFF, 0xC1, 0x07);
const QColor kJointPin(0x20, 0x38, 0x64);
const QColor kReachable(0x2E, 0x9E, 0x4F);
const QColor kUnreachable(0xFF, 0x40, 0x40);
} // namespace colours

class CellScene {
public:
    CellScene();

    // A state from the controller; false when nothing to draw changed.
    bool setState(const ViewState &s, double now);
    // A controller that comes (back) starts without a trail.
    void setConnected(bool connected) {
        connected_ = connected;
        if (!connected) hasState_ = false;
    }
    bool connected() const { return connected_; }
    const ViewState &state() const { return state_; }
    const sim::Kinematics &arm() const { return *arm_; }

    void setPositions(std::vector<TaughtPosition> positions, const std::string &fileName);
    void setPositionsError(const std::string &fileName, const std::string &error);
    const std::vector<TaughtPosition> &positions() const { return positions_; }
    Reach reach(std::size_t i) const { return reach_.at(i); }
    // The position drawn within `radius` px of a screen point (-1: none).
    int positionAt(QPointF screen, double radius) const;
    void select(int index) { selected_ = index; }
    // The lines the view shows for a touched position.
    static QStringList describe(const TaughtPosition &p, Reach reach);
    int selected() const { return selected_; }

    // The trail fades out over this many seconds after the motion.
    static constexpr double kTrailSeconds = 3.0;
    // True while part of the trail is still fading at `now`.
    bool fading(double now) const;

    Camera &camera() { return camera_; }
    const Camera &camera() const { return camera_; }
    void setFontFamily(const QString &family) { family_ = family; }
    void paint(QPainter &p, double now) const;

private:
    struct Face {
        QPolygonF poly;
        double depth;
        QColor colour;
    };
    void addCylinder(std::vector<Face> &out, sim::Vec3 a, sim::Vec3 b, double radius, QColor colour) const;
    void paintArm(QPainter &p) const;
    void paintFloor(QPainter &p) const;
    void paintAxes(QPainter &p, const sim::Frame &f, double length, double width) const;
    void paintPositions(QPainter &p) const;
    void paintTrail(QPainter &p, double now) const;
    void paintOverlay(QPainter &p) const;
    void refreshReach();
    QFont font(int points) const;

    Camera camera_;
    ViewState state_;
    std::unique_ptr<sim::Kinematics> arm_;
    bool connected_ = false;
    bool hasState_ = false;
    std::vector<TaughtPosition> positions_;
    std::vector<Reach> reach_;
    std::string fileName_, fileError_;
    int selected_ = -1;
    struct TrailPoint {
        sim::Vec3 p;
        double t;
    };
    std::deque<TrailPoint> trail_;
    QString family_ = "esamanru";
};

} // namespace simview
