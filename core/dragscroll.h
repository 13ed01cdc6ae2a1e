#pragma once

#include <QPoint>
#include <QRect>

// Scrolling on while the mouse selects past the edge of a view, as the toolkit's text widgets
// scroll: a row at a time, at an interval that shrinks with the square of how far the pointer is
// past the edge, so that a pointer just past it moves the view ten rows a second and one well past
// it hundreds.
namespace DragScroll {

// The interval of the first step once the pointer has left the view, in milliseconds.
inline constexpr int FirstInterval = 100;

struct TStep
{
    // Whether the pointer is outside the view; the other fields hold only then.
    bool Outside = false;
    // Milliseconds until the next step.
    int Interval = FirstInterval;
    // The rows to scroll: -1 up, 1 down, 0 where the pointer is beside the view or on the first
    // pixel past its top or bottom.
    int Rows = 0;
};

// The step for a pointer at point, in the coordinates of view (the area the rows show in).
TStep StepFor(QPoint point, const QRect &view);

} // namespace DragScroll
