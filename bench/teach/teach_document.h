// The 10,000-record teach document both teach-file benchmarks read and write.
#pragma once

#include "platform/pyjson.h"

#include <string>

namespace bench {

// Computes each record from its index alone and collects the records into one document, so the
// same count gives the same text in every run. For i = 5 the record has idx 6, PositionName pos1,
// Array 1 and DataType 1.
inline pyjson::Value teachRecord(int i) {
    using pyjson::Value;
    Value r = Value::object();
    r.set("idx", i + 1);
    r.set("PositionName", "pos" + std::to_string(i / 4));
    r.set("Array", i % 4);
    r.set("DataType", 1 + i % 5);
    r.set("Replace", i % 2);
    r.set("DateTime", "2021-03-04 09:05:07");
    const char *reals[] = {"PosX", "PosY", "PosZ", "PosRz", "PosRy", "PosRx"};
    for (int k = 0; k < 6; ++k)
        r.set(reals[k], (i * 7 + k) * 0.123 - 250.0);
    r.set("PosPosture", i % 8);
    r.set("PosMulti", i % 3 ? 0 : 0xF101);
    for (int k = 1; k <= 6; ++k)
        r.set("Jnt" + std::to_string(k), (i + k) * 1.5e-3 - 90.0);
    for (int k = 1; k <= 6; ++k)
        r.set("Pls" + std::to_string(k), 1000000LL * k + i);
    r.set("VarInt", i);
    // Two of three records get a fraction with no finite decimal form, so the number code has to
    // handle long digits.
    r.set("VarFloat", i / 3.0);
    r.set("FrameNo", 0);
    r.set("ToolNo", i % 4);
    r.set("RobotNo", 1);
    // The escapes are ü in UTF-8; the second one ends at r because r is no hex digit.
    r.set("Description", "Punkt f\xc3\xbcr Teil " + std::to_string(i));
    return r;
}

inline pyjson::Value teachDocument(int records) {
    using pyjson::Value;
    Value list = Value::array();
    for (int i = 0; i < records; ++i)
        list.push_back(teachRecord(i));
    Value doc = Value::object();
    doc.set("version", "100");
    doc.set("teach_data", list);
    doc.set("frame_offset", Value::array());
    doc.set("tool_offset", Value::array());
    return doc;
}

} // namespace bench
