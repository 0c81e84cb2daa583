// Small helpers for the teach data tests: temporary folders, whole-file
// reads and writes, fixture paths and a full current-layout record.
#pragma once

#include "platform/pyjson.h"

#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace teachtest {

inline std::string fixture(const std::string &name) {
    return std::string(PENDANT_SOURCE_DIR) + "/tests/teach/fixtures/" + name;
}

inline std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void spit(const std::string &path, const std::string &text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

struct TempDir {
    QTemporaryDir dir;
    std::string path(const std::string &name = std::string()) const {
        return name.empty() ? dir.path().toStdString() : (dir.path() + "/").toStdString() + name;
    }
    // Names of the entries in the folder (to see that no temporary file stayed behind).
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }
};

// Makes `dir` the working directory for the life of the object.
struct ChangeDir {
    QString old = QDir::currentPath();
    explicit ChangeDir(const std::string &dir) { QDir::setCurrent(QString::fromStdString(dir)); }
    ~ChangeDir() { QDir::setCurrent(old); }
};

// A teach record with every key, as the controller's preprocessor writes it.
inline pyjson::Value fullRecord(long long idx, const std::string &name, int array, int type) {
    using pyjson::Value;
    Value r = Value::object();
    r.set("idx", idx);
    r.set("PositionName", name);
    r.set("Array", array);
    r.set("DataType", type);
    r.set("Replace", 0);
    r.set("DateTime", "");
    for (const char *k : {"PosX", "PosY", "PosZ", "PosRz", "PosRy", "PosRx"})
        r.set(k, 0.0);
    r.set("PosPosture", 0);
    r.set("PosMulti", 0);
    for (const char *k : {"Jnt1", "Jnt2", "Jnt3", "Jnt4", "Jnt5", "Jnt6"})
        r.set(k, 0.0);
    for (const char *k : {"Pls1", "Pls2", "Pls3", "Pls4", "Pls5", "Pls6"})
        r.set(k, 0);
    r.set("VarInt", 0);
    r.set("VarFloat", 0.0);
    r.set("FrameNo", 0);
    r.set("ToolNo", 0);
    r.set("RobotNo", 1);
    r.set("Description", "");
    return r;
}

inline void removeKey(pyjson::Value &obj, const std::string &key) {
    auto &m = obj.members();
    for (auto it = m.begin(); it != m.end(); ++it)
        if (it->first == key) {
            m.erase(it);
            return;
        }
}

// Current-layout file text with these teach records and one tool offset.
inline std::string currentFile(const pyjson::Value &records,
                               const pyjson::Value &version = pyjson::Value("100")) {
    using pyjson::Value;
    Value tool = Value::object();
    tool.set("idx", 1);
    for (const char *k : {"OfsX", "OfsY", "OfsZ", "OfsRz", "OfsRy", "OfsRx"})
        tool.set(k, 0.0);
    tool.set("RobotNo", 1);
    tool.set("Description", "");
    Value doc = Value::object();
    doc.set("version", version);
    doc.set("teach_data", records);
    doc.set("frame_offset", Value::array());
    doc.set("tool_offset", Value::array({tool}));
    return pyjson::dumps(doc, 4);
}

} // namespace teachtest
