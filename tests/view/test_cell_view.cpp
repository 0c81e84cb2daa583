// The cell view against a running virtual controller, on the offscreen
// platform: the arm is drawn where the controller's kinematics puts it, taught
// positions where the teach file puts them, and the picture follows a motion.
#include "link/command_ids.h"
#include "sim/view/cell_view.h"

#include "gui_wait.h"
#include "qx90shm.h"
#include "sim_test_util.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

using Id = rblib3::CommandIds;

using namespace simtest;
using simview::CellView;

namespace {

// Centre of the pixels of exactly `colour` within `radius` px of `near`;
// nothing when there are none.
std::optional<QPointF> blobNear(const QImage &img, QColor colour, QPointF near, int radius) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = int(near.y()) - radius; y <= int(near.y()) + radius; ++y)
        for (int x = int(near.x()) - radius; x <= int(near.x()) + radius; ++x)
            if (img.valid(x, y) && QColor(img.pixel(x, y)).rgb() == colour.rgb())
                sx += x + 0.5, sy += y + 0.5, ++n;
    if (n == 0) return std::nullopt;
    return QPointF(sx / n, sy / n);
}

void expectDrawnAt(const QImage &img, QColor colour, const CellView &view, sim::Vec3 where,
                   const std::string &what) {
    QPointF at;
    ASSERT_TRUE(const_cast<CellView &>(view).scene().camera().project(where, &at)) << what;
    const auto blob = blobNear(img, colour, at, 9);
    ASSERT_TRUE(blob.has_value()) << what << " not drawn near " << at.x() << ", " << at.y();
    EXPECT_NEAR(blob->x(), at.x(), 2.0) << what;
    EXPECT_NEAR(blob->y(), at.y(), 2.0) << what;
}

std::string placeLine(const sim::Joints &q) {
    std::string line = "place";
    for (double v : q)
        line += " " + std::to_string(v);
    return line;
}

struct ArmCase {
    const char *name;
    const char *model;
    bool rest;
    sim::Joints placed;
};

class CellViewArm : public ::testing::TestWithParam<ArmCase> {};

TEST_P(CellViewArm, ToolCentreAndElbowWhereTheKinematicsPutsThem) {
    const ArmCase c = GetParam();
    SimProcess sim({"--model", c.model});
    auto arm = sim::makeKinematics(c.model);
    const sim::Joints q = c.rest ? arm->rest() : c.placed;
    if (!c.rest) sim.controlOk(placeLine(q));

    CellView view({sim.shmName(), "", "Sans"});
    view.resize(640, 800);
    view.show();
    auto closeTo = [&](const sim::Joints &a) {
        for (int i = 0; i < 6; ++i)
            if (std::fabs(a[i] - q[i]) > 1e-3) return false;
        return true;
    };
    ASSERT_TRUE(waitFor([&] { return view.scene().connected() && closeTo(view.scene().state().joints); }));
    EXPECT_EQ(view.scene().arm().kind(), std::string(arm->kind()));

    const QImage img = view.grab().toImage();
    expectDrawnAt(img, simview::colours::kTcp, view, arm->forward(q).p, "tool centre");
    expectDrawnAt(img, simview::colours::kJointPin, view, arm->skeleton(q)[sim::Kinematics::elbowPoint()].p,
                  "elbow");
}

INSTANTIATE_TEST_SUITE_P(
    Arms, CellViewArm,
    ::testing::Values(ArmCase{"SixAxisRest", "QMH0650P", true, {}},
                      ArmCase{"SixAxisPlaced", "QMH0650P", false, {35, -25, 60, 20, 50, 10}},
                      ArmCase{"ScaraRest", "QMJ0600A", true, {}},
                      ArmCase{"ScaraPlaced", "QMJ0600A", false, {-40, 70, 150, 30, 0, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

// The controller's current tool moves the drawn tool-centre point off the
// flange, along the tool's offset.
TEST(CellViewTool, ToolCentreMovesWithTheControllersTool) {
    SimProcess sim;
    SimConnection rb(sim.commandPort());
    ASSERT_EQ(rb.call(Id::_ACQ_PERMISSION), arr({true}));
    ASSERT_EQ(rb.call(Id::_SETTOOL, arr({1, 0.05, 0.0, 0.15, 0.0, 0.0, 0.0})), arr({true}));
    ASSERT_EQ(rb.call(Id::_CHANGETOOL, arr({1})), arr({true}));

    CellView view({sim.shmName(), "", "Sans"});
    view.resize(640, 800);
    view.show();
    auto arm = sim::makeKinematics("QMH0650P");
    const sim::Frame flange = arm->forward(arm->rest());
    const sim::Frame tcp = flange * sim::poseToFrame({0.05, 0, 0.15, 0, 0, 0});
    ASSERT_TRUE(waitFor([&] {
        const auto &t = view.scene().state().tcp;
        return view.scene().connected() && sim::norm(sim::Vec3{t[0], t[1], t[2]} - tcp.p) < 1e-6;
    }));
    const QImage img = view.grab().toImage();
    expectDrawnAt(img, simview::colours::kTcp, view, tcp.p, "tool centre with tool 1");
}

std::string positionRecord(int idx, const char *name, int array, double x, double y, double z, int posture,
                           unsigned multiturn = 0) {
    char buf[600];
    std::snprintf(
        buf, sizeof buf,
        R"({"idx": %d, "PositionName": "%s", "Array": %d, "DataType": 1, "Replace": 0, "DateTime": "",)"
        R"( "PosX": %.1f, "PosY": %.1f, "PosZ": %.1f, "PosRz": 180.0, "PosRy": 0.0, "PosRx": 180.0,)"
        R"( "PosPosture": %d, "PosMulti": %u, "ToolNo": 0, "FrameNo": 0, "RobotNo": 1, "Description": ""})",
        idx, name, array, x, y, z, posture, multiturn);
    return buf;
}

void writeTeachFile(const QString &path, const std::vector<std::string> &records) {
    std::ofstream out(path.toStdString());
    out << R"({"version": "100", "teach_data": [)";
    for (std::size_t i = 0; i < records.size(); ++i)
        out << (i ? ", " : "") << records[i];
    out << R"(], "frame_offset": [], "tool_offset": []})";
}

// Three positions of a program's teach file: two in reach, one far outside.
// A tap on a marker shows that position; a newer file of another program is
// followed, a chosen one kept.
TEST(CellViewTeach, PositionsAtTheirPlacesAndTheUnreachableMarked) {
    QTemporaryDir dir;
    std::ofstream(dir.filePath("pick.py").toStdString()) << "";
    std::ofstream(dir.filePath("place.py").toStdString()) << "";
    const std::vector<sim::Vec3> at = {{0.35, 0.15, 0.5}, {0.3, 0.25, 0.3}, {0.9, -0.3, 0.2}};
    writeTeachFile(dir.filePath("pick"), {positionRecord(1, "approach", -1, 350, 150, 500, 0),
                                          positionRecord(2, "pick", 0, 300, 250, 300, 0),
                                          positionRecord(3, "pick", 1, 900, -300, 200, 0, 0xF101)});

    CellView view({"/qx90sim-view-test-none", dir.path().toStdString(), "Sans"});
    view.resize(640, 800);
    view.show();
    ASSERT_EQ(view.scene().positions().size(), 3u);
    EXPECT_EQ(view.scene().positions()[2].name, "pick [1]");
    const QImage img = view.grab().toImage();
    expectDrawnAt(img, simview::colours::kReachable, view, at[0], "approach");
    expectDrawnAt(img, simview::colours::kReachable, view, at[1], "pick [0]");
    expectDrawnAt(img, simview::colours::kUnreachable, view, at[2], "pick [1]");
    EXPECT_EQ(view.scene().reach(2), simview::Reach::OutOfReach);

    QPointF far;
    ASSERT_TRUE(view.scene().camera().project(at[2], &far));
    const QPointF tapAt = far + QPointF(3, -2);
    QMouseEvent press(QEvent::MouseButtonPress, tapAt, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, tapAt, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    QApplication::sendEvent(&view, &release);
    ASSERT_EQ(view.scene().selected(), 2);
    EXPECT_EQ(simview::CellScene::describe(view.scene().positions()[2], view.scene().reach(2)),
              QStringList({"pick [1]", "X  900.000", "Y  -300.000", "Z  200.000", "Rz  180.000", "Ry  0.000",
                           "Rx  180.000", "Posture 0  Multiturn 0x00F101", "Out of reach"}));

    // A newer teach file is followed; one chosen in the view stays.
    writeTeachFile(dir.filePath("place"), {positionRecord(1, "place", -1, 350, -100, 400, 0)});
    ASSERT_TRUE(waitFor([&] { return view.scene().positions().size() == 1; }, 20));
    view.chooseFile("pick");
    EXPECT_EQ(view.scene().positions().size(), 3u);
    writeTeachFile(dir.filePath("place"), {positionRecord(1, "place", -1, 350, -100, 400, 0),
                                           positionRecord(2, "retreat", -1, 350, -100, 500, 0)});
    QCoreApplication::processEvents();
    EXPECT_EQ(view.scene().positions().size(), 3u);

    // A file that cannot be read shows nothing and says so, and breaks nothing.
    std::ofstream(dir.filePath("pick").toStdString()) << "{not json";
    ASSERT_TRUE(waitFor([&] { return view.scene().positions().empty(); }, 20));
    view.grab();
}

// A joint motion on the controller: while it runs the view paints frame after
// frame, each showing joints the status record had; once the arm stands
// still and its trail has faded it paints no more.
TEST(CellViewFollow, ThePictureFollowsTheControllersJoints) {
    SimProcess sim;
    CellView view({sim.shmName(), "", "Sans"});
    view.resize(640, 800);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.scene().connected(); }));

    SimConnection rb(sim.commandPort());
    ASSERT_EQ(rb.call(Id::_ACQ_PERMISSION), arr({true}));
    ASSERT_EQ(rb.call(Id::_ASYNCM, arr({1})), arr({true}));
    ASSERT_EQ(rb.call(Id::_JNTMOVE, jointMove({20, 0, 90, 0, 90, 0}, 5.0)), arr({true}));

    const long before = view.frames();
    double lastShown = -1;
    int followed = 0;
    char buf[QX90SHM_CAPACITY + 1];
    for (;;) {
        ASSERT_GT(qx90shm_read(sim.shmName().c_str(), buf, sizeof buf), 0);
        const auto record = simview::parseStatusRecord(buf);
        ASSERT_TRUE(record.has_value());
        const double j1 = record->joints[0];
        // The picture catches up with what the record says.
        ASSERT_TRUE(waitFor([&] { return view.shownState().joints[0] >= j1 - 1e-9; }, 10)) << "J1 " << j1;
        if (view.shownState().joints[0] > lastShown) ++followed, lastShown = view.shownState().joints[0];
        if (j1 >= 20 - 1e-9) break;
    }
    // Over the four seconds of the move the picture showed many states on the way.
    EXPECT_GE(followed, 5);
    EXPECT_GE(view.frames() - before, 5);

    // Once the trail has faded no more frames come while nothing changes.
    ASSERT_TRUE(waitFor([&] { return !view.animating(); }, 20));
    const long still = view.frames();
    QElapsedTimer quiet;
    quiet.start();
    waitFor([&] { return quiet.elapsed() > 400; }, 5);
    EXPECT_EQ(view.frames(), still);
}

// The arm's colour tells the servo and the emergency stop apart: the upper
// arm's middle is blue with the servo on, grey with it off, red at a stop.
TEST(CellViewState, ArmColourShowsServoAndEmergencyStop) {
    SimProcess sim;
    CellView view({sim.shmName(), "", "Sans"});
    view.resize(640, 800);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.scene().connected() && view.scene().state().servo; }));
    auto arm = sim::makeKinematics("QMH0650P");
    const auto sk = arm->skeleton(arm->rest());
    const sim::Vec3 middle = 0.5 * (sk[1].p + sk[2].p);
    QPointF at;
    ASSERT_TRUE(view.scene().camera().project(middle, &at));
    auto colourThere = [&] { return QColor(view.grab().toImage().pixel(at.toPoint())); };

    QColor c = colourThere();
    EXPECT_GT(c.blue(), c.red() + 60) << "servo on";
    sim.controlOk("servo off");
    ASSERT_TRUE(waitFor([&] { return !view.scene().state().servo; }));
    c = colourThere();
    EXPECT_LT(std::abs(c.red() - c.blue()), 12) << "servo off";
    EXPECT_LT(std::abs(c.red() - c.green()), 12) << "servo off";
    sim.controlOk("estop on");
    ASSERT_TRUE(waitFor([&] { return view.scene().state().estop; }));
    c = colourThere();
    EXPECT_GT(c.red(), c.blue() + 60) << "emergency stop";
    EXPECT_GT(c.red(), c.green() + 60) << "emergency stop";
}

// With the angle-limit flag up, the joint near its range's end is tinted and
// no other part of the arm changes (the warning aside, at the top).
TEST(CellViewState, JointNearItsLimitTinted) {
    simview::CellScene scene;
    scene.camera().setViewport(QSizeF(640, 800));
    simview::ViewState s = scene.state();
    s.servo = true;
    s.joints = {0, 119.5, 90, 0, 90, 0}; // J2 near its end, its neighbours far from it
    s.tcp = sim::frameToPose(scene.arm().forward(s.joints));
    auto picture = [&](bool flag) {
        s.angleLimit = flag;
        scene.setState(s, 0);
        QImage img(640, 800, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        scene.paint(p, 100); // long after any trail
        return img;
    };
    const QImage plain = picture(false), tinted = picture(true);
    QPointF shoulder;
    ASSERT_TRUE(scene.camera().project(scene.arm().skeleton(s.joints)[1].p, &shoulder));
    int near = 0, elsewhere = 0;
    for (int y = 150; y < 800; ++y)
        for (int x = 0; x < 640; ++x) {
            if (plain.pixel(x, y) == tinted.pixel(x, y)) continue;
            const QColor c(tinted.pixel(x, y));
            if (std::hypot(x - shoulder.x(), y - shoulder.y()) < 60) {
                near += c.red() > c.green() && c.green() > c.blue() + 40;
            } else {
                ++elsewhere;
            }
        }
    EXPECT_GT(near, 200) << "the shoulder's housing is tinted";
    EXPECT_EQ(elsewhere, 0);
}

// Started before the controller, the view waits for it, takes the arm of the
// model it reports (also when that changes), and waits again once it is gone.
TEST(CellViewWait, WaitsForTheControllerAndFollowsItsModel) {
    const std::string shm = "/qx90view-test-" + std::to_string(::getpid());
    CellView view({shm, "", "Sans"});
    view.resize(640, 800);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.scene().connected());
    {
        SimProcess sim({"--shm-name", shm});
        ASSERT_TRUE(waitFor([&] { return view.scene().connected(); }));
        EXPECT_EQ(std::string(view.scene().arm().kind()), "articulated");
        sim.controlOk("set model QMJ0600A");
        ASSERT_TRUE(waitFor([&] { return std::string(view.scene().arm().kind()) == "scara"; }));
    }
    ASSERT_TRUE(waitFor([&] { return !view.scene().connected(); }));
}

// By touch: one finger turns the camera, two spread apart come closer, a tap
// on a taught position chooses it.
TEST(CellViewTouch, DragTurnsSpreadZoomsTapChooses) {
    QTemporaryDir dir;
    std::ofstream(dir.filePath("pick.py").toStdString()) << "";
    writeTeachFile(dir.filePath("pick"), {positionRecord(1, "approach", -1, 350, 150, 500, 0)});
    CellView view({"/qx90sim-view-test-none", dir.path().toStdString(), "Sans"});
    view.resize(640, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTouchDevice *touch = QTest::createTouchDevice();
    QWidget *w = &view;
    const simview::Camera &cam = view.scene().camera();

    const double yaw = cam.yaw();
    const long frames = view.frames();
    QTest::touchEvent(&view, touch).press(0, QPoint(300, 500), w);
    QTest::touchEvent(&view, touch).move(0, QPoint(340, 500), w);
    QTest::touchEvent(&view, touch).move(0, QPoint(380, 500), w);
    QTest::touchEvent(&view, touch).release(0, QPoint(380, 500), w);
    EXPECT_NE(cam.yaw(), yaw);
    ASSERT_TRUE(waitFor([&] { return view.frames() > frames; }, 10)) << "the turned camera is painted";

    const double distance = cam.distance();
    QTest::touchEvent(&view, touch).press(0, QPoint(300, 400), w).press(1, QPoint(340, 400), w);
    QTest::touchEvent(&view, touch).move(0, QPoint(260, 400), w).move(1, QPoint(380, 400), w);
    QTest::touchEvent(&view, touch).release(0, QPoint(260, 400), w).release(1, QPoint(380, 400), w);
    EXPECT_LT(cam.distance(), distance * 0.6);

    QPointF at;
    ASSERT_TRUE(cam.project({0.35, 0.15, 0.5}, &at));
    QTest::touchEvent(&view, touch).press(0, at.toPoint(), w);
    QTest::touchEvent(&view, touch).release(0, at.toPoint(), w);
    EXPECT_EQ(view.scene().selected(), 0);
}

} // namespace
