#pragma once

#include <QtGlobal>

#include <algorithm>

// The caret and the selection: the anchor stays where the selection began, the caret moves; with
// the two at one place nothing is selected. Positions are byte positions in the text.
struct TSelection
{
    qint64 Anchor = 0;
    qint64 Caret = 0;
    // The x the caret keeps while it moves up and down, or < 0 when it is to be taken anew.
    qreal GoalX = -1;

    qint64 Start() const { return std::min(Anchor, Caret); }
    qint64 End() const { return std::max(Anchor, Caret); }
    qint64 Length() const { return End() - Start(); }
    bool IsEmpty() const { return Anchor == Caret; }
    // Whether position lies within the selection, its ends included.
    bool Touches(qint64 position) const { return position >= Start() && position <= End(); }
    // Nothing selected, the caret at position (the kept x is left alone).
    void CollapseTo(qint64 position) { Anchor = Caret = position; }
};
