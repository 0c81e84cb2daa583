/*
 * Turns points of the cell into screen pixels for a viewer circling a target. Dragging, zooming
 * and presets change only yaw, pitch, distance and target; basis() derives the view directions
 * from them on each call, so no derived value can go stale. project() measures a point from eye()
 * along those directions and scales it by focal(), which follows the viewport's shorter side.
 */
#include "sim/view/camera.h"

#include <algorithm>
#include <cmath>

namespace simview {

using sim::Vec3;

namespace {
constexpr double kFieldOfView = 0.6; // radians across the shorter side
constexpr double kMaxPitch = 1.5607; // just short of straight down
} // namespace

void Camera::show(Preset p) {
    switch (p) {
    case Preset::Front: yaw_ = 0, pitch_ = 0.05; break; // looking along -x
    case Preset::Side: yaw_ = -sim::kPi / 2, pitch_ = 0.05; break;
    case Preset::Top: yaw_ = 0, pitch_ = kMaxPitch; break;
    case Preset::Home: yaw_ = -1.0, pitch_ = 0.4; break;
    }
    // Every preset also drops earlier panning and zooming.
    target_ = {0.2, 0, 0.4};
    distance_ = 2.3;
}

void Camera::orbit(QPointF px) {
    yaw_ -= px.x() * 0.008;
    pitch_ = std::clamp(pitch_ + px.y() * 0.008, -0.3, kMaxPitch);
}

void Camera::pan(QPointF px) {
    Vec3 right, up, fwd;
    basis(&right, &up, &fwd);
    // Metres per pixel at the target's depth: 2.3 m in a 640 x 800 viewport gives about 0.0022.
    // The target moves against the drag, so the cell follows the pointer.
    const double perPixel = distance_ / focal();
    target_ = target_ - (px.x() * perPixel) * right + (px.y() * perPixel) * up;
}

void Camera::zoom(double factor) {
    if (factor > 0) distance_ = std::clamp(distance_ / factor, 0.3, 12.0);
}

double Camera::focal() const {
    return 0.5 * std::min(size_.width(), size_.height()) / std::tan(kFieldOfView / 2);
}

void Camera::basis(Vec3 *right, Vec3 *up, Vec3 *fwd) const {
    // The camera sits at yaw (from +x about +z) and pitch above the target.
    const double cp = std::cos(pitch_), sp = std::sin(pitch_), cy = std::cos(yaw_), sy = std::sin(yaw_);
    *fwd = Vec3{-cp * cy, -cp * sy, -sp};
    *right = Vec3{-sy, cy, 0};
    *up = sim::cross(*right, *fwd);
}

Vec3 Camera::forward() const {
    Vec3 r, u, f;
    basis(&r, &u, &f);
    return f;
}

Vec3 Camera::eye() const { return target_ - distance_ * forward(); }

bool Camera::project(Vec3 p, QPointF *screen, double *depth) const {
    Vec3 right, up, fwd;
    basis(&right, &up, &fwd);
    const Vec3 d = p - eye();
    const double z = sim::dot(d, fwd);
    if (depth) *depth = z;
    // Keeps the division below away from zero and points behind from appearing mirrored; depth is
    // already written, *screen is not.
    if (z < 0.05) return false;
    const double f = focal();
    *screen =
        QPointF(size_.width() / 2 + f * sim::dot(d, right) / z, size_.height() / 2 - f * sim::dot(d, up) / z);
    return true;
}

} // namespace simview
