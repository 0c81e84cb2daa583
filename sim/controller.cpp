#include "sim/controller.h"

#include "platform/clock.h"
#include "platform/thread_name.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace sim {

using pyjson::Value;

namespace {

// Refusal of a request whose parameters do not have the command's layout
// (group 2), or whose numbers no arm could use (group 3).
struct ParamError {
    int code;
    int group = 2;
};

const ParamError kOutOfRange{2, 3};

const Value::Array &list(const Value &v, std::size_t n) {
    if (!v.isArray()) throw ParamError{8};
    if (v.size() != n) throw ParamError{5};
    return v.items();
}

// NaN or an infinity would flow into the arm's state and never leave it.
double real(const Value &v) {
    if (!v.isNumber()) throw ParamError{6};
    const double d = v.asDouble();
    if (!std::isfinite(d)) throw kOutOfRange;
    return d;
}

long long integer(const Value &v) {
    if (!v.isNumber()) throw ParamError{6};
    if (v.isReal()) {
        const double d = v.asDouble();
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) throw kOutOfRange;
    }
    return v.asInt();
}

Value ok() { return Value::array({true}); }
Value fail(int group, int code) { return Value::array({false, group, code}); }

struct Tail {
    double speed, acc, dec;
};

Tail tail(const Value::Array &a, std::size_t at) { return {real(a[at]), real(a[at + 1]), real(a[at + 2])}; }

struct PoseArg {
    Pose pose{};
    int posture = -1;
    long long coord = -1;
    unsigned multiturn = 0;
    unsigned option = 0;
};

PoseArg poseArg(const Value &v, bool withMultiturn) {
    const auto &a = list(v, withMultiturn ? 10 : 8);
    PoseArg p;
    for (int i = 0; i < 6; ++i)
        p.pose[i] = real(a[i]);
    p.posture = static_cast<int>(integer(a[6]));
    p.coord = integer(a[7]);
    if (withMultiturn) {
        p.multiturn = static_cast<unsigned>(integer(a[8]) & 0xFFFFFFFFll);
        p.option = static_cast<unsigned>(integer(a[9]) & 0xFFFFFFFFll);
        // A multiturn word with its top byte all ones carries no turn information.
        if ((p.multiturn & 0xFF000000u) == 0xFF000000u) p.option = 0;
    }
    return p;
}

Pose deltaArg(const Value &v) {
    const auto &a = list(v, 6);
    Pose d;
    for (int i = 0; i < 6; ++i)
        d[i] = real(a[i]);
    return d;
}

std::string fmt(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

bool isMotion(int cmd) {
    switch (cmd) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 20:
    case 41:
    case 43:
    case 49:
    case 50:
    case 51:
    case 55:
    case 59:
    case 60: return true;
    default: return false;
    }
}

// Commands that change the arm's configuration need the permission too.
bool isConfiguration(int cmd) {
    switch (cmd) {
    case 2:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 16:
    case 23:
    case 26:
    case 27:
    case 28:
    case 29:
    case 31:
    case 32:
    case 33:
    case 40:
    case 57:
    case 58: return true;
    default: return false;
    }
}

constexpr std::size_t kMaxQueued = 64;
constexpr double kMaxLinear = 0.250; // m/s
constexpr double kMinLinear = 0.001; // m/s
constexpr double kMaxOrient = 180.0; // deg/s
constexpr double kMaxJump = 10.0;    // degrees between two path samples
constexpr double kPulsesPerUnit = 1000.0;

} // namespace

struct Controller::Path {
    bool arc = false;
    Frame a, b; // start and end (the end's position unused for an arc)
    Vec3 center, u, v, normal;
    double radius = 0, sweep = 0;
    bool turnWithArc = false;

    Frame at(double s) const {
        if (!arc) return interpolate(a, b, s);
        double phi = s * sweep;
        Frame f;
        f.p = center + radius * (std::cos(phi) * u + std::sin(phi) * v);
        f.r = turnWithArc ? rotAxis(normal, phi) * a.r : interpolate(a, b, s).r;
        return f;
    }
    double length() const { return arc ? radius * sweep : norm(b.p - a.p); }
    double angle() const { return arc && turnWithArc ? sweep : rotationAngle(transpose(a.r) * b.r); }
};

struct Controller::Motion {
    std::uint64_t id = 0;
    bool sync = false;
    bool cartesian = false;
    Joints q0{}, q1{}, qprev{};
    std::unique_ptr<Path> path;
    Frame tool;
    int branch = 0;
    double t0 = 0, ta = 0, td = 0; // nominal duration and ramp times, seconds
    double total = 0, vpeak = 0;
    bool clamped = false;
    double length = 0;                          // tool-centre way in metres, for the motion-dependent outputs
    std::vector<std::array<double, 4>> outputs; // pending: address, value, kind, distance

    void setProfile(double acc, double dec) {
        ta = acc, td = dec;
        if (t0 <= 0) {
            total = 0;
            return;
        }
        if (t0 < (ta + td) / 2) {
            double f = 2 * t0 / (ta + td);
            ta *= f, td *= f;
        }
        total = t0 + (ta + td) / 2;
        vpeak = 1 / t0;
    }
    // Path parameter 0 ... 1 at profile time t: ramp up, cruise, ramp down.
    double progress(double t) const {
        if (total <= 0) return 1;
        t = std::clamp(t, 0.0, total);
        if (t < ta) return 0.5 * vpeak * t * t / ta;
        if (t <= total - td) return vpeak * (t - ta / 2);
        double r = total - t;
        return 1 - 0.5 * vpeak * r * r / td;
    }
};

Controller::Controller(Settings s) : settings_(std::move(s)) {
    kin_ = makeKinematics(settings_.model);
    q_ = planEnd_ = settings_.startJoints ? *settings_.startJoints : kin_->rest();
    servo_ = settings_.servoOn;
    key_ = settings_.keyMode;
    thread_ = std::thread([this] {
        platform::nameThisThread("motion");
        run();
    });
}

Controller::~Controller() {
    shutdown();
    thread_.join();
}

void Controller::shutdown() {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
    abortAllLocked({5, 2});
}

int Controller::openSession() {
    std::lock_guard<std::mutex> lk(mu_);
    int id = nextSession_++;
    sessions_[id] = Session{};
    return id;
}

void Controller::closeSession(int session) {
    std::lock_guard<std::mutex> lk(mu_);
    sessions_.erase(session);
    if (holder_ == session) holder_ = 0;
}

bool Controller::linearJointSupport() const {
    return settings_.apiVersion[0] >= 1 || settings_.apiVersion[1] >= 8;
}

// Joints travel in radians unless linear-joint support is on; the client then
// converts every joint the same way, so a linear joint's millimetres arrive
// scaled like degrees.
double Controller::jointFromWire(double v) const { return linearJointSupport() ? v : rad2deg(v); }
double Controller::jointToWire(double v) const { return linearJointSupport() ? v : deg2rad(v); }

Frame Controller::tcp(const Joints &q) const { return kin_->forward(q) * tools_[tool_]; }

Value Controller::poseResult(const Joints &q, bool withMultiturn) const {
    Pose p = frameToPose(tcp(q));
    Value r = Value::array({true});
    for (double v : p)
        r.push_back(v);
    r.push_back(kin_->posture(q));
    r.push_back(-1);
    if (withMultiturn) r.push_back(static_cast<long long>(multiturnOf(*kin_, q)));
    return r;
}

Value Controller::jointsResult(const Joints &q) const {
    Value r = Value::array({true});
    for (double v : q)
        r.push_back(jointToWire(v));
    return r;
}

bool Controller::holdsPermission(int session, Outcome *err) const {
    if (holder_ == session) return true;
    *err = holder_ ? Outcome{3, 18} : Outcome{3, 1};
    return false;
}

bool Controller::mayMove(int session, Outcome *err) const {
    if (!holdsPermission(session, err)) return false;
    if (estop_ || !enable_) {
        *err = {3, 15};
        return false;
    }
    if (!servo_) {
        *err = {3, 1};
        return false;
    }
    return true;
}

std::unique_ptr<Controller::Motion> Controller::planJoint(const Joints &from, const Joints &to, double speed,
                                                          double acc, double dec, Outcome *err) const {
    if (!(speed > 0) || acc < 0 || dec < 0) {
        *err = {3, 2};
        return nullptr;
    }
    if (!withinLimits(*kin_, to)) {
        *err = {3, 11};
        return nullptr;
    }
    auto m = std::make_unique<Motion>();
    m->q0 = from, m->q1 = to;
    for (int i = 0; i < 6; ++i) {
        double d = std::fabs(to[i] - from[i]);
        if (d <= 0) continue;
        double v = speed;
        if (v > kin_->joints()[i].maxSpeed) v = kin_->joints()[i].maxSpeed, m->clamped = true;
        m->t0 = std::max(m->t0, d / v);
    }
    m->setProfile(acc, dec);
    return m;
}

std::unique_ptr<Controller::Motion> Controller::planCartesian(const Joints &from, std::unique_ptr<Path> path,
                                                              int posture, double speed, double acc,
                                                              double dec, Outcome *err) const {
    if (!(speed > 0) || acc < 0 || dec < 0 || posture < -1 || posture > 7) {
        *err = {3, 2};
        return nullptr;
    }
    Frame toolInv = inverse(tools_[tool_]);
    double len = path->length(), ang = path->angle();
    // Clamped before the conversion: a far-off target's step count exceeds int.
    const double steps = std::ceil(std::max(len / 0.001, rad2deg(ang) / 0.5));
    const int n = steps < 20000 ? std::max(1, static_cast<int>(steps)) : 20000;

    // A straight move keeps the arm's configuration; its posture argument does
    // not choose one. Starting on a singular pose, the branch that leaves it
    // smoothly is taken.
    int mask = kin_->postureCount() - 1;
    int branch = kin_->posture(from);
    auto step = [&](int b, double s, const Joints &hint, Joints *q) {
        return solve(*kin_, path->at(s) * toolInv, b, 0, 0, hint, q);
    };
    {
        double bestJump = 1e300;
        for (int b = 0; b <= mask; ++b) {
            Joints q0, q1;
            if (step(b, 0, from, &q0) != IkResult::Ok) continue;
            bool same = true;
            for (int i = 0; i < 6; ++i)
                same = same && std::fabs(q0[i] - from[i]) < 1e-6;
            if (!same || step(b, 1.0 / n, q0, &q1) == IkResult::Unreachable) continue;
            double jump = 0;
            for (int i = 0; i < 6; ++i)
                jump = std::max(jump, std::fabs(q1[i] - q0[i]));
            if (jump < bestJump - 1e-9) bestJump = jump, branch = b;
        }
    }

    Joints hint = from, q{};
    for (int i = 0; i <= n; ++i) {
        IkResult r = step(branch, static_cast<double>(i) / n, hint, &q);
        if (r == IkResult::Unreachable) {
            *err = {3, 12};
            return nullptr;
        }
        if (r == IkResult::OutOfRange) {
            *err = i == n ? Outcome{3, 11} : Outcome{3, 13};
            return nullptr;
        }
        for (int j = 0; j < 6; ++j) {
            if (std::fabs(q[j] - hint[j]) > kMaxJump) {
                // The path runs through a singular pose: the arm would have to flip.
                *err = {3, 10};
                return nullptr;
            }
        }
        hint = q;
    }

    auto m = std::make_unique<Motion>();
    m->cartesian = true;
    m->q0 = from, m->q1 = q;
    m->tool = tools_[tool_];
    m->branch = branch;
    double v = std::max(speed, kMinLinear);
    if (v > kMaxLinear) v = kMaxLinear, m->clamped = true;
    double w = orientSpeed_;
    if (w > kMaxOrient) w = kMaxOrient, m->clamped = true;
    m->t0 = std::max(len / v, rad2deg(ang) / w);
    m->path = std::move(path);
    m->setProfile(acc, dec);
    return m;
}

Value Controller::queueMotion(std::unique_lock<std::mutex> &lk, std::unique_ptr<Motion> m) {
    if (queue_.size() + (active_ ? 1 : 0) >= kMaxQueued) return fail(3, 23);
    std::uint64_t id = nextMotion_++;
    m->id = id;
    m->sync = !async_;
    bool sync = m->sync;
    planEnd_ = m->q1;
    queue_.push_back(std::move(m));
    if (!sync) return ok();
    cv_.wait(lk, [&] { return outcomes_.count(id) || stop_; });
    Outcome o = outcomes_[id];
    outcomes_.erase(id);
    return o.group ? fail(o.group, o.code) : ok();
}

Value Controller::execute(int session, int cmd, const Value &params) {
    std::unique_lock<std::mutex> lk(mu_);
    try {
        if (!params.isArray()) throw ParamError{8};
        return dispatch(lk, session, cmd, params);
    } catch (const ParamError &e) {
        return fail(e.group, e.code);
    } catch (const pyjson::JsonError &) {
        return fail(2, 6);
    }
}

Value Controller::dispatch(std::unique_lock<std::mutex> &lk, int session, int cmd, const Value &p) {
    Outcome err;
    if (isMotion(cmd) && !mayMove(session, &err)) return fail(err.group, err.code);
    if (isConfiguration(cmd) && !holdsPermission(session, &err)) return fail(err.group, err.code);

    auto jointsArg = [&](const Value &v, bool relative) {
        const auto &a = list(v, 6);
        Joints q;
        for (int i = 0; i < 6; ++i)
            q[i] = jointFromWire(real(a[i])) + (relative ? planEnd_[i] : 0.0);
        return q;
    };
    auto target = [&](const PoseArg &pa) { return poseToFrame(pa.pose) * inverse(tools_[tool_]); };
    // Joint values for a Cartesian target, turns by multiturn word and option.
    auto ptpJoints = [&](const PoseArg &pa, const Joints &near, Joints *q) -> bool {
        int posture = pa.posture == -1 ? kin_->posture(near) : pa.posture;
        if (posture < 0 || posture > 7) {
            err = {3, 2};
            return false;
        }
        posture &= kin_->postureCount() - 1;
        IkResult r = solve(*kin_, target(pa), posture, pa.multiturn, pa.option, near, q);
        if (r == IkResult::Ok) return true;
        err = r == IkResult::Unreachable ? Outcome{3, 12} : Outcome{3, 11};
        return false;
    };
    auto line = [&](const Joints &from, const Frame &to) {
        auto path = std::make_unique<Path>();
        path->a = tcp(from);
        path->b = to;
        return path;
    };
    auto run = [&](std::unique_ptr<Motion> m) {
        return m ? queueMotion(lk, std::move(m)) : fail(err.group, err.code);
    };
    auto plan = [&](std::unique_ptr<Motion> m) {
        return m ? Value::array({true, m->total}) : fail(err.group, err.code);
    };
    auto ptpPlan = [&](const Joints &from, const PoseArg &pa, const Tail &t) -> std::unique_ptr<Motion> {
        Joints q;
        if (!ptpJoints(pa, from, &q)) return nullptr;
        return planJoint(from, q, t.speed, t.acc, t.dec, &err);
    };
    auto cpPlan = [&](const Joints &from, const Frame &to, int posture, const Tail &t) {
        return planCartesian(from, line(from, to), posture, t.speed, t.acc, t.dec, &err);
    };
    auto startJoints = [&](const PoseArg &pa, Joints *q) { return ptpJoints(pa, q_, q); };
    auto arc = [&](const Pose &pass, const Pose &end, bool full,
                   long long orientation) -> std::unique_ptr<Path> {
        auto path = std::make_unique<Path>();
        path->arc = true;
        path->a = tcp(planEnd_);
        Frame fPass = poseToFrame(pass), fEnd = poseToFrame(end);
        path->b = full ? path->a : fEnd;
        Vec3 p0 = path->a.p, a = fPass.p - p0, b = fEnd.p - p0, n = cross(a, b);
        if (norm(n) < 1e-9) return nullptr; // points in a line: no circle through them
        Vec3 c = p0 + (1.0 / (2 * dot(n, n))) * cross(dot(a, a) * b - dot(b, b) * a, n);
        path->center = c;
        path->radius = norm(p0 - c);
        path->u = (1.0 / path->radius) * (p0 - c);
        path->normal = (1.0 / norm(n)) * n;
        path->v = cross(path->normal, path->u);
        double phiEnd = std::atan2(dot(fEnd.p - c, path->v), dot(fEnd.p - c, path->u));
        if (phiEnd <= 0) phiEnd += 2 * kPi;
        path->sweep = full ? 2 * kPi : phiEnd;
        path->turnWithArc = orientation != 0;
        return path;
    };

    switch (cmd) {
    case 1: // nop
        list(p, 0);
        return ok();
    case 2: { // svctrl
        const auto &a = list(p, 1);
        bool on = integer(a[0]) != 0;
        if (on && (estop_ || !enable_)) return fail(3, 15);
        if (!on) abortAllLocked({3, 1});
        servo_ = on;
        return ok();
    }
    case 3:
    case 4:
    case 5: { // plsmove, mtrmove, jntmove
        const auto &a = list(p, 4);
        const auto &j = list(a[0], 6);
        Joints q;
        for (int i = 0; i < 6; ++i) {
            if (cmd == 3)
                q[i] = static_cast<double>(integer(j[i])) / kPulsesPerUnit;
            else if (cmd == 4)
                q[i] = rad2deg(real(j[i]));
            else
                q[i] = jointFromWire(real(j[i]));
        }
        Tail t = tail(a, 1);
        return run(planJoint(planEnd_, q, t.speed, t.acc, t.dec, &err));
    }
    case 6:
    case 43: { // ptpmove, ptpmove_mt
        const auto &a = list(p, 4);
        return run(ptpPlan(planEnd_, poseArg(a[0], cmd == 43), tail(a, 1)));
    }
    case 7:
    case 41: { // cpmove; optcpmove takes its speed in mm/s
        const auto &a = list(p, 4);
        PoseArg pa = poseArg(a[0], false);
        Tail t = tail(a, 1);
        if (cmd == 41) t.speed /= 1000.0;
        return run(cpPlan(planEnd_, poseToFrame(pa.pose), pa.posture, t));
    }
    case 8: { // settool
        const auto &a = list(p, 7);
        long long tid = integer(a[0]);
        if (tid < 0 || tid >= static_cast<long long>(tools_.size())) return fail(3, 2);
        Pose off;
        for (int i = 0; i < 6; ++i)
            off[i] = real(a[i + 1]);
        tools_[tid] = poseToFrame(off);
        return ok();
    }
    case 9: { // changetool
        const auto &a = list(p, 1);
        long long tid = integer(a[0]);
        if (tid < 0 || tid >= static_cast<long long>(tools_.size())) return fail(3, 2);
        tool_ = static_cast<int>(tid);
        return ok();
    }
    case 10: async_ = integer(list(p, 1)[0]) != 0; return ok();
    case 11: pass_ = integer(list(p, 1)[0]) != 0; return ok();
    case 12: overlap_ = real(list(p, 1)[0]); return ok();
    case 13: list(p, 0); return poseResult(q_, false);
    case 14: list(p, 0); return jointsResult(q_);
    case 15: { // ioctrl
        const auto &a = list(p, 5);
        long long v[5];
        for (int i = 0; i < 5; ++i)
            v[i] = integer(a[i]);
        if (v[0] < 0 || v[0] > 1022) return fail(3, 2);
        for (int i = 1; i < 5; ++i)
            if (v[i] < 0 || v[i] > 0xFFFFFFFFll) return fail(3, 2);
        int w = static_cast<int>(v[0]);
        auto apply = [&](int word, long long data, long long mask) {
            std::uint32_t m = static_cast<std::uint32_t>(mask);
            io_[word] = (io_[word] & m) | (static_cast<std::uint32_t>(data) & ~m);
        };
        apply(w, v[1], v[2]);
        apply(w + 1, v[3], v[4]);
        return Value::array({true, static_cast<long long>(io_[w]), static_cast<long long>(io_[w + 1])});
    }
    case 16: zone_ = integer(list(p, 1)[0]); return ok();
    case 17:
    case 45: { // j2r, j2r_mt
        const auto &a = list(p, 7);
        Joints q;
        for (int i = 0; i < 6; ++i)
            q[i] = jointFromWire(real(a[i]));
        integer(a[6]);
        if (!withinLimits(*kin_, q)) return fail(3, 11);
        return poseResult(q, cmd == 45);
    }
    case 18:
    case 46: { // r2j, r2j_mt
        PoseArg pa = poseArg(p, cmd == 46);
        Joints q;
        if (!ptpJoints(pa, q_, &q)) return fail(err.group, err.code);
        return jointsResult(q);
    }
    case 19: { // syssts
        long long typ = integer(list(p, 1)[0]);
        int count = static_cast<int>(queue_.size()) + (active_ ? 1 : 0);
        switch (typ) {
        case 0: return Value::array({true, (servo_ ? 1 : 0) | (estop_ ? 2 : 0)});
        case 1: return Value::array({true, servo_ ? 1 : 0});
        case 2: return Value::array({true, estop_ ? 1 : 0});
        case 3: return Value::array({true, active_ ? 1 : 0});
        case 4: return Value::array({true, suspended_ ? 1 : 0});
        case 5: return Value::array({true, count});
        default: return fail(3, 2);
        }
    }
    case 20:
    case 51: { // trmove (tool frame), cprmove (base frame)
        const auto &a = list(p, 4);
        Pose d = deltaArg(a[0]);
        Tail t = tail(a, 1);
        Frame start = tcp(planEnd_), to;
        if (cmd == 20) {
            to = start * poseToFrame(d);
        } else {
            Pose s = frameToPose(start);
            for (int i = 0; i < 6; ++i)
                s[i] += d[i];
            to = poseToFrame(s);
        }
        return run(cpPlan(planEnd_, to, -1, t));
    }
    case 21: // abortm: stopping is always allowed
        list(p, 0);
        abortAllLocked({5, 2});
        return ok();
    case 22: // joinm
        list(p, 0);
        cv_.wait(lk, [&] { return (!active_ && queue_.empty()) || stop_; });
        return ok();
    case 23: { // slspeed
        double v = real(list(p, 1)[0]);
        if (!(v > 0)) return fail(3, 2);
        orientSpeed_ = v;
        return ok();
    }
    case 24: // acq_permission
        list(p, 0);
        if (holder_ && holder_ != session) return fail(3, 18);
        holder_ = session;
        ++sessions_[session].holds;
        return ok();
    case 25: // rel_permission
        list(p, 0);
        if (holder_ == session && --sessions_[session].holds <= 0) {
            sessions_[session].holds = 0;
            holder_ = 0;
        }
        return ok();
    case 26: { // set_mdo
        const auto &a = list(p, 5);
        long long id = integer(a[0]);
        if (id < 0 || id > 31) return fail(3, 2);
        mdo_[static_cast<int>(id)] = {static_cast<double>(integer(a[1])), static_cast<double>(integer(a[2])),
                                      static_cast<double>(integer(a[3])), real(a[4])};
        return ok();
    }
    case 27: mdoEnabled_ |= static_cast<std::uint32_t>(integer(list(p, 1)[0])); return ok();
    case 28: mdoEnabled_ &= ~static_cast<std::uint32_t>(integer(list(p, 1)[0])); return ok();
    case 29: integer(list(p, 1)[0]); return ok();
    case 30:
        list(p, 0);
        return Value::array(
            {true, settings_.apiVersion[0], settings_.apiVersion[1], settings_.apiVersion[2]});
    case 31: integer(list(p, 1)[0]); return ok();
    case 32: list(p, 0); return ok();
    case 33: {
        const auto &a = list(p, 2);
        integer(a[0]), integer(a[1]);
        return ok();
    }
    case 34: integer(list(p, 1)[0]); return ok();
    case 35: integer(list(p, 1)[0]); return fail(3, 24); // no force sensor fitted
    case 36:
    case 47: { // ptpplan, ptpplan_mt
        const auto &a = list(p, 4);
        return plan(ptpPlan(planEnd_, poseArg(a[0], cmd == 47), tail(a, 1)));
    }
    case 37:
    case 42: { // cpplan, optcpplan
        const auto &a = list(p, 4);
        PoseArg pa = poseArg(a[0], false);
        Tail t = tail(a, 1);
        if (cmd == 42) t.speed /= 1000.0;
        return plan(cpPlan(planEnd_, poseToFrame(pa.pose), pa.posture, t));
    }
    case 38:
    case 48: { // ptpplan_w_sp, ptpplan_w_sp_mt
        const auto &a = list(p, 5);
        PoseArg start = poseArg(a[0], cmd == 48), end = poseArg(a[1], cmd == 48);
        Joints from;
        if (!startJoints(start, &from)) return fail(err.group, err.code);
        return plan(ptpPlan(from, end, tail(a, 2)));
    }
    case 39: { // cpplan_w_sp
        const auto &a = list(p, 5);
        PoseArg start = poseArg(a[0], false), end = poseArg(a[1], false);
        Joints from;
        if (!startJoints(start, &from)) return fail(err.group, err.code);
        return plan(cpPlan(from, poseToFrame(end.pose), end.posture, tail(a, 2)));
    }
    case 40: {
        const auto &a = list(p, 2);
        integer(a[0]), integer(a[1]);
        return ok();
    }
    case 44: list(p, 0); return poseResult(q_, true);
    case 49:
    case 50: { // jntrmove, jntrmove_wo_chk
        const auto &a = list(p, 4);
        Tail t = tail(a, 1);
        return run(planJoint(planEnd_, jointsArg(a[0], true), t.speed, t.acc, t.dec, &err));
    }
    case 52:
    case 53: { // cprplan, cprplan_w_sp
        bool withStart = cmd == 53;
        const auto &a = list(p, withStart ? 5 : 4);
        Joints from = planEnd_;
        if (withStart) {
            PoseArg start = poseArg(a[0], false);
            if (!startJoints(start, &from)) return fail(err.group, err.code);
        }
        Pose d = deltaArg(a[withStart ? 1 : 0]);
        Pose s = frameToPose(tcp(from));
        for (int i = 0; i < 6; ++i)
            s[i] += d[i];
        return plan(cpPlan(from, poseToFrame(s), -1, tail(a, withStart ? 2 : 1)));
    }
    case 54: // suspendm
        real(list(p, 1)[0]);
        if (active_ || !queue_.empty()) suspended_ = true;
        return ok();
    case 55: // resumem
        list(p, 0);
        suspended_ = false;
        return ok();
    case 56: { // getmt
        const auto &a = list(p, 2);
        const auto &b = list(a[0], 9);
        const auto &s = list(a[1], 6);
        PoseArg base;
        for (int i = 0; i < 6; ++i)
            base.pose[i] = real(b[i]);
        base.posture = static_cast<int>(integer(b[6]));
        base.coord = integer(b[7]);
        base.multiturn = static_cast<unsigned>(integer(b[8]) & 0xFFFFFFFFll);
        base.option = (base.multiturn & 0xFF000000u) == 0xFF000000u ? 0 : 0x111111u;
        Joints from, q;
        if (!startJoints(base, &from)) return fail(err.group, err.code);
        PoseArg moved = base;
        for (int i = 0; i < 6; ++i)
            moved.pose[i] += real(s[i]);
        moved.option = 0;
        if (!ptpJoints(moved, from, &q)) return fail(err.group, err.code);
        return Value::array({true, static_cast<long long>(multiturnOf(*kin_, q))});
    }
    case 57:
    case 58: { // relbrk, clpbrk: brakes are handled with the servo off
        auto bits = static_cast<std::uint32_t>(integer(list(p, 1)[0]));
        if (servo_) return fail(3, 4);
        brakesReleased_ = cmd == 57 ? brakesReleased_ | bits : brakesReleased_ & ~bits;
        return ok();
    }
    case 59:
    case 60: { // arcmove, cirmove
        const auto &a = list(p, 6);
        PoseArg first = poseArg(a[0], false), second = poseArg(a[1], false);
        Tail t = tail(a, 2);
        long long orientation = integer(a[5]);
        auto path = cmd == 59 ? arc(first.pose, second.pose, false, orientation)
                              : arc(first.pose, second.pose, true, orientation);
        if (!path) return fail(3, 10);
        return run(planCartesian(planEnd_, std::move(path), -1, t.speed, t.acc, t.dec, &err));
    }
    case 61: list(p, 0); return jointsResult(q_);
    default: return fail(2, 2);
    }
}

void Controller::abortAllLocked(Outcome o) {
    auto settle = [&](Motion &m) {
        if (m.sync) outcomes_[m.id] = o;
    };
    if (active_) settle(*active_);
    for (auto &m : queue_)
        settle(*m);
    active_.reset();
    queue_.clear();
    planEnd_ = q_;
    suspended_ = false;
    lastNoDecel_ = false;
    throttled_ = false;
    cv_.notify_all();
}

void Controller::finishActive(Outcome o) {
    if (active_->sync) outcomes_[active_->id] = o;
    active_.reset();
    cv_.notify_all();
}

void Controller::activateNext() {
    active_ = std::move(queue_.front());
    queue_.pop_front();
    Motion &m = *active_;
    // In pass mode queued motions run into each other without stopping.
    double ta = m.ta, td = m.td;
    if (pass_ && lastNoDecel_) ta = 0;
    if (pass_ && !queue_.empty()) td = 0;
    if (ta != m.ta || td != m.td) m.setProfile(ta, td);
    lastNoDecel_ = pass_ && td == 0;
    m.qprev = q_;
    tau_ = 0;
    throttled_ = m.clamped;
    m.length = m.cartesian ? m.path->length() : norm(tcp(m.q1).p - tcp(m.q0).p);
    m.outputs.clear();
    for (const auto &[id, o] : mdo_)
        if (mdoEnabled_ & (1u << id)) m.outputs.push_back(o);
}

// Motion-dependent outputs: kind 0 switches once the tool centre has gone the
// distance from the start, kind 1 once it is within the distance of the end.
void Controller::switchOutputs(Motion &m, double s) {
    double gone = s * m.length;
    for (auto it = m.outputs.begin(); it != m.outputs.end();) {
        const auto &o = *it;
        bool due = o[2] == 0 ? gone >= o[3] - 1e-12 : m.length - gone <= o[3] + 1e-12;
        if (!due && s < 1) {
            ++it;
            continue;
        }
        if (due && o[0] >= 0) { // one the way never reached is dropped at the end
            int address = static_cast<int>(o[0]);
            std::uint32_t bit = 1u << (address % 32);
            std::uint32_t &word = io_[address / 32];
            word = o[1] != 0 ? word | bit : word & ~bit;
        }
        it = m.outputs.erase(it);
    }
}

bool Controller::advance(double &dt) {
    Motion &m = *active_;
    double adv = std::min(dt, m.total - tau_);
    auto at = [&](double t, Joints *q) {
        double s = m.progress(t);
        if (s >= 1) {
            *q = m.q1;
            return true;
        }
        if (!m.cartesian) {
            for (int i = 0; i < 6; ++i)
                (*q)[i] = m.q0[i] + s * (m.q1[i] - m.q0[i]);
            return true;
        }
        return solve(*kin_, m.path->at(s) * inverse(m.tool), m.branch, 0, 0, m.qprev, q) == IkResult::Ok;
    };
    Joints q;
    if (!at(tau_ + adv, &q)) {
        finishActive({3, 12});
        abortAllLocked({3, 12});
        return false;
    }
    if (m.cartesian && adv > 0) {
        // Near a singular pose a straight line asks too much of some joint:
        // slow the profile down so that no joint exceeds its top speed.
        double ratio = 0;
        for (int i = 0; i < 6; ++i)
            ratio = std::max(ratio, std::fabs(q[i] - m.qprev[i]) / (kin_->joints()[i].maxSpeed * adv));
        if (ratio > 1.0 + 1e-9) {
            adv /= ratio;
            throttled_ = true;
            if (!at(tau_ + adv, &q)) {
                finishActive({3, 12});
                abortAllLocked({3, 12});
                return false;
            }
            tau_ += adv;
            q_ = m.qprev = q;
            switchOutputs(m, m.progress(tau_));
            dt = 0;
            return false;
        }
    }
    tau_ += adv;
    q_ = m.qprev = q;
    dt -= adv;
    if (tau_ < m.total) switchOutputs(m, m.progress(tau_));
    if (tau_ >= m.total) {
        switchOutputs(m, 1);
        q_ = m.q1;
        finishActive({});
        return true;
    }
    return false;
}

void Controller::step(double dt) {
    if (suspended_ || estop_ || !servo_ || !enable_) return;
    for (int guard = 0; guard < 1000 && dt > 0; ++guard) {
        if (!active_) {
            if (queue_.empty()) break;
            activateNext();
        }
        if (!advance(dt)) break;
    }
    if (!active_ && queue_.empty()) {
        throttled_ = false;
        lastNoDecel_ = false;
    }
}

void Controller::run() {
    double last = platform::clock().monotonic();
    while (!stop_) {
        platform::sleep(settings_.tick);
        double now = platform::clock().monotonic();
        std::lock_guard<std::mutex> lk(mu_);
        step((now - last) * settings_.speedup);
        last = now;
    }
}

std::string Controller::statusRecord() const {
    std::lock_guard<std::mutex> lk(mu_);
    Pose p = frameToPose(tcp(q_));
    std::ostringstream o;
    for (int i = 0; i < 3; ++i)
        o << fmt(p[i] * 1000.0) << ',';
    for (int i = 3; i < 6; ++i)
        o << fmt(rad2deg(p[i])) << ',';
    o << kin_->posture(q_) << ',' << multiturnOf(*kin_, q_) << ',';
    for (double v : q_)
        o << fmt(v) << ',';
    int singular = forced_[0] >= 0 ? forced_[0] : kin_->singular(q_);
    int speed = forced_[1] >= 0 ? forced_[1] : throttled_ && active_;
    int angle = forced_[2] >= 0 ? forced_[2] : nearLimit(*kin_, q_, 1.0);
    o << singular << ',' << speed << ',' << angle << ',';
    o << ((servo_ ? 1 : 0) | (estop_ ? 2 : 0)) << ',';
    o << queue_.size() + (active_ ? 1 : 0) << ',';
    auto word = [&](int w) { return io_.count(w) ? io_.at(w) : 0u; };
    o << word(1) << ',';
    o << settings_.model << ',' << settings_.serial << ',' << settings_.mcsVersion << ','
      << settings_.mcsBuild << ',';
    int hw = settings_.hwVersion;
    unsigned inRL = hw & 3;
    unsigned inRH = (enable_ ? 1u : 0u) | (servo_ ? 3u << 1 : 0u) | (estop_ ? 3u << 3 : 0u) |
                    (static_cast<unsigned>(key_ & 3) << 5);
    unsigned inX1 = (hw >> 2) & 1;
    unsigned inX2 =
        ((hw >> 3) & 1) | (key_ == 3 ? 1u << 3 : 0u) | (3u << 4) | (static_cast<unsigned>(key_ & 3) << 6);
    unsigned outRL = (servo_ ? 3u : 0u) | (servo_ ? 1u << 2 : 0u) | (!estop_ && enable_ ? 1u << 3 : 0u);
    o << inRL << ',' << inRH << ',' << inX1 << ',' << inX2 << ',' << outRL << ',';
    o << word(0) << ',' << teachModeFile_ << ',' << word(16) << ',' << word(24);
    return o.str();
}

void Controller::setEmergencyStop(bool pressed) {
    std::lock_guard<std::mutex> lk(mu_);
    if (pressed && !estop_) {
        abortAllLocked({3, 15});
        servo_ = false;
        qInfo("emergency stop pressed");
    } else if (!pressed && estop_) {
        qInfo("emergency stop released");
    }
    estop_ = pressed;
}

void Controller::setEnableSwitch(bool enabled) {
    std::lock_guard<std::mutex> lk(mu_);
    if (!enabled) abortAllLocked({3, 15});
    enable_ = enabled;
}

void Controller::setKeySwitch(int mode) {
    std::lock_guard<std::mutex> lk(mu_);
    key_ = mode & 3;
}

bool Controller::setServo(bool on, std::string *error) {
    std::lock_guard<std::mutex> lk(mu_);
    if (on && estop_) {
        if (error) *error = "emergency stop is pressed";
        return false;
    }
    if (!on) abortAllLocked({3, 1});
    servo_ = on;
    return true;
}

void Controller::forceAlarm(Alarm a, int value) {
    std::lock_guard<std::mutex> lk(mu_);
    forced_[static_cast<int>(a)] = value < 0 ? -1 : (value ? 1 : 0);
}

void Controller::setIoWord(int word, std::uint32_t value) {
    std::lock_guard<std::mutex> lk(mu_);
    io_[word] = value;
}

std::uint32_t Controller::ioWord(int word) const {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = io_.find(word);
    return it == io_.end() ? 0 : it->second;
}

void Controller::setTeachModeFile(const std::string &text) {
    std::lock_guard<std::mutex> lk(mu_);
    teachModeFile_ = text;
}

bool Controller::place(const Joints &q, std::string *error) {
    std::lock_guard<std::mutex> lk(mu_);
    if (active_ || !queue_.empty()) {
        if (error) *error = "the arm is moving";
        return false;
    }
    if (!withinLimits(*kin_, q)) {
        if (error) *error = "outside the joint ranges";
        return false;
    }
    q_ = planEnd_ = q;
    return true;
}

bool Controller::setSetting(const std::string &name, const std::string &value, std::string *error) {
    std::lock_guard<std::mutex> lk(mu_);
    auto bad = [&](const char *why) {
        if (error) *error = why;
        return false;
    };
    auto plainText = [&](const std::string &v) {
        return !v.empty() && std::none_of(v.begin(), v.end(), [](char c) { return c == ',' || c < 0x20; });
    };
    if (name == "model") {
        if (!plainText(value)) return bad("model must be text without commas");
        if (active_ || !queue_.empty()) return bad("the arm is moving");
        settings_.model = value;
        kin_ = makeKinematics(value);
        if (!withinLimits(*kin_, q_)) q_ = kin_->rest();
        planEnd_ = q_;
    } else if (name == "serial" || name == "mcs-version" || name == "mcs-build") {
        if (!plainText(value)) return bad("value must be text without commas");
        (name == "serial"        ? settings_.serial
         : name == "mcs-version" ? settings_.mcsVersion
                                 : settings_.mcsBuild) = value;
    } else if (name == "api-version") {
        std::array<int, 3> v{0, 0, 0};
        if (std::sscanf(value.c_str(), "%d.%d.%d", &v[0], &v[1], &v[2]) < 2)
            return bad("expected MAJOR.MINOR[.PATCH]");
        settings_.apiVersion = v;
    } else if (name == "hw-version") {
        char *end = nullptr;
        long v = std::strtol(value.c_str(), &end, 0);
        if (value.empty() || *end || v < 0 || v > 15) return bad("expected 0 ... 15");
        settings_.hwVersion = static_cast<int>(v);
    } else if (name == "speedup") {
        char *end = nullptr;
        double v = std::strtod(value.c_str(), &end);
        if (value.empty() || *end || !(v > 0)) return bad("expected a positive number");
        settings_.speedup = v;
    } else {
        return bad("unknown setting");
    }
    return true;
}

Joints Controller::joints() const {
    std::lock_guard<std::mutex> lk(mu_);
    return q_;
}

int Controller::bufferedMotions() const {
    std::lock_guard<std::mutex> lk(mu_);
    return static_cast<int>(queue_.size()) + (active_ ? 1 : 0);
}

int Controller::permissionHolder() const {
    std::lock_guard<std::mutex> lk(mu_);
    return holder_;
}

int Controller::sessionCount() const {
    std::lock_guard<std::mutex> lk(mu_);
    return static_cast<int>(sessions_.size());
}

} // namespace sim
