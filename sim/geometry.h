// Small rigid-body helpers for the virtual controller: 3-vectors, rotation
// matrices and frames, and the pose form the command protocol uses
// (x, y, z in metres; rz, ry, rx in radians, applied as Rz * Ry * Rx).
#pragma once

#include <array>
#include <cmath>

namespace sim {

constexpr double kPi = 3.14159265358979323846;
inline double deg2rad(double d) { return d * kPi / 180.0; }
inline double rad2deg(double r) { return r * 180.0 / kPi; }

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double k, Vec3 a) { return {k * a.x, k * a.y, k * a.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(Vec3 a) { return std::sqrt(dot(a, a)); }

struct Mat3 {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};
Mat3 operator*(const Mat3 &a, const Mat3 &b);
Vec3 operator*(const Mat3 &a, Vec3 v);
Mat3 transpose(const Mat3 &a);
Mat3 rotX(double a);
Mat3 rotY(double a);
Mat3 rotZ(double a);
// Rotation by `angle` about the unit vector `axis`.
Mat3 rotAxis(Vec3 axis, double angle);
// Angle and unit axis of a rotation matrix (axis arbitrary when the angle is 0).
double rotationAngle(const Mat3 &r, Vec3 *axis = nullptr);

struct Frame {
    Mat3 r;
    Vec3 p;
};
Frame operator*(const Frame &a, const Frame &b);
Frame inverse(const Frame &f);

// Cartesian pose: x, y, z (m), rz, ry, rx (rad).
using Pose = std::array<double, 6>;
Frame poseToFrame(const Pose &pose);
Pose frameToPose(const Frame &f);

// Straight-line interpolation between two frames: position linear, orientation
// about the one fixed axis that takes a to b.
Frame interpolate(const Frame &a, const Frame &b, double s);

} // namespace sim
