// The pendant's text face: the family "esamanru" in light, medium and bold.
#pragma once

#include <QString>
#include <QStringList>

// The family as literals, so that a style sheet stays one literal:
// "font: bold 14pt " PENDANT_FONT ";" (PENDANT_FONT is the quoted name).
#define PENDANT_FONT_FAMILY "esamanru"
#define PENDANT_FONT "\"" PENDANT_FONT_FAMILY "\""

namespace ui {

// Name every style sheet of the pendant uses for its text.
inline const char *pendantFontFamily() { return PENDANT_FONT_FAMILY; }

// Loads esamanru-Light.ttf, esamanru-Medium.ttf and esamanru-Bold.ttf from `dir`
// and makes the family "esamanru" resolve to the faces they hold. Needs a
// QGuiApplication. Returns the families that were loaded; a missing or broken
// file is logged and skipped, so the text then falls back to the system face.
QStringList registerPendantFonts(const QString &dir = QStringLiteral("../Font"));

} // namespace ui
