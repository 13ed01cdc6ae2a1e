#pragma once

class QFont;
class QRect;
class QSize;
class QWidget;

// The font every window of the program is laid out for: "MS Sans Serif", 8 points. Where the
// system has no such font, fontconfig stands in a similar one.
QFont FormFont();

// Windows are laid out in pixels for a screen on which their font is 13 pixels high. Where the
// font comes out higher or lower, places and sizes are scaled by its height over 13.
class TFormScale
{
public:
    explicit TFormScale(const QFont &windowFont);

    int operator()(int pixels) const;
    // Scales the edges, so that neighbouring controls stay exactly adjacent.
    QRect Rect(int left, int top, int width, int height) const;
    QSize Size(int width, int height) const;

private:
    int FTextHeight;
};

// Moves a window to the centre of its screen: left = (screen width - window width) / 2 and
// top = (screen height - window height) / 2, each cut toward zero and at least 0.
void CentreOnScreen(QWidget *window);
