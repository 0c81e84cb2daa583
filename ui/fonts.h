// The pendant's text face: the family "esamanru" in light, medium and bold.
#pragma once

#include <QString>
#include <QStringList>

namespace ui {

// Name every style sheet of the pendant uses for its text.
inline const char *pendantFontFamily() { return "esamanru"; }

// Loads esamanru-Light.ttf, esamanru-Medium.ttf and esamanru-Bold.ttf from `dir`
// and makes the family "esamanru" resolve to the faces they hold. Needs a
// QGuiApplication. Returns the families that were loaded; a missing or broken
// file is logged and skipped, so the text then falls back to the system face.
QStringList registerPendantFonts(const QString &dir = QStringLiteral("../Font"));

} // namespace ui
