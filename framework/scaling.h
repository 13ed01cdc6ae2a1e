#pragma once

class QFont;

// Window layouts are given in pixels for a window font 13 pixels high; where the font comes out
// higher or lower, positions and sizes scale by its height over 13.
double FontScale(const QFont &windowFont);
int Scaled(int pixels, const QFont &windowFont);
