// The cell view's camera: it circles a target point of the cell (yaw about the
// vertical, pitch above the floor, distance) and projects with perspective.
#pragma once

#include "sim/geometry.h"

#include <QPointF>
#include <QSizeF>

namespace simview {

class Camera {
public:
    enum class Preset { Front, Side, Top, Home };

    void setViewport(QSizeF size) { size_ = size; }
    QSizeF viewport() const { return size_; }
    void show(Preset p);
    // Drag by pixels: left-right turns about the vertical, up-down tilts.
    void orbit(QPointF pixels);
    // Moves the target so that the cell follows the pointer by `pixels`.
    void pan(QPointF pixels);
    // factor > 1 comes closer.
    void zoom(double factor);

    // Screen position of a cell point, and its depth along the line of sight
    // (metres; larger is farther). False when the point is behind the camera.
    bool project(sim::Vec3 p, QPointF *screen, double *depth = nullptr) const;
    // Unit vector from the camera towards a cell point (for shading).
    sim::Vec3 eye() const;
    sim::Vec3 forward() const;
    double yaw() const { return yaw_; }
    double pitch() const { return pitch_; }
    double distance() const { return distance_; }

private:
    // Pixels per unit of the tangent of the view angle.
    double focal() const;
    void basis(sim::Vec3 *right, sim::Vec3 *up, sim::Vec3 *fwd) const;

    QSizeF size_{640, 800};
    sim::Vec3 target_{0.2, 0, 0.4};
    double yaw_ = -1.0, pitch_ = 0.4, distance_ = 2.3; // radians, metres
};

} // namespace simview
