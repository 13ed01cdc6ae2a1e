/*
 * Scales layout pixels by the height of the actual window font over 13, and centres windows, frame
 * included, on their screen.
 */
#include "framework/formgeometry.h"

#include <QFontMetrics>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
constexpr int DesignTextHeight = 13;
}

QFont FormFont()
{
    return QFont(QStringLiteral("MS Sans Serif"), 8);
}

TFormScale::TFormScale(const QFont &windowFont)
    : FTextHeight(std::max(1, QFontMetrics(windowFont).height()))
{
}

int TFormScale::operator()(int pixels) const
{
    return static_cast<int>(
        std::lround(static_cast<double>(pixels) * FTextHeight / DesignTextHeight));
}

QRect TFormScale::Rect(int left, int top, int width, int height) const
{
    const int x = (*this)(left);
    const int y = (*this)(top);
    // Width is the difference of two rounded edges: at text height 16, left 10 and width 10 give
    // edges 12 and 25, so 13, where scaling the width alone gives 12.
    return QRect(x, y, (*this)(left + width) - x, (*this)(top + height) - y);
}

QSize TFormScale::Size(int width, int height) const
{
    return QSize((*this)(width), (*this)(height));
}

void CentreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize outer = window->frameGeometry().size();
    const int left = std::max(0, (area.width() - outer.width()) / 2);
    const int top = std::max(0, (area.height() - outer.height()) / 2);
    // Offsets count from the screen's corner, which need not be 0,0 with several screens.
    window->move(area.left() + left, area.top() + top);
}
