#include "sim/kinematics.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

double wrapDeg(double d) {
    // fmod keeps the sign of its first argument, so a negative remainder needs another full turn:
    // -190 gives -10, then 350, then 170.
    double w = std::fmod(d + 180.0, 360.0);
    if (w < 0) w += 360.0;
    return w - 180.0; // [-180, 180)
}

// Six-axis arm with an ortho-parallel base and a spherical wrist. At all-zero
// joints the arm points straight up; J2 and J3 turn about the horizontal axis,
// J4 and J6 about the forearm and the flange, J5 bends the wrist.
class Articulated : public Kinematics {
public:
    Articulated() {
        spec_[0] = {true, false, -170, 170, 200};
        spec_[1] = {true, false, -120, 120, 200};
        // The range passes 180, so inverse() reports a J3 of 185 as -175, and chooseTurns() has to
        // add the turn that brings it back inside.
        spec_[2] = {true, false, -160, 190, 250};
        spec_[3] = {true, false, -190, 190, 400};
        spec_[4] = {true, false, -125, 125, 400};
        spec_[5] = {true, false, -360, 360, 600};
    }
    const char *kind() const override { return "articulated"; }
    // Forearm level, tool pointing down.
    Joints rest() const override { return {0, 0, 90, 0, 90, 0}; }
    int postureCount() const override { return 8; }

    // Finds the wrist centre in the arm's vertical plane, swings it about J1, then goes c4 along
    // the tool's z axis. At all-zero joints the flange is at x = a1 + a2 = 0.090 and z = c1 + c2 +
    // c3 + c4 = 1.145.
    Frame forward(const Joints &q) const override {
        double t1 = deg2rad(q[0]), t2 = deg2rad(q[1]), t3 = deg2rad(q[2]);
        double cx1 = c2 * std::sin(t2) + k * std::sin(t2 + t3 + psi3) + a1;
        double cz1 = c2 * std::cos(t2) + k * std::cos(t2 + t3 + psi3);
        Vec3 c{cx1 * std::cos(t1), cx1 * std::sin(t1), cz1 + c1};
        Mat3 r = rotZ(t1) * rotY(t2 + t3) * rotZ(deg2rad(q[3])) * rotY(deg2rad(q[4])) * rotZ(deg2rad(q[5]));
        return {r, c + c4 * (r * Vec3{0, 0, 1})};
    }

    int posture(const Joints &q) const override {
        double t2 = deg2rad(q[1]), t3 = deg2rad(q[2]);
        int p = 0;
        if (c2 * std::sin(t2) + k * std::sin(t2 + t3 + psi3) + a1 < 0) p |= 1; // wrist behind J1's axis
        if (std::sin(t3 + psi3) < 0) p |= 2;                                   // elbow bent the other way
        if (std::sin(deg2rad(q[4])) < 0) p |= 4;                               // wrist flipped
        return p;
    }

    // Solves J1 to J3 from the wrist centre, which the wrist joints can't move, then J4 to J6 from
    // the rotation that remains. `out` is written only on success.
    bool inverse(const Frame &f, int posture, const Joints &hint, Joints *out) const override {
        Vec3 c = f.p - c4 * (f.r * Vec3{0, 0, 1});
        double rho = std::hypot(c.x, c.y);
        // With the wrist centre on J1's axis any J1 fits, so the hint decides.
        double t1 = rho < 1e-12 ? deg2rad(hint[0]) : std::atan2(c.y, c.x);
        double cx1 = rho;
        // Facing the other way, the arm reaches the same point backwards, so its in-plane distance
        // turns negative.
        if (posture & 1) t1 += kPi, cx1 = -rho;
        double px = cx1 - a1, pz = c.z - c1;
        // Law of cosines: d is the cosine of the angle between the upper arm and the line from
        // elbow to wrist centre. Beyond 1 the target is too far, below -1 too close; the small
        // tolerance admits rounding at full stretch, and the clamp keeps acos defined.
        double d = (px * px + pz * pz - c2 * c2 - k * k) / (2 * c2 * k);
        if (d > 1 + 1e-12 || d < -1 - 1e-12) return false;
        double g = std::acos(std::clamp(d, -1.0, 1.0));
        if (posture & 2) g = -g;
        double a = c2 + k * std::cos(g), b = k * std::sin(g);
        // px = a sin(t2) + b cos(t2) and pz = a cos(t2) - b sin(t2); these two combinations
        // isolate the sine and cosine of t2, scaled alike.
        double t2 = std::atan2(a * px - b * pz, a * pz + b * px);
        double t3 = g - psi3;
        // What is left for the wrist is Rz(t4) Ry(t5) Rz(t6). Its last column holds t4 and t5, its
        // last row t5 and t6.
        Mat3 m = transpose(rotZ(t1) * rotY(t2 + t3)) * f.r;
        double s5 = std::hypot(m.m[0][2], m.m[1][2]);
        double t4, t5, t6;
        if (s5 < 1e-10) {
            // Wrist axes in line: only J4 + J6 (or J6 - J4) is fixed; keep J4.
            t4 = deg2rad(hint[3]);
            if (m.m[2][2] > 0) {
                t5 = 0;
                t6 = std::atan2(m.m[1][0], m.m[0][0]) - t4;
            } else {
                // A half turn of J5 lies outside its range, so solve() reports OutOfRange for it.
                t5 = (posture & 4) ? -kPi : kPi;
                t6 = t4 + std::atan2(m.m[1][0], m.m[1][1]);
            }
        } else if (!(posture & 4)) {
            t5 = std::atan2(s5, m.m[2][2]);
            t4 = std::atan2(m.m[1][2], m.m[0][2]);
            t6 = std::atan2(m.m[2][1], -m.m[2][0]);
        } else {
            // The flipped wrist: J5 changes sign while J4 and J6 each move by half a turn, leaving
            // the flange orientation the same.
            t5 = std::atan2(-s5, m.m[2][2]);
            t4 = std::atan2(-m.m[1][2], -m.m[0][2]);
            t6 = std::atan2(-m.m[2][1], m.m[2][0]);
        }
        *out = {wrapDeg(rad2deg(t1)), wrapDeg(rad2deg(t2)), wrapDeg(rad2deg(t3)),
                wrapDeg(rad2deg(t4)), wrapDeg(rad2deg(t5)), wrapDeg(rad2deg(t6))};
        return true;
    }

    bool singular(const Joints &q) const override {
        double t2 = deg2rad(q[1]), t3 = deg2rad(q[2]);
        // Comparing sines catches both ends, J5 near 0 and near 180 degrees, with one test.
        bool wrist = std::fabs(std::sin(deg2rad(q[4]))) < std::sin(deg2rad(5));
        bool shoulder = std::fabs(c2 * std::sin(t2) + k * std::sin(t2 + t3 + psi3) + a1) < 0.05;
        bool elbow = std::fabs(std::sin(t3 + psi3)) < std::sin(deg2rad(3));
        return wrist || shoulder || elbow;
    }

    // Base, shoulder (J2), elbow (J3), the elbow offset's end, wrist centre
    // (J5), flange (J6): the same chain forward() sums up.
    std::vector<ArmPoint> skeleton(const Joints &q) const override {
        double t1 = deg2rad(q[0]), t2 = deg2rad(q[1]), a = t2 + deg2rad(q[2]);
        Vec3 out{std::cos(t1), std::sin(t1), 0}, up{0, 0, 1}, side{-std::sin(t1), std::cos(t1), 0};
        auto inPlane = [&](double angle) { return std::sin(angle) * out + std::cos(angle) * up; };
        Vec3 shoulder = Vec3{0, 0, c1} + a1 * out;
        Vec3 elbow = shoulder + c2 * inPlane(t2);
        Vec3 bend = elbow + a2 * inPlane(a + kPi / 2);
        Vec3 wrist = bend + c3 * inPlane(a);
        Mat3 r4 = rotZ(t1) * rotY(a) * rotZ(deg2rad(q[3]));
        Frame f = forward(q);
        return {{{0, 0, 0}, up},
                {shoulder, side},
                {elbow, side},
                {bend, inPlane(a)},
                {wrist, r4 * Vec3{0, 1, 0}},
                {f.p, f.r * Vec3{0, 0, 1}}};
    }

    // Lengths in metres: base to shoulder height, shoulder offset, upper arm,
    // elbow offset, forearm to wrist centre, wrist centre to flange.
    static constexpr double c1 = 0.380, a1 = 0.050, c2 = 0.340, a2 = 0.040, c3 = 0.345, c4 = 0.080;
    // The elbow offset and forearm act as one straight link of length k, leaning psi3 (about 6.6
    // degrees) from the forearm. The arm is therefore fully stretched at J3 = -psi3, not at 0.
    const double k = std::hypot(a2, c3);
    const double psi3 = std::atan2(a2, c3);
};

// Four-axis SCARA: two arms turning about vertical axes, a vertical quill J3
// (millimetres down from the top) and the flange roll J4. The flange frame's
// z axis stays vertical, so only x, y, z and rz can be chosen.
class Scara : public Kinematics {
public:
    Scara() {
        spec_[0] = {true, false, -130, 130, 400};
        spec_[1] = {true, false, -145, 145, 500};
        spec_[2] = {true, true, 0, 200, 1000};
        spec_[3] = {true, false, -360, 360, 1500};
        // The missing joints get a range of 0 to 0 because withinLimits() tests them too;
        // inverse() fills them with 0.
        spec_[4] = {false, false, 0, 0, 1};
        spec_[5] = {false, false, 0, 0, 1};
    }
    const char *kind() const override { return "scara"; }
    Joints rest() const override { return {0, 90, 100, 0, 0, 0}; }
    int postureCount() const override { return 2; }

    Frame forward(const Joints &q) const override {
        double t1 = deg2rad(q[0]), t2 = deg2rad(q[1]);
        Vec3 p{l1 * std::cos(t1) + l2 * std::cos(t1 + t2), l1 * std::sin(t1) + l2 * std::sin(t1 + t2),
               z0 - q[2] / 1000.0};
        return {rotZ(t1 + t2 + deg2rad(q[3])), p};
    }

    int posture(const Joints &q) const override { return std::sin(deg2rad(q[1])) < 0 ? 1 : 0; }

    bool inverse(const Frame &f, int posture, const Joints &, Joints *out) const override {
        if (f.r.m[2][2] < 1 - 1e-12) return false; // tilted flange: out of this arm's reach
        // The same law of cosines as for the articulated arm, here in the horizontal plane with J2
        // as the angle.
        double d = (f.p.x * f.p.x + f.p.y * f.p.y - l1 * l1 - l2 * l2) / (2 * l1 * l2);
        if (d > 1 + 1e-12 || d < -1 - 1e-12) return false;
        double t2 = std::acos(std::clamp(d, -1.0, 1.0));
        if (posture & 1) t2 = -t2;
        double t1 = std::atan2(f.p.y, f.p.x) - std::atan2(l2 * std::sin(t2), l1 + l2 * std::cos(t2));
        double t4 = std::atan2(f.r.m[1][0], f.r.m[0][0]) - t1 - t2;
        *out = {
            wrapDeg(rad2deg(t1)), wrapDeg(rad2deg(t2)), (z0 - f.p.z) * 1000.0, wrapDeg(rad2deg(t4)), 0, 0};
        return true;
    }

    bool singular(const Joints &q) const override {
        return std::fabs(std::sin(deg2rad(q[1]))) < std::sin(deg2rad(3));
    }

    // Base, the top of the column (J1), elbow (J2), the quill over the flange
    // (J3, J4), flange.
    std::vector<ArmPoint> skeleton(const Joints &q) const override {
        double t1 = deg2rad(q[0]);
        Vec3 up{0, 0, 1};
        Vec3 flange = forward(q).p;
        return {{{0, 0, 0}, up},
                {{0, 0, armHeight}, {0, 0, 0}},
                {{l1 * std::cos(t1), l1 * std::sin(t1), armHeight}, up},
                {{flange.x, flange.y, armHeight}, up},
                {flange, up}};
    }

    // armHeight: where the arms turn, above the flange's top position.
    static constexpr double l1 = 0.325, l2 = 0.275, z0 = 0.350, armHeight = 0.420;
};

} // namespace

std::unique_ptr<Kinematics> makeKinematics(const std::string &model) {
    // A string shorter than three characters is taken whole and so gets the articulated arm.
    std::string code = model.substr(0, 3);
    if (code == "QMJ" || code == "QMN") return std::make_unique<Scara>();
    return std::make_unique<Articulated>();
}

int turnDigit(unsigned multiturn, int joint) {
    // The digit is a four-bit two's complement number: 7 stays 7, F becomes -1.
    int d = (multiturn >> (4 * joint)) & 0xF;
    return d < 8 ? d : d - 16;
}

unsigned multiturnOf(const Kinematics &k, const Joints &q) {
    unsigned mt = 0;
    for (int i = 0; i < 6; ++i) {
        const JointSpec &s = k.joints()[i];
        if (!s.present || s.linear) continue;
        // floor, not truncation, so that negative turns come out right: 200 gives 1, while -200
        // gives floor(-20 / 360) = -1, stored as F.
        int turn = static_cast<int>(std::floor((q[i] + 180.0) / 360.0));
        mt |= (static_cast<unsigned>(turn) & 0xFu) << (4 * i);
    }
    return mt;
}

Joints chooseTurns(const Kinematics &k, const Joints &base, unsigned multiturn, unsigned option,
                   const Joints &near) {
    Joints q = base;
    for (int i = 0; i < 6; ++i) {
        const JointSpec &s = k.joints()[i];
        if (!s.present || s.linear) continue;
        if ((option >> (4 * i)) & 0xF) {
            // A requested turn is taken even when it leaves the range; solve() then reports
            // OutOfRange.
            q[i] = base[i] + 360.0 * turnDigit(multiturn, i);
            continue;
        }
        // Closest turn to `near`, preferring one inside the range.
        double best = base[i];
        bool bestIn = false;
        for (int t = -2; t <= 2; ++t) {
            double v = base[i] + 360.0 * t;
            bool in = v >= s.min - 1e-9 && v <= s.max + 1e-9;
            // An in-range candidate beats any outside one, and distance decides between equals. On
            // a joint with range -360 to 360, base -170 and near 185 give 190 rather than -170. If
            // none fits, the closest stays.
            if ((in && !bestIn) || (in == bestIn && std::fabs(v - near[i]) < std::fabs(best - near[i])))
                best = v, bestIn = in;
        }
        q[i] = best;
    }
    return q;
}

bool withinLimits(const Kinematics &k, const Joints &q) {
    for (int i = 0; i < 6; ++i) {
        const JointSpec &s = k.joints()[i];
        if (q[i] < s.min - 1e-9 || q[i] > s.max + 1e-9) return false;
    }
    return true;
}

bool nearLimit(const Kinematics &k, const Joints &q, double margin) {
    for (int i = 0; i < 6; ++i) {
        const JointSpec &s = k.joints()[i];
        // Absent joints are skipped, since their empty range would count as near a limit for any
        // positive margin.
        if (s.present && (q[i] < s.min + margin || q[i] > s.max - margin)) return true;
    }
    return false;
}

IkResult solve(const Kinematics &k, const Frame &flange, int posture, unsigned multiturn, unsigned option,
               const Joints &near, Joints *q) {
    Joints base;
    // `near` also serves as the hint for free joints. `*q` is left alone when unreachable, but is
    // filled in when merely out of range.
    if (!k.inverse(flange, posture, near, &base)) return IkResult::Unreachable;
    *q = chooseTurns(k, base, multiturn, option, near);
    return withinLimits(k, *q) ? IkResult::Ok : IkResult::OutOfRange;
}

} // namespace sim
