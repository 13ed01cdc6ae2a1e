/*
 * Turns the font database's families into the sorted list of face names, and puts a chosen name or
 * size on a QFont within fixed limits.
 */
#include "framework/fonts.h"

#include "core/collation.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <cstdint>

QString FontFaceName(const QString &family)
{
    if (family.endsWith(u']')) {
        // The last " [" counts, so "Fixed [Misc]" gives "Fixed"; at position 0 nothing would be
        // left, and the name stays whole.
        const qsizetype open = family.lastIndexOf(QLatin1String(" ["));
        if (open > 0)
            return family.left(open);
    }
    return family;
}

QStringList FontNameList(const QStringList &families)
{
    QStringList names{QStringLiteral("Default")};
    for (const QString &family : families) {
        // Only the last name kept is compared, before sorting, so repeats must arrive side by
        // side; a first family called "default" goes too.
        if (family.compare(names.back(), Qt::CaseInsensitive) != 0)
            names << family;
    }
    SortIgnoringCase(names);
    return names;
}

const QStringList &ScreenFontNames()
{
    static const QStringList names = [] {
        QStringList families;
        for (const QString &family : QFontDatabase::families()) {
            // Private families are the system's own, not fonts offered to users.
            if (!QFontDatabase::isPrivateFamily(family))
                families << FontFaceName(family);
        }
        return FontNameList(families);
    }();
    return names;
}

void ApplyFontName(QFont &font, const QString &name)
{
    if (name.isEmpty())
        return;
    font.setFamily(name.left(MaxFontNameLength));
}

void ApplyFontSize(QFont &font, int points)
{
    if (points == 0)
        return;
    if (points > 0) {
        font.setPointSize(std::min(points, MaxFontPoints));
        return;
    }
    // Widened first: the negative of the smallest int does not fit in an int.
    const std::int64_t pixels = -static_cast<std::int64_t>(points);
    // The limit is applied in 64 bits, so the cast always fits: -12 gives 12 pixels, -5000 gives
    // 1638.
    font.setPixelSize(static_cast<int>(std::min<std::int64_t>(pixels, MaxFontPoints)));
}
