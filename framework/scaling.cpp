/*
 * Scales layout pixels by the font's measured height, rounded to nearest: 10 at height 16 gives
 * 12.
 */
#include "framework/scaling.h"

#include <QFontMetrics>
#include <cmath>

double FontScale(const QFont &windowFont)
{
    return QFontMetrics(windowFont).height() / 13.0;
}

int Scaled(int pixels, const QFont &windowFont)
{
    return static_cast<int>(std::lround(pixels * FontScale(windowFont)));
}
