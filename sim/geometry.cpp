/*
 * Implements rotation matrices, rigid frames and the conversion between a frame and the six-value
 * pose. inverse() and interpolate() use a transpose as the inverse of a rotation, so the matrices
 * they get must be orthonormal. rotationAngle() and rotAxis() undo each other, and interpolate()
 * chains them to turn evenly from one orientation to the other.
 */
#include "sim/geometry.h"

#include <algorithm>

namespace sim {

Mat3 operator*(const Mat3 &a, const Mat3 &b) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

Vec3 operator*(const Mat3 &a, Vec3 v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
            a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

Mat3 transpose(const Mat3 &a) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[j][i];
    return r;
}

// Sets just the four elements that differ from the identity a new Mat3 starts as; rotY and rotZ do
// the same.
Mat3 rotX(double a) {
    double c = std::cos(a), s = std::sin(a);
    Mat3 r;
    r.m[1][1] = c, r.m[1][2] = -s, r.m[2][1] = s, r.m[2][2] = c;
    return r;
}

Mat3 rotY(double a) {
    double c = std::cos(a), s = std::sin(a);
    Mat3 r;
    r.m[0][0] = c, r.m[0][2] = s, r.m[2][0] = -s, r.m[2][2] = c;
    return r;
}

Mat3 rotZ(double a) {
    double c = std::cos(a), s = std::sin(a);
    Mat3 r;
    r.m[0][0] = c, r.m[0][1] = -s, r.m[1][0] = s, r.m[1][1] = c;
    return r;
}

Mat3 rotAxis(Vec3 k, double a) {
    double c = std::cos(a), s = std::sin(a), v = 1 - c;
    Mat3 r;
    r.m[0][0] = k.x * k.x * v + c, r.m[0][1] = k.x * k.y * v - k.z * s, r.m[0][2] = k.x * k.z * v + k.y * s;
    r.m[1][0] = k.y * k.x * v + k.z * s, r.m[1][1] = k.y * k.y * v + c, r.m[1][2] = k.y * k.z * v - k.x * s;
    r.m[2][0] = k.z * k.x * v - k.y * s, r.m[2][1] = k.z * k.y * v + k.x * s, r.m[2][2] = k.z * k.z * v + c;
    return r;
}

double rotationAngle(const Mat3 &r, Vec3 *axis) {
    double tr = r.m[0][0] + r.m[1][1] + r.m[2][2];
    // For a turn by angle a about unit axis k, w is 2 sin(a) k and the trace is 1 + 2 cos(a).
    // Feeding both sine and cosine to atan2 keeps the angle, 0 to pi, accurate near both ends,
    // where acos alone loses digits.
    Vec3 w{r.m[2][1] - r.m[1][2], r.m[0][2] - r.m[2][0], r.m[1][0] - r.m[0][1]};
    double s = norm(w) / 2, c = (tr - 1) / 2;
    double angle = std::atan2(s, std::clamp(c, -1.0, 1.0));
    if (axis) {
        if (s > 1e-9) {
            *axis = (1.0 / (2 * s)) * w;
        } else if (c > 0) {
            *axis = {0, 0, 1};
        } else {
            // Half turn: the axis is the column of R + I with the largest norm.
            Vec3 best{};
            double bestN = -1;
            for (int j = 0; j < 3; ++j) {
                Vec3 col{r.m[0][j] + (j == 0), r.m[1][j] + (j == 1), r.m[2][j] + (j == 2)};
                if (norm(col) > bestN) bestN = norm(col), best = col;
            }
            *axis = (1.0 / bestN) * best;
        }
    }
    return angle;
}

Frame operator*(const Frame &a, const Frame &b) { return {a.r * b.r, a.r * b.p + a.p}; }

Frame inverse(const Frame &f) {
    Mat3 rt = transpose(f.r);
    return {rt, -1.0 * (rt * f.p)};
}

Frame poseToFrame(const Pose &p) { return {rotZ(p[3]) * rotY(p[4]) * rotX(p[5]), {p[0], p[1], p[2]}}; }

Pose frameToPose(const Frame &f) {
    const auto &m = f.r.m;
    // The hypot is |cos ry|, which keeps ry within -pi/2 to pi/2.
    double ry = std::atan2(-m[2][0], std::hypot(m[0][0], m[1][0]));
    double rz, rx;
    if (std::hypot(m[0][0], m[1][0]) > 1e-12) {
        rz = std::atan2(m[1][0], m[0][0]);
        rx = std::atan2(m[2][1], m[2][2]);
    } else {
        // Gimbal lock: only rz - rx (or rz + rx) is defined; put it all into rz.
        rx = 0;
        rz = std::atan2(-m[0][1], m[1][1]);
    }
    return {f.p.x, f.p.y, f.p.z, rz, ry, rx};
}

Frame interpolate(const Frame &a, const Frame &b, double s) {
    Vec3 axis;
    // The relative rotation is expressed in a's axes, so it is applied on the right of a.r below.
    double angle = rotationAngle(transpose(a.r) * b.r, &axis);
    return {a.r * rotAxis(axis, angle * s), a.p + s * (b.p - a.p)};
}

} // namespace sim
