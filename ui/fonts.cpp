/*
 * Loads the pendant's font files into Qt and redirects the family name used in the style sheets to
 * the families those files declare.
 */
#include "ui/fonts.h"
#include "platform/log.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QtDebug>

namespace ui {

QStringList registerPendantFonts(const QString &dir) {
    QStringList families;
    const QDir folder(dir);
    for (const char *weight : {"Light", "Medium", "Bold"}) {
        const QString file =
            folder.filePath(QStringLiteral(PENDANT_FONT_FAMILY "-%1.ttf").arg(QLatin1String(weight)));
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            qCWarning(lcUi, "font not loaded: %s", qPrintable(file));
            continue;
        }
        // The weights may report the same family, so a name already listed is skipped and load
        // order is kept.
        for (const QString &family : QFontDatabase::applicationFontFamilies(id))
            if (!families.contains(family)) families.append(family);
    }
    // The files keep their own family name; the style sheets ask for
    // "esamanru", which the substitution table redirects.
    if (!families.isEmpty()) {
        // Inserting adds to an existing list, so earlier entries are removed first or a repeated
        // call would leave old families ahead.
        QFont::removeSubstitutions(QLatin1String(pendantFontFamily()));
        QFont::insertSubstitutions(QLatin1String(pendantFontFamily()), families);
    }
    return families;
}

} // namespace ui
