#pragma once

#include <QStringList>

class QFont;

// The screen's font list, made once at first use: "Default" and the face name of every family
// the font database offers, where a name equal, ignoring letter case, to the one added just before
// it is dropped; the whole list sorted ignoring letter case by the user's locale.
const QStringList &ScreenFontNames();

// The font list made from these families by the rules above.
QStringList FontNameList(const QStringList &families);

// The face name of a font database family: the database names a family that several foundries
// make "family [foundry]", while a font is chosen by its face name alone. The copies that this
// makes fall to the rule for repeated names.
QString FontFaceName(const QString &family);

// The longest font name a font takes; longer names are cut.
constexpr int MaxFontNameLength = 31;

// Gives the font the name cut to its first 31 characters; an empty name leaves the font's name
// as it was.
void ApplyFontName(QFont &font, const QString &name);

// The largest size in points a font is given (and, for negative sizes, in pixels); larger
// numbers are taken as this size, so an enormous number cannot make glyphs of gigabytes.
constexpr int MaxFontPoints = 1638;

// Gives the font a size of that many points. A size of 0 leaves the font's size as it was. A
// negative size -n is a character height of n pixels: a stored size can name a pixel height that
// way, and it must not be mistaken for a tiny point size. Sizes beyond MaxFontPoints are taken
// as MaxFontPoints.
void ApplyFontSize(QFont &font, int points);
