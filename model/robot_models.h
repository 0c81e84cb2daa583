// The robot models this pendant knows, one row each: every per-model decision
// outside the jog page's look asks this table. A model is named by its code,
// the first three characters of the model string the controller reports;
// every function here takes either.
#pragma once

#include <QString>

namespace robot_models {

// The controller software version (as a number, V131) from which every model
// marked FromFullList is supported.
constexpr int kFullModelListVersion = 131;

enum class Support {
    Never,
    Always,       // with every supported controller version
    FromFullList, // from kFullModelListVersion on
};

// Where a model's digital I/O lies in the controller's word space.
struct IoLayout {
    int doFirst;         // address of DO1
    int doCount;         // outputs fitted
    int diFirst, diLast; // the 16 digital inputs
};
// The controller's own I/O word.
constexpr IoLayout kStandardIo{16, 16, 0, 15};
// The external I/O block: its own words, 32 outputs.
constexpr IoLayout kExternalIoBlock{768, 32, 512, 527};

struct Model {
    const char *code;
    int axes;
    bool externalIo; // I/O through the external block: status fields 31 and 32
    Support support;
    const char *page, *label; // the home page's model page and its model-name label
};

constexpr Model kModels[] = {
    {"QMH", 6, false, Support::Always, "VexoPage", "vexoModelName"},
    {"QMJ", 4, false, Support::FromFullList, "ScaraPage", "scaraModelName"},
    {"QMK", 4, false, Support::FromFullList, "DeltaPage", "deltaModelName"},
    {"QML", 1, false, Support::Never, "LinearPage", "linearModelName_2"},
    {"TWU", 2, true, Support::Always, "TWUPage", "TWUModelName"},
    {"QMN", 4, false, Support::FromFullList, "MorvelPage", "MorvelName"},
};

// The row of a model, nullptr for a model this pendant does not know.
inline const Model *find(const QString &model) {
    const QString code = model.left(3);
    for (const Model &m : kModels)
        if (code == QLatin1String(m.code)) return &m;
    return nullptr;
}

inline bool hasExternalIo(const QString &model) {
    const Model *m = find(model);
    return m && m->externalIo;
}

// Axes of the arm; 0 for an unknown model.
inline int axisCount(const QString &model) {
    const Model *m = find(model);
    return m ? m->axes : 0;
}

inline const IoLayout &ioLayout(const QString &model) {
    return hasExternalIo(model) ? kExternalIoBlock : kStandardIo;
}

// Whether this pendant supports the model with controller version `mcsVersion`.
inline bool supported(const QString &model, int mcsVersion) {
    const Model *m = find(model);
    if (!m) return false;
    return m->support == Support::Always ||
           (m->support == Support::FromFullList && mcsVersion >= kFullModelListVersion);
}

} // namespace robot_models
