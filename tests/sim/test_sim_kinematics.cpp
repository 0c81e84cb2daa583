// Forward and inverse kinematics of the virtual controller, through its
// command server: j2r_mt then r2j_mt must give back the joints it started from.
#include "link/command_ids.h"
#include "sim/kinematics.h"
#include "sim_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using Id = rblib3::CommandIds;

using namespace simtest;

namespace {

struct ModelCase {
    const char *model;
    int postures;
};

class SimKinematics : public ::testing::TestWithParam<ModelCase> {};

TEST_P(SimKinematics, InverseOfForwardGivesTheJointsBackInEveryPosture) {
    const ModelCase mc = GetParam();
    SimProcess sim({"--model", mc.model});
    SimConnection rb(sim.commandPort());
    auto kin = sim::makeKinematics(mc.model);
    std::mt19937 rng(20261215);
    const int perPosture = 40;
    std::vector<int> hits(mc.postures, 0);

    for (int tries = 0; *std::min_element(hits.begin(), hits.end()) < perPosture && tries < 100000; ++tries) {
        sim::Joints q{};
        for (int i = 0; i < 6; ++i) {
            const auto &s = kin->joints()[i];
            if (s.present) q[i] = std::uniform_real_distribution<double>(s.min + 0.5, s.max - 0.5)(rng);
        }
        // Close to a singular pose the joints are not determined by the pose.
        if (kin->singular(q)) continue;
        int posture = kin->posture(q);
        if (hits[posture] >= perPosture) continue;
        ++hits[posture];

        Value j2r = jointsRad({q.begin(), q.end()});
        j2r.push_back(-1);
        Value fw = rb.call(Id::_J2R_MT, j2r);
        ASSERT_TRUE(fw[0].asBool()) << pyjson::dumps(fw);
        EXPECT_EQ(fw[7].asInt(), posture);
        EXPECT_EQ(static_cast<unsigned>(fw[9].asInt()), sim::multiturnOf(*kin, q));

        Value r2j = Value::array();
        for (int i = 1; i <= 6; ++i)
            r2j.push_back(fw[i]);
        r2j.push_back(posture);
        r2j.push_back(-1);
        r2j.push_back(fw[9]);
        r2j.push_back(0x111111); // every joint takes the turn of its multiturn digit
        Value inv = rb.call(Id::_R2J_MT, r2j);
        ASSERT_TRUE(inv[0].asBool()) << pyjson::dumps(r2j) << " -> " << pyjson::dumps(inv);
        std::vector<double> back = jointsDeg(inv);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(back[i], q[i], 1e-6) << "joint " << i + 1 << " posture " << posture;

        Value again = jointsRad(back);
        again.push_back(-1);
        Value fw2 = rb.call(Id::_J2R_MT, again);
        for (int i = 1; i <= 3; ++i)
            EXPECT_NEAR(fw2[i].asDouble() * 1000, fw[i].asDouble() * 1000, 1e-6);
        for (int i = 4; i <= 6; ++i) {
            double d = std::remainder(fw2[i].asDouble() - fw[i].asDouble(), 2 * 3.14159265358979323846);
            EXPECT_NEAR(d / kDeg, 0, 1e-6);
        }
    }
    for (int p = 0; p < mc.postures; ++p)
        EXPECT_EQ(hits[p], perPosture) << "posture " << p;
}

// The drawn centre line: it ends at the flange, its joint axes are unit
// vectors, and the links keep their lengths whatever the joints (a wrong
// chain stretches or shrinks a link somewhere).
TEST_P(SimKinematics, SkeletonKeepsTheLinkLengthsAndEndsAtTheFlange) {
    auto kin = sim::makeKinematics(GetParam().model);
    auto lengths = [](const std::vector<sim::ArmPoint> &s) {
        std::vector<double> out;
        for (std::size_t i = 1; i < s.size(); ++i)
            out.push_back(sim::norm(s[i].p - s[i - 1].p));
        return out;
    };
    const auto atRest = kin->skeleton(kin->rest());
    ASSERT_GT(atRest.size(), sim::Kinematics::elbowPoint());
    std::mt19937 rng(20270103);
    for (int n = 0; n < 200; ++n) {
        sim::Joints q{};
        for (int i = 0; i < 6; ++i) {
            const auto &s = kin->joints()[i];
            if (s.present) q[i] = std::uniform_real_distribution<double>(s.min, s.max)(rng);
        }
        const auto sk = kin->skeleton(q);
        ASSERT_EQ(sk.size(), atRest.size());
        const sim::Vec3 gap = sk.back().p - kin->forward(q).p;
        EXPECT_LT(sim::norm(gap), 1e-12);
        for (const auto &pt : sk) {
            const double len = sim::norm(pt.axis);
            EXPECT_TRUE(len < 1e-12 || std::fabs(len - 1) < 1e-12);
        }
        // Every link but the quill (SCARA J3) keeps its length.
        const auto now = lengths(sk), rest = lengths(atRest);
        for (std::size_t i = 0; i < now.size(); ++i) {
            const bool quill = kin->joints()[2].linear && i + 1 == now.size();
            if (!quill) {
                EXPECT_NEAR(now[i], rest[i], 1e-9) << "link " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, SimKinematics,
                         ::testing::Values(ModelCase{"QMH0650P", 8}, ModelCase{"QMJ0600A", 2}),
                         [](const auto &info) { return std::string(info.param.model).substr(0, 3); });

// The multiturn digit of a joint picks its turn when the option asks for it;
// otherwise the turn closest to where the joint is now.
TEST(SimKinematics, MultiturnWordAndSolverOption) {
    SimProcess sim;
    SimConnection rb(sim.commandPort());
    struct Case {
        double j6;
        long long word; // expected multiturn of j2r_mt
    } cases[] = {{0, 0},    {179, 0},         {180, 0x100000}, {270, 0x100000},
                 {-180, 0}, {-181, 0xF00000}, {-300, 0xF00000}};
    for (const auto &c : cases) {
        Value p = jointsRad({10, 20, 60, 30, 45, c.j6});
        p.push_back(-1);
        Value fw = rb.call(Id::_J2R_MT, p);
        ASSERT_TRUE(fw[0].asBool());
        EXPECT_EQ(fw[9].asInt(), c.word) << "J6 " << c.j6;

        // The same pose with every digit honoured comes back at the same J6;
        // with J6's digit not honoured it comes back at the turn nearest the
        // arm's present J6 (0 here).
        if (std::fabs(std::fabs(c.j6) - 180) < 1e-9) continue; // two turns equally near
        for (long long option : {0x111111ll, 0x011111ll}) {
            Value r = Value::array();
            for (int i = 1; i <= 6; ++i)
                r.push_back(fw[i]);
            r.push_back(fw[7]);
            r.push_back(-1);
            r.push_back(fw[9]);
            r.push_back(option);
            Value inv = rb.call(Id::_R2J_MT, r);
            ASSERT_TRUE(inv[0].asBool());
            double expect = option == 0x111111 ? c.j6 : std::remainder(c.j6, 360.0);
            EXPECT_NEAR(jointsDeg(inv)[5], expect, 1e-6) << "J6 " << c.j6 << " option " << option;
        }
    }
}

} // namespace
