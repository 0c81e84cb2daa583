// Plans the motions the command set asks for: joint moves, straight lines and
// circles of the tool centre, and the joints for a Cartesian target. Plain
// computation over the arm model, the active tool and the orientation speed.
#pragma once

#include "sim/motion_queue.h"

#include <memory>

namespace sim {

struct Tail {
    double speed, acc, dec;
};

// A Cartesian target as the command protocol gives it.
struct PoseArg {
    Pose pose{};
    int posture = -1;
    long long coord = -1;
    unsigned multiturn = 0;
    unsigned option = 0;
};

class Planner {
public:
    Planner(const Kinematics &kin, const Frame &tool, double orientSpeed)
        : kin_(kin), tool_(tool), orientSpeed_(orientSpeed) {}

    // Tool-centre frame of the joints.
    Frame tcp(const Joints &q) const { return kin_.forward(q) * tool_; }
    // Joint values for a Cartesian target near `near`, turns chosen by the
    // target's multiturn word and solver option.
    bool solvePose(const PoseArg &pa, const Joints &near, Joints *q, Outcome *err) const;

    std::unique_ptr<Motion> joint(const Joints &from, const Joints &to, const Tail &t, Outcome *err) const;
    std::unique_ptr<Motion> cartesian(const Joints &from, std::unique_ptr<Path> path, int posture,
                                      const Tail &t, Outcome *err) const;
    // Joint move to a Cartesian target; straight line to a frame.
    std::unique_ptr<Motion> toPose(const Joints &from, const PoseArg &pa, const Tail &t, Outcome *err) const;
    std::unique_ptr<Motion> line(const Joints &from, const Frame &to, int posture, const Tail &t,
                                 Outcome *err) const;
    // Circle from the tool centre at `from` through `pass` to `end`, or the
    // whole circle through both with `full`; nullptr when the points lie in a line.
    std::unique_ptr<Path> arc(const Joints &from, const Pose &pass, const Pose &end, bool full,
                              bool turnWithArc) const;

private:
    int leavingBranch(const Path &path, const Joints &from, int steps) const;
    bool followPath(const Path &path, const Joints &from, int branch, int steps, Joints *end,
                    Outcome *err) const;

    const Kinematics &kin_;
    Frame tool_;
    double orientSpeed_;
};

} // namespace sim
