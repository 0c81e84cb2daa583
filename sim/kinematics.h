// Arm models of the virtual controller.
//
// Joint values are kept in the operator's units: degrees for rotary joints,
// millimetres for linear ones. Frames are in metres and radians. The posture is
// a small bit set that picks one of the closed-form solutions; the multiturn
// word carries one hexadecimal digit per joint (J1 lowest) giving the joint's
// turn: 0 for [-180, 180), 1 for [180, 540), F for [-540, -180).
#pragma once

#include "sim/geometry.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace sim {

using Joints = std::array<double, 6>;

// A point of the arm's centre line, for drawing it: a joint's centre with its
// axis of turn (or of travel), or a bend of a link (axis zero).
struct ArmPoint {
    Vec3 p;
    Vec3 axis;
};

struct JointSpec {
    bool present = true;
    bool linear = false;
    double min = 0, max = 0; // degrees or mm
    double maxSpeed = 0;     // degrees or mm per second
};

class Kinematics {
public:
    virtual ~Kinematics() = default;
    virtual const char *kind() const = 0;
    virtual int postureCount() const = 0;
    const std::array<JointSpec, 6> &joints() const { return spec_; }

    // Flange frame of the joint values.
    virtual Frame forward(const Joints &q) const = 0;
    // Posture bits of the joint values.
    virtual int posture(const Joints &q) const = 0;
    // Joint values that put the flange at `flange` in `posture`, every rotary
    // joint in [-180, 180). `hint` settles joints a singular pose leaves free.
    // False when the frame is out of reach.
    virtual bool inverse(const Frame &flange, int posture, const Joints &hint, Joints *q) const = 0;
    // Where the arm stands after start-up unless told otherwise.
    virtual Joints rest() const = 0;
    // True near a configuration where the arm loses a degree of freedom.
    virtual bool singular(const Joints &q) const = 0;
    // The arm's centre line from the base on the floor to the flange (the
    // last point is forward(q).p), in metres; point elbowPoint() is the elbow.
    virtual std::vector<ArmPoint> skeleton(const Joints &q) const = 0;
    static constexpr std::size_t elbowPoint() { return 2; }

protected:
    std::array<JointSpec, 6> spec_{};
};

// Model by its code (first three characters of the model string): QMJ and QMN
// are four-axis SCARA arms, every other code the six-axis articulated arm.
std::unique_ptr<Kinematics> makeKinematics(const std::string &modelString);

unsigned multiturnOf(const Kinematics &k, const Joints &q);
int turnDigit(unsigned multiturn, int joint); // -8 ... 7

// Adds whole turns to rotary joints of `base` (each in [-180, 180)): a joint
// whose digit in `option` is non-zero takes the turn of its `multiturn` digit,
// the others the turn closest to `near`.
Joints chooseTurns(const Kinematics &k, const Joints &base, unsigned multiturn, unsigned option,
                   const Joints &near);

bool withinLimits(const Kinematics &k, const Joints &q);
// True when a joint is within `margin` (degrees or mm) of an end of its range.
bool nearLimit(const Kinematics &k, const Joints &q, double margin);

enum class IkResult { Ok, Unreachable, OutOfRange };
// Inverse kinematics with turn selection and range check in one step.
IkResult solve(const Kinematics &k, const Frame &flange, int posture, unsigned multiturn, unsigned option,
               const Joints &near, Joints *q);

} // namespace sim
