#pragma once

#include "core/textchange.h"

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

// The word of a double click or the line of a triple click, [Start, End), by which the selection
// grows while dragging on or with Shift+click. It follows edits as the toolkit's text cursors do
// (text put in at an end goes before it), so that what remains of it is still the unit; with
// nothing left of it, or none chosen, it is empty.
struct TSelectionUnit
{
    qint64 Start = 0;
    qint64 End = 0;
    // The caret's x at End when the unit was chosen, which Up and Down go by again whenever the
    // mouse selects the unit once more (< 0: taken anew then).
    qreal X = -1;

    bool IsEmpty() const { return Start >= End; }
    void Clear()
    {
        Start = End = 0;
        X = -1;
    }
    void Follow(const TTextChange &change)
    {
        Start = change.MovedAsCursor(Start);
        End = change.MovedAsCursor(End);
    }
};
