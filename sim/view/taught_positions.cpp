/*
 * Turns the rows of a teach file into positions in the cell and judges whether the arm reaches
 * them. loadTaughtPositions first collects the tool offsets, then places each record: joint
 * records by forward kinematics, the others from their tool-centre point back to the flange.
 * reachOf works on that result, and newestTeachFile picks from what teachFiles lists.
 */
#include "sim/view/taught_positions.h"

#include "teach/tolvarteach_HRK.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace simview {

namespace {

// Takes x, y, z in mm and rz, ry, rx in degrees, in that order; 250 mm becomes 0.25 m.
sim::Frame frameOf(const std::array<double, 6> &mmDeg) {
    return sim::poseToFrame({mmDeg[0] / 1000, mmDeg[1] / 1000, mmDeg[2] / 1000, sim::deg2rad(mmDeg[3]),
                             sim::deg2rad(mmDeg[4]), sim::deg2rad(mmDeg[5])});
}

std::string displayName(const TeachTable::Row &r) {
    const std::string name = r.textValue("PositionName");
    const long long index = r.intValue("Array", -1);
    return index < 0 ? name : name + " [" + std::to_string(index) + "]";
}

} // namespace

std::vector<TaughtPosition> loadTaughtPositions(const std::string &path, const sim::Kinematics &arm) {
    TolvarTeachFile file(path);
    const TolvarTeachFile::Data data = file.readDataFrame();
    // Tool n is row n - 1 of the tool offsets; tool 0 (or a missing one) is none.
    std::vector<sim::Frame> tools;
    for (const auto &row : *data.tool)
        tools.push_back(frameOf({row.realValue("OfsX"), row.realValue("OfsY"), row.realValue("OfsZ"),
                                 row.realValue("OfsRz"), row.realValue("OfsRy"), row.realValue("OfsRx")}));
    std::vector<TaughtPosition> out;
    for (const auto &row : *data.teach) {
        const long long type = row.intValue("DataType", 0);
        if (type != 1 && type != 2) continue;
        TaughtPosition p;
        p.name = displayName(row);
        p.joint = type == 2;
        static const char *const pos[] = {"PosX", "PosY", "PosZ", "PosRz", "PosRy", "PosRx"};
        static const char *const jnt[] = {"Jnt1", "Jnt2", "Jnt3", "Jnt4", "Jnt5", "Jnt6"};
        bool complete = true;
        for (int i = 0; i < 6; ++i) {
            p.values[i] = row.realValue(p.joint ? jnt[i] : pos[i]);
            complete = complete && !std::isnan(p.values[i]);
        }
        if (!complete) continue; // a record without its values has no place
        p.posture = static_cast<int>(row.intValue("PosPosture", 0));
        p.multiturn = static_cast<unsigned>(row.intValue("PosMulti", 0));
        // Joint values place the flange itself, so a tool number in a joint record is ignored and
        // its tcp equals its flange.
        const long long toolNo = p.joint ? 0 : row.intValue("ToolNo", 0);
        const sim::Frame tool = toolNo >= 1 && toolNo <= static_cast<long long>(tools.size())
                                    ? tools[static_cast<std::size_t>(toolNo - 1)]
                                    : sim::Frame{};
        if (p.joint) {
            p.flange = arm.forward(p.values);
            p.tcp = p.flange;
        } else {
            p.tcp = frameOf(p.values);
            // The tcp is flange * tool, so the inverse takes the tool off again: with a tool
            // offset of 100 mm along z alone, the flange lies 100 mm back along the tool's z axis.
            p.flange = p.tcp * sim::inverse(tool);
        }
        out.push_back(p);
    }
    return out;
}

Reach reachOf(const sim::Kinematics &arm, const TaughtPosition &p) {
    if (p.joint) return sim::withinLimits(arm, p.values) ? Reach::Reachable : Reach::OutOfRange;
    if (p.posture < 0 || p.posture >= arm.postureCount()) return Reach::OutOfReach;
    // solve needs somewhere to put the joints it finds; here only its result code counts.
    sim::Joints q;
    // Each joint takes the turn its multiturn digit names, as a taught move
    // does; a word whose top byte is all ones names none.
    const unsigned option = (p.multiturn >> 24) == 0xFF ? 0 : 0x111111;
    // The target is the flange, the same point arm.forward yields, so the tool must already be
    // taken off.
    switch (sim::solve(arm, p.flange, p.posture, p.multiturn, option, arm.rest(), &q)) {
    case sim::IkResult::Ok: return Reach::Reachable;
    case sim::IkResult::OutOfRange: return Reach::OutOfRange;
    default: return Reach::OutOfReach;
    }
}

std::vector<std::string> teachFiles(const std::string &dir) {
    std::vector<std::string> out;
    const QDir d(QString::fromStdString(dir));
    for (const QFileInfo &f : d.entryInfoList(QDir::Files, QDir::Name)) {
        const QString name = f.fileName();
        // "pick" is listed when "pick.py" lies beside it; "pick.py" itself drops out because of
        // its dot. teach_data needs no program.
        if (name == "teach_data" || (!name.contains('.') && d.exists(name + ".py")))
            out.push_back(name.toStdString());
    }
    return out;
}

std::string newestTeachFile(const std::string &dir) {
    std::string newest;
    QDateTime when;
    for (const std::string &name : teachFiles(dir)) {
        const QDateTime t =
            QFileInfo(QDir(QString::fromStdString(dir)), QString::fromStdString(name)).lastModified();
        // The strict comparison lets the first name in sorted order win when two files have the
        // same time.
        if (newest.empty() || t > when) newest = name, when = t;
    }
    return newest;
}

} // namespace simview
