// What the edit control's view and mouse gesture keep, checked for tests.
#include "editor/viewstate.h"
#include "editor/gesturestate.h"

#include "core/textstore.h"
#include "editor/editlayout.h"

#include <cmath>

// Even when this returns false the line, row and fraction are fresh. After FollowEdit(start) the
// position already equals start, so the early return below must come after they are stored.
bool TViewState::SetTop(const TRowRef &row, qint64 start, qreal fraction)
{
    FTopLine = row.Line;
    FTopRowInLine = row.Segment == 0 ? row.Row : -1;
    FTopFraction = fraction;
    if (start == FTopPosition)
        return false;
    FTopPosition = start;
    return true;
}

// During composition the row is counted from the line's first row, so a kept row 2 takes two
// NextRow steps, or fewer if NextRow finds no further row. Otherwise the position alone names the
// row.
TRowRef TViewState::TopRow(const TTextStore &store, TEditLayout &layout) const
{
    if (layout.HasPreedit() && FTopRowInLine >= 0 &&
        store.LineOf(layout.PreeditPosition()) == FTopLine) {
        TRowRef row{FTopLine, 0, 0};
        for (int k = 0; k < FTopRowInLine && layout.NextRow(row); ++k) {
        }
        return row;
    }
    return layout.RowOf(FTopPosition, false);
}

// The range comes first, because the later checks look the position up in the store and the
// layout. The first rule broken is the one reported.
QString TViewState::CheckInvariants(const TTextStore &store, TEditLayout &layout) const
{
    if (FTopPosition < 0 || FTopPosition > store.Size())
        return QStringLiteral("the top %1 is outside the text of %2 bytes")
            .arg(FTopPosition)
            .arg(store.Size());
    if (FTopLine != store.LineOf(FTopPosition))
        return QStringLiteral("the top line %1 is not the line %2 of the top %3")
            .arg(FTopLine)
            .arg(store.LineOf(FTopPosition))
            .arg(FTopPosition);
    const TRowRef row = TopRow(store, layout);
    if (layout.RowStart(row) != FTopPosition)
        return QStringLiteral("the top %1 is not the start of its row (%2)")
            .arg(FTopPosition)
            .arg(layout.RowStart(row));
    const int rowInLine = row.Segment == 0 ? row.Row : -1;
    if (!layout.HasPreedit() && FTopRowInLine != rowInLine)
        return QStringLiteral("the top's row in its line is kept as %1 but is %2")
            .arg(FTopRowInLine)
            .arg(rowInLine);
    // Written as a negated comparison so that a NaN, for which each comparison is false, is
    // reported too.
    if (!(std::abs(FTopFraction) < 1))
        return QStringLiteral("the top keeps %1 of a pixel").arg(FTopFraction);
    if (!(std::abs(WheelRows) < 1))
        return QStringLiteral("the wheel keeps %1 rows, not a part of one").arg(WheelRows);
    if (PageCaretY && !(*PageCaretY > -1))
        return QStringLiteral("the page caret height is %1").arg(*PageCaretY);
    return {};
}

QString TGestureState::CheckInvariants(qint64 textSize) const
{
    // Units are half-open: in a text of 10 bytes [4, 10) passes and [4, 11) does not. An empty
    // unit, with Start equal to End, is allowed. The two checks together keep both ends inside the
    // text.
    for (const TSelectionUnit *unit : {&WordUnit, &LineUnit}) {
        const QString name = unit == &WordUnit ? QStringLiteral("word") : QStringLiteral("line");
        if (unit->Start < 0 || unit->End > textSize)
            return QStringLiteral("the %1 [%2, %3) is outside the text of %4 bytes")
                .arg(name)
                .arg(unit->Start)
                .arg(unit->End)
                .arg(textSize);
        if (unit->Start > unit->End)
            return QStringLiteral("the %1 [%2, %3) ends before it starts")
                .arg(name)
                .arg(unit->Start)
                .arg(unit->End);
    }
    if (DragScrollTimer.IsActive() && Phase != TPhase::Selecting)
        return QStringLiteral("the drag scroll timer runs while not selecting");
    return {};
}
