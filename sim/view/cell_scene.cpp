/*
 * Keeps the last controller state, the taught positions and a motion trail, and paints them as one
 * picture. setState() swaps the kinematics when the model changes and extends the trail;
 * setPositions() replaces the taught list, and both refresh the reach verdicts, which depend on
 * arm and list alike. paint() changes nothing in the scene: it projects through the camera and
 * lays the parts over each other in a fixed order, with depth sorting only among the faces of the
 * arm. Times are passed in by the caller, so trail ages are differences between its `now` values.
 */
#include "sim/view/cell_scene.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace simview {

using sim::Vec3;

namespace {

// Link and housing colours go through shade(), which always darkens them, so on the arm they look
// darker than on the legend's flat swatches.
const QColor kLink(0x36, 0x72, 0xDF), kLinkOff(0xA6, 0xA6, 0xA6), kLinkStop(0xC6, 0x28, 0x28);
const QColor kHousing(0xD6, 0xD6, 0xD6), kHousingLimit(0xFF, 0x98, 0x00);
const QColor kAxisX(0xE5, 0x39, 0x35), kAxisY(0x43, 0xA0, 0x47), kAxisZ(0x1E, 0x66, 0xF5);
const QColor kGrid(0xA8, 0xBC, 0xDA), kPath(0x2E, 0x55, 0x99), kTrail(0xFF, 0x98, 0x00);
const QColor kDark(0x20, 0x38, 0x64);

Vec3 unit(Vec3 v) {
    const double n = sim::norm(v);
    // A vector of no length, as between two coinciding points, yields +z instead of a division by
    // zero.
    return n > 1e-12 ? (1 / n) * v : Vec3{0, 0, 1};
}

Vec3 column(const sim::Mat3 &r, int c) { return {r.m[0][c], r.m[1][c], r.m[2][c]}; }

QColor shade(QColor c, double light) {
    // Faces turned away from the light keep 38% of their colour and fully lit ones reach 98%, so
    // no side of a solid goes black.
    const double k = 0.38 + 0.6 * std::clamp(light, 0.0, 1.0);
    return QColor::fromRgbF(c.redF() * k, c.greenF() * k, c.blueF() * k);
}

// Link radii from the base up (metres), one per link of the skeleton.
std::vector<double> linkRadii(const sim::Kinematics &arm) {
    // Entry i - 1 belongs to the link between skeleton points i - 1 and i, so the lists must
    // follow the order of skeleton().
    if (std::string(arm.kind()) == "scara") return {0.09, 0.065, 0.055, 0.022};
    return {0.085, 0.07, 0.055, 0.05, 0.045, 0.035};
}

// A point without a joint is told by its missing axis; 0.5 lies midway between a zero and a unit
// vector, so rounding cannot tip the test.
bool joinedAt(const sim::ArmPoint &p) { return sim::norm(p.axis) > 0.5; }

} // namespace

// Building arm_ from state_.model relies on state_ being declared before arm_ in the class. The
// tool centre is computed from the rest joints, so the arm and its marker agree before any state
// has arrived.
CellScene::CellScene() : arm_(sim::makeKinematics(state_.model)) {
    state_.joints = arm_->rest();
    state_.tcp = sim::frameToPose(arm_->forward(state_.joints));
}

bool CellScene::setState(const ViewState &s, double now) {
    if (s == state_) return false;
    // The kind is compared as well as the first three characters of the model, as either may call
    // for another arm. Kinematics are built just for this test whenever the state changed but
    // those characters did not.
    if (s.model.substr(0, 3) != state_.model.substr(0, 3) ||
        std::string(sim::makeKinematics(s.model)->kind()) != arm_->kind()) {
        arm_ = sim::makeKinematics(s.model);
        trail_.clear();
        // Taking over the state here makes `was` below equal to `tcp`, so the jump from the old
        // arm to the new one leaves no trail.
        state_ = s;
        refreshReach();
    }
    const Vec3 tcp{s.tcp[0], s.tcp[1], s.tcp[2]};
    const Vec3 was{state_.tcp[0], state_.tcp[1], state_.tcp[2]};
    // The first state of a controller only places the arm: no motion to trail.
    if (hasState_ && sim::norm(tcp - was) > 1e-4) {
        // Points are added only while the tool moves, so a last point older than kTrailSeconds
        // means that the arm paused. After a 5 s pause the old trail goes and a new one starts at
        // the previous position, stamped with the current time.
        if (trail_.empty() || now - trail_.back().t > kTrailSeconds) trail_.clear(); // a new motion
        if (trail_.empty()) trail_.push_back({was, now});
        trail_.push_back({tcp, now});
        // Bounds memory and painting time during a long motion by dropping the oldest points
        // first.
        while (trail_.size() > 4000)
            trail_.pop_front();
    }
    state_ = s;
    hasState_ = true;
    return true;
}

// The newest point fades last, so its age decides for the whole trail. While this is true the
// picture changes with time even if setState() reports no change.
bool CellScene::fading(double now) const {
    return trail_.size() > 1 && now - trail_.back().t < kTrailSeconds;
}

void CellScene::setPositions(std::vector<TaughtPosition> positions, const std::string &fileName) {
    positions_ = std::move(positions);
    fileName_ = fileName;
    fileError_.clear();
    // The old index would point into the new list at an unrelated position.
    selected_ = -1;
    refreshReach();
}

void CellScene::setPositionsError(const std::string &fileName, const std::string &error) {
    // Must come before the error is stored, because setPositions() clears fileError_.
    setPositions({}, fileName);
    fileError_ = error;
}

// Keeps reach_ parallel to positions_, entry for entry; painting indexes both with the same
// number. It must run after any change of the list or of arm_.
void CellScene::refreshReach() {
    reach_.clear();
    for (const auto &p : positions_)
        reach_.push_back(reachOf(*arm_, p));
}

int CellScene::positionAt(QPointF screen, double radius) const {
    int best = -1;
    double bestDist = radius;
    for (std::size_t i = 0; i < positions_.size(); ++i) {
        QPointF at;
        if (!camera_.project(positions_[i].tcp.p, &at)) continue;
        const double d = std::hypot(at.x() - screen.x(), at.y() - screen.y());
        // With <= a mark exactly `radius` away still counts, and of two equally near marks the
        // later one wins, which is also the one painted on top.
        if (d <= bestDist) best = static_cast<int>(i), bestDist = d;
    }
    return best;
}

QFont CellScene::font(int points) const {
    QFont f(family_, points);
    f.setBold(true);
    return f;
}

// Later steps cover earlier ones without any depth test between them: the arm hides floor and
// trail, while taught positions and the tool centre stay visible even when they lie behind the
// arm. The overlay comes last and uses fixed pixel places, independent of the camera.
void CellScene::paint(QPainter &p, double now) const {
    const QSizeF size = camera_.viewport();
    QLinearGradient ground(0, 0, 0, size.height());
    ground.setColorAt(0, QColor(0xF4, 0xF7, 0xFB));
    ground.setColorAt(1, QColor(0xCC, 0xE1, 0xF1));
    p.fillRect(QRectF(QPointF(0, 0), size), ground);
    p.setRenderHint(QPainter::Antialiasing, true);
    paintFloor(p);
    paintAxes(p, sim::Frame{}, 0.25, 2.5);
    paintTrail(p, now);
    paintArm(p);
    paintPositions(p);
    paintAxes(p, sim::poseToFrame(state_.tcp), 0.12, 2.5);
    QPointF tcp;
    if (camera_.project({state_.tcp[0], state_.tcp[1], state_.tcp[2]}, &tcp)) {
        p.setPen(QPen(kDark, 1.5));
        p.setBrush(colours::kTcp);
        p.drawEllipse(tcp, 6, 6);
    }
    paintOverlay(p);
}

void CellScene::paintFloor(QPainter &p) const {
    p.setPen(QPen(kGrid, 1));
    const int n = 10; // 0.1 m squares over 2 m x 2 m
    for (int i = -n; i <= n; ++i) {
        const double c = i * 0.1;
        QPointF a, b;
        // A grid line with one end behind the camera is left out whole, not clipped.
        if (camera_.project({c, -1, 0}, &a) && camera_.project({c, 1, 0}, &b)) p.drawLine(a, b);
        if (camera_.project({-1, c, 0}, &a) && camera_.project({1, c, 0}, &b)) p.drawLine(a, b);
    }
}

// The columns of the frame's rotation are its axis directions in base coordinates, so origin plus
// `length` times a column is the tip of that axis. A hidden origin drops the whole cross, a hidden
// tip only its own axis.
void CellScene::paintAxes(QPainter &p, const sim::Frame &f, double length, double width) const {
    QPointF o;
    if (!camera_.project(f.p, &o)) return;
    const QColor axisColours[] = {kAxisX, kAxisY, kAxisZ};
    for (int c = 0; c < 3; ++c) {
        QPointF e;
        if (!camera_.project(f.p + length * column(f.r, c), &e)) continue;
        p.setPen(QPen(axisColours[c], width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(o, e);
    }
}

// Approximates the cylinder by 14 flat walls and two end caps, and appends only those faces that
// look towards the camera. Nothing is drawn here; paintArm() collects the faces of all solids and
// sorts them together.
void CellScene::addCylinder(std::vector<Face> &out, Vec3 a, Vec3 b, double radius, QColor colour) const {
    const int sides = 14;
    const Vec3 axis = unit(b - a);
    // Any direction not parallel to the axis will do for the cross product; a nearly vertical axis
    // takes x, since z would give a vector close to zero.
    const Vec3 helper = std::fabs(axis.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    const Vec3 u = unit(sim::cross(axis, helper)), v = sim::cross(axis, u);
    const Vec3 eye = camera_.eye(), fwd = camera_.forward();
    // The light comes from over the viewer's shoulder.
    Vec3 right = unit(sim::cross(fwd, Vec3{0, 0, 1}));
    // Points towards the light, up and to the viewer's left, because shading takes its dot product
    // with the outward normal. It moves with the camera, so the visible side stays lit from any
    // angle.
    const Vec3 light = unit(Vec3{0, 0, 0} - fwd + 0.7 * Vec3{0, 0, 1} - 0.3 * right);
    auto face = [&](const std::vector<Vec3> &pts, Vec3 normal) {
        Vec3 centre{};
        for (const Vec3 &q : pts)
            centre = centre + (1.0 / pts.size()) * q;
        // Tested along the line from the eye to this face, not along the view direction: in
        // perspective the two differ away from the picture's centre.
        if (sim::dot(normal, centre - eye) >= 0) return; // facing away
        Face f;
        double depth = 0;
        for (const Vec3 &q : pts) {
            QPointF s;
            double d;
            // One corner behind the camera drops the whole face.
            if (!camera_.project(q, &s, &d)) return;
            f.poly << s;
            // Adds up to the mean depth of the corners, the key for sorting in paintArm().
            depth += d / pts.size();
        }
        f.depth = depth;
        f.colour = shade(colour, sim::dot(normal, light));
        out.push_back(std::move(f));
    };
    std::vector<Vec3> ring;
    for (int i = 0; i < sides; ++i) {
        const double t = 2 * sim::kPi * i / sides;
        ring.push_back(std::cos(t) * u + std::sin(t) * v);
    }
    std::vector<Vec3> capA, capB;
    for (int i = 0; i < sides; ++i) {
        const Vec3 r0 = ring[i], r1 = ring[(i + 1) % sides];
        // The sum of the two neighbouring ring directions points through the middle of the wall,
        // which makes it the wall's outward normal. The modulo joins the last wall to the first.
        face({a + radius * r0, a + radius * r1, b + radius * r1, b + radius * r0}, unit(r0 + r1));
        capA.push_back(a + radius * r0);
        capB.push_back(b + radius * r0);
    }
    face(capA, Vec3{0, 0, 0} - axis);
    face(capB, axis);
}

void CellScene::paintArm(QPainter &p) const {
    const auto points = arm_->skeleton(state_.joints);
    const auto radii = linkRadii(*arm_);
    // An emergency stop wins over the servo flag, so the arm is red even if both are set.
    const QColor link = state_.estop ? kLinkStop : state_.servo ? kLink : kLinkOff;
    std::vector<Face> faces;
    addCylinder(faces, {0, 0, 0}, {0, 0, 0.03}, 0.14, kHousing); // base plate
    // Ends with the shorter of the two lists; a radius of zero would leave its link undrawn.
    for (std::size_t i = 1; i < points.size() && i - 1 < radii.size(); ++i)
        if (radii[i - 1] > 0) addCylinder(faces, points[i - 1].p, points[i].p, radii[i - 1], link);
    // Housings over the joints, tinted where a joint is close to its range's end.
    const bool scara = std::string(arm_->kind()) == "scara";
    std::size_t joint = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!joinedAt(points[i])) continue;
        // Counts joints, not skeleton points, so a point without an axis does not shift the
        // numbering. The cap keeps the index within six joints.
        const std::size_t j = std::min<std::size_t>(joint++, 5);
        const auto &spec = arm_->joints()[j];
        const double q = state_.joints[j];
        // The controller's alarm must be on as well; the margin of 1 then picks out the joint
        // concerned. With a range ending at 170, a joint at 169.5 is tinted, one at 168 is not.
        const bool near = state_.angleLimit && spec.present && (q < spec.min + 1 || q > spec.max - 1);
        const QColor face = near ? kHousingLimit : kHousing;
        // A fifth wider than the link that starts here, so the housing stands out from it; the
        // last point starts no link and reuses the final radius.
        const double r = 1.2 * radii[std::min(i, radii.size() - 1)];
        const Vec3 at = points[i].p, axis = points[i].axis;
        if (i == 0) { // J1: a ring over the base plate
            addCylinder(faces, at + Vec3{0, 0, 0.03}, at + Vec3{0, 0, 0.11}, r, face);
        } else if (i + 1 == points.size()) { // the last joint turns the flange, a thin disc
            addCylinder(faces, at - 0.012 * axis, at, 0.04, face);
        } else if (scara && i == 3) { // the quill runs through its arm's end and stands out above it
            addCylinder(faces, at, at + Vec3{0, 0, 0.1}, radii.back(), near ? kHousingLimit : link);
        } else {
            addCylinder(faces, at - (r * 1.1) * axis, at + (r * 1.1) * axis, r, face);
        }
    }
    // The tool: a thin rod from the flange to the tool centre.
    const Vec3 flange = points.back().p;
    const Vec3 tcp{state_.tcp[0], state_.tcp[1], state_.tcp[2]};
    if (sim::norm(tcp - flange) > 0.005) addCylinder(faces, flange, tcp, 0.008, kDark);

    // Farthest first, so that nearer faces paint over those behind them. This replaces a depth
    // buffer and works across all solids, as their faces share one list.
    std::sort(faces.begin(), faces.end(), [](const Face &a, const Face &b) { return a.depth > b.depth; });
    for (const Face &f : faces) {
        p.setPen(QPen(f.colour.darker(115), 0.8));
        p.setBrush(f.colour);
        p.drawPolygon(f.poly);
    }
    // Pins on the joint centres, over everything, so the chain reads through the solids.
    p.setPen(Qt::NoPen);
    p.setBrush(colours::kJointPin);
    // Leaves out the base and the flange. Writing i + 1 < size() avoids the unsigned wrap of
    // size() - 1 on an empty list.
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        QPointF s;
        if (joinedAt(points[i]) && camera_.project(points[i].p, &s)) p.drawEllipse(s, 4, 4);
    }
}

void CellScene::paintPositions(QPainter &p) const {
    // The path check runs the positions in file order.
    if (positions_.size() > 1) {
        QPainterPath path;
        bool started = false;
        for (const auto &pos : positions_) {
            QPointF s;
            // A position behind the camera is passed over, and the line joins its visible
            // neighbours directly.
            if (!camera_.project(pos.tcp.p, &s)) continue;
            if (started)
                path.lineTo(s);
            else
                path.moveTo(s), started = true;
        }
        p.setPen(QPen(kPath, 1.5, Qt::DashLine));
        // drawPath() also fills with the current brush, and paintArm() leaves its pin colour set.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.setFont(font(10));
    for (std::size_t i = 0; i < positions_.size(); ++i) {
        const auto &pos = positions_[i];
        paintAxes(p, pos.tcp, 0.05, 1.5);
        QPointF s;
        if (!camera_.project(pos.tcp.p, &s)) continue;
        // Positions outside the joint ranges get the same mark as those out of reach; only
        // describe() tells them apart.
        const bool ok = reach_[i] == Reach::Reachable;
        const bool chosen = static_cast<int>(i) == selected_;
        p.setPen(QPen(chosen ? Qt::black : kDark, chosen ? 2.5 : 1));
        p.setBrush(ok ? colours::kReachable : colours::kUnreachable);
        p.drawEllipse(s, 5, 5);
        if (!ok) { // a cross beside the dot
            p.setPen(QPen(colours::kUnreachable, 2));
            p.drawLine(s + QPointF(7, -11), s + QPointF(15, -3));
            p.drawLine(s + QPointF(7, -3), s + QPointF(15, -11));
        }
        // On a light backdrop, so that a name over the arm stays readable.
        const QString label = QString::fromStdString(pos.name);
        // The label starts 18 px to the right instead of 8 to clear the cross, which ends at 15.
        const QPointF at = s + QPointF(ok ? 8 : 18, -6);
        // The text bounds are relative to the baseline origin, so shifting them by `at` fits the
        // box to the text drawn at that same point.
        const QRectF box = QFontMetricsF(p.font()).boundingRect(label).translated(at).adjusted(-3, -1, 3, 1);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawRoundedRect(box, 3, 3);
        p.setPen(kDark);
        p.drawText(at, label);
    }
}

void CellScene::paintTrail(QPainter &p, double now) const {
    // Each segment takes the age of its newer end, so the trail vanishes from its oldest part
    // onwards. Expired points are only skipped here; setState() removes them when the next motion
    // begins.
    for (std::size_t i = 1; i < trail_.size(); ++i) {
        const double age = now - trail_[i].t;
        if (age >= kTrailSeconds) continue;
        QPointF a, b;
        if (!camera_.project(trail_[i - 1].p, &a) || !camera_.project(trail_[i].p, &b)) continue;
        QColor c = kTrail;
        // Falls evenly from 0.85 to nothing: at 1.5 s of 3 s the opacity is 0.425.
        c.setAlphaF(0.85 * (1 - age / kTrailSeconds));
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
    }
}

QStringList CellScene::describe(const TaughtPosition &pos, Reach reach) {
    static const char *const cart[] = {"X", "Y", "Z", "Rz", "Ry", "Rx"};
    static const char *const jnt[] = {"J1", "J2", "J3", "J4", "J5", "J6"};
    QStringList lines{QString::fromStdString(pos.name)};
    for (int i = 0; i < 6; ++i)
        lines << QString("%1  %2").arg(pos.joint ? jnt[i] : cart[i]).arg(pos.values[i], 0, 'f', 3);
    // Posture and multiturn are shown for Cartesian positions only. The multiturn value is padded
    // to six hex digits, so 255 reads 0x0000FF.
    if (!pos.joint)
        lines << QString("Posture %1  Multiturn 0x%2")
                     .arg(pos.posture)
                     .arg(QString::number(pos.multiturn, 16).toUpper().rightJustified(6, '0'));
    lines << (reach == Reach::Reachable    ? "Within reach"
              : reach == Reach::OutOfRange ? "Outside the joint ranges"
                                           : "Out of reach");
    return lines;
}

void CellScene::paintOverlay(QPainter &p) const {
    const QSizeF size = camera_.viewport();
    // Legend, bottom left.
    struct Entry {
        QColor colour;
        const char *text;
    };
    const Entry entries[] = {{kLink, "Servo on"},
                             {kLinkOff, "Servo off"},
                             {kLinkStop, "Emergency stop"},
                             {kHousingLimit, "Near a joint limit"},
                             {colours::kTcp, "Tool centre point"},
                             {colours::kReachable, "Taught position"},
                             {colours::kUnreachable, "Out of reach"}};
    const int rows = sizeof entries / sizeof entries[0], rowH = 20;
    // The height follows the number of entries: seven rows give 146 px, ending 10 px above the
    // lower edge, so a new entry lets the box grow upwards.
    const QRectF box(10, size.height() - 16 - rows * rowH, 190, rows * rowH + 6);
    p.setPen(QPen(kDark, 1));
    p.setBrush(QColor(255, 255, 255, 215));
    p.drawRoundedRect(box, 5, 5);
    p.setFont(font(9));
    for (int i = 0; i < rows; ++i) {
        const QRectF swatch(box.left() + 8, box.top() + 6 + i * rowH, 14, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(entries[i].colour);
        p.drawRect(swatch);
        p.setPen(Qt::black);
        p.drawText(QRectF(swatch.right() + 8, swatch.top() - 2, 150, 18), Qt::AlignVCenter,
                   QString::fromLatin1(entries[i].text));
    }

    // The controller's state, top left, and warnings beneath it.
    p.setFont(font(11));
    p.setPen(Qt::black);
    // state_ keeps its last values after a disconnect, so the text must not quote them then; the
    // arm itself is still drawn from them.
    QString line = connected_ ? QString::fromStdString(state_.model) + "  " +
                                    (state_.estop   ? "Emergency stop"
                                     : state_.servo ? "Servo on"
                                                    : "Servo off")
                              : QString("Waiting for the controller ...");
    p.drawText(QPointF(12, 72), line);
    QString file =
        fileName_.empty() ? QString("No teach file") : "Teach file: " + QString::fromStdString(fileName_);
    if (!fileError_.empty()) file += "  (" + QString::fromStdString(fileError_) + ")";
    p.setFont(font(9));
    p.drawText(QPointF(12, 92), file);
    double y = 102;
    // Moves y on by 34 px, the 28 px box and a gap of 6, so warnings stack without holes: the
    // second lands at 136, or at 102 when it is the only one.
    auto warning = [&](const QString &text, QColor face) {
        const QRectF r(12, y, 220, 28);
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(face);
        p.drawRoundedRect(r, 5, 5);
        p.setFont(font(11));
        p.drawText(r, Qt::AlignCenter, text);
        y += 34;
    };
    if (connected_ && state_.singular) warning("Singular point", colours::kTcp);
    if (connected_ && state_.angleLimit) warning("Joint angle limit", kHousingLimit);

    // The touched position, top right.
    if (selected_ >= 0 && selected_ < static_cast<int>(positions_.size())) {
        // select() stores its index unchecked, which is why the range is tested before either list
        // is read.
        const QStringList lines = describe(positions_[static_cast<std::size_t>(selected_)],
                                           reach_[static_cast<std::size_t>(selected_)]);
        // Grows with the text: a Cartesian position has nine lines and gets 192 px, a joint
        // position eight lines and 172 px.
        const QRectF box2(size.width() - 250, 60, 238, 20.0 * lines.size() + 12);
        p.setPen(QPen(kDark, 1));
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawRoundedRect(box2, 5, 5);
        p.setPen(Qt::black);
        for (int i = 0; i < lines.size(); ++i) {
            p.setFont(font(i == 0 ? 11 : 9));
            p.drawText(QPointF(box2.left() + 10, box2.top() + 20 + 20 * i), lines[i]);
        }
    }
}

} // namespace simview
