// The command set of the JSON command server as a table: per command its
// identifier (its name comes with it, link/command_ids.h), parameter layout (sim/command_args.h), what the
// session must hold, and the handler that runs it on the controller state.
#pragma once

#include "link/command_ids.h"
#include "platform/pyjson.h"
#include "sim/command_args.h"
#include "sim/controller_state.h"

#include <mutex>

namespace sim {

// What a command needs before it runs: nothing, the robot permission, or the
// permission and an arm that may move.
enum class Needs { Nothing, Permission, Motion };

// One request being run. Its handler reads `args` in layout order.
struct Call {
    ControllerState &st;
    std::unique_lock<std::mutex> &lock; // held; a handler may wait on it
    int session;
    int cmd;
    Args args;
};

struct CommandSpec {
    int id;
    const char *layout;
    Needs needs;
    pyjson::Value (*run)(Call &);
    const char *name() const { return rblib3::commandName(id); }
};

// The table row of command `id`, nullptr outside the set.
const CommandSpec *findCommandSpec(int id);

// Runs one request on `st` (locked by `lk`) and returns its result list.
pyjson::Value runCommand(ControllerState &st, std::unique_lock<std::mutex> &lk, int session, int cmd,
                         const pyjson::Value &params);

// Result lists.
inline pyjson::Value ok() { return pyjson::Value::array({true}); }
inline pyjson::Value fail(Outcome o) { return pyjson::Value::array({false, o.group, o.code}); }
inline pyjson::Value result(Outcome o) { return o.ok() ? ok() : fail(o); }
pyjson::Value poseResult(const ControllerState &st, const Joints &q, bool withMultiturn);
pyjson::Value jointsResult(const ControllerState &st, const Joints &q);

// Motion commands (sim/motion_commands.cpp).
namespace motion_commands {
pyjson::Value moveJoints(Call &c);         // plsmove, mtrmove, jntmove
pyjson::Value moveJointsRelative(Call &c); // jntrmove, jntrmove_wo_chk
pyjson::Value movePose(Call &c);           // ptpmove, ptpmove_mt
pyjson::Value moveLine(Call &c);           // cpmove, optcpmove
pyjson::Value moveRelative(Call &c);       // trmove, cprmove
pyjson::Value moveArc(Call &c);            // arcmove, cirmove
pyjson::Value planPose(Call &c);           // ptpplan, ptpplan_mt
pyjson::Value planLine(Call &c);           // cpplan, optcpplan
pyjson::Value planPoseFrom(Call &c);       // ptpplan_w_sp, ptpplan_w_sp_mt
pyjson::Value planLineFrom(Call &c);       // cpplan_w_sp
pyjson::Value planRelative(Call &c);       // cprplan, cprplan_w_sp
pyjson::Value jointsToPose(Call &c);       // j2r, j2r_mt
pyjson::Value poseToJoints(Call &c);       // r2j, r2j_mt
pyjson::Value multiturn(Call &c);          // getmt
} // namespace motion_commands

} // namespace sim
