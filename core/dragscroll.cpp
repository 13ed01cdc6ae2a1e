#include "core/dragscroll.h"

#include <algorithm>

namespace DragScroll {

TStep StepFor(QPoint point, const QRect &view)
{
    // Pixels past the first pixel outside, across and down; negative inside.
    const int pastY = std::max(view.top() - point.y(), point.y() - view.bottom()) - 1;
    const int pastX = std::max(view.left() - point.x(), point.x() - view.right()) - 1;
    const int past = std::max(pastX, pastY);
    TStep step;
    if (past < 0)
        return step;
    step.Outside = true;
    // Nearer than 7 pixels it goes at the pace of 7.
    const int pace = std::max(past, 7);
    step.Interval = 4900 / (pace * pace);
    if (pastY > 0)
        step.Rows = point.y() < view.center().y() ? -1 : 1;
    return step;
}

} // namespace DragScroll
