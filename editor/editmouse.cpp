// The mouse in the edit control: clicks, double and triple clicks, and selecting by dragging (the
// view scrolling on past an edge). A press brings the caret into view; dragging and a double
// click leave the view where it is, as in the toolkit's text widgets, so that the text under the
// pointer stays under it.
#include "editor/editcontrol.h"

#include "core/dragscroll.h"
#include "core/textstore.h"
#include "editor/editlayout.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScopeGuard>

#include <algorithm>

void TEditControl::mousePressEvent(QMouseEvent *event)
{
    FGesture.PressPoint = event->position().toPoint();
    if (MouseOnPreedit(event))
        return;
    // A press that ends the composition lands on the text as it was shown; a line that grew
    // shorter at the end of the text brings the view up only afterwards, as in the toolkit's
    // plain text editor.
    const bool composing = FLayout->HasPreedit();
    CommitPreedit(TRangeKept::ByCaller);
    const auto keepInRange = qScopeGuard([this, composing] {
        if (composing)
            KeepTopInRange();
    });
    const QPoint point = event->position().toPoint();
    FGesture.EndDragCandidate();
    if (event->button() == Qt::LeftButton) {
        if (FGesture.TripleClickTimer.IsActive() &&
            (point - FGesture.TripleClickPoint).manhattanLength() <
                QApplication::startDragDistance()) {
            // A third click selects the whole line, with its line break; dragging on selects
            // whole lines.
            FGesture.TripleClickTimer.Stop();
            const qint64 line = FStore->LineOf(PositionAt(point));
            const qint64 end = FStore->LineEndWithBreak(line);
            FGesture.LineUnit = {FStore->LineStart(line), end, FLayout->CaretX(end)};
            BeginUnitSelection(FGesture.LineUnit, point);
            EnsureCaretVisible();
            return;
        }
        const qint64 position = PositionAt(point);
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        if (!shift && HasSelection() && FSelection.Touches(position) && InSelection(point)) {
            // Perhaps the start of dragging the selection away; a click without moving puts the
            // caret there when the button comes up.
            FGesture.BeginDragCandidate(point);
            return;
        }
        // After a double or triple click, Shift+click selects on by whole words or lines.
        if (shift && ExtendByUnit(position, point.x())) {
            EnsureCaretVisible();
        } else {
            // A press in or at the ends of the selection keeps the word or line of an earlier
            // double or triple click, as the toolkit's text widgets keep it there (where they
            // would begin a drag), and the view where it is, as they do when such a press comes
            // up without a drag.
            const bool touchesSelection = HasSelection() && FSelection.Touches(position);
            if (!shift && touchesSelection)
                Select(position, position);
            else
                MoveCaret(position, shift);
            if (!shift && !touchesSelection)
                FGesture.ForgetUnits();
        }
        FGesture.BeginSelecting(point);
    } else if (event->button() == Qt::MiddleButton && !FReadOnly &&
               QGuiApplication::clipboard()->supportsSelection()) {
        MoveCaret(PositionAt(point), false);
        PasteFrom(QGuiApplication::clipboard()->mimeData(QClipboard::Selection));
    }
}

bool TEditControl::InSelection(const QPoint &point) const
{
    // On the selected text itself, not merely beside the end of a selected row.
    const qint64 from = FSelection.Start();
    const qint64 to = FSelection.End();
    const qint64 position = PositionAt(point);
    const auto [rowStart, rowEnd] = RowRange(position);
    const qint64 first = std::max(from, rowStart);
    const qint64 last = std::min(to, rowEnd);
    if (first >= last)
        return false;
    const int x1 = PositionRect(first).left();
    const int x2 = PositionRect(last).left();
    return point.x() >= std::min(x1, x2) && point.x() <= std::max(x1, x2);
}

void TEditControl::BeginUnitSelection(TSelectionUnit &unit, const QPoint &point)
{
    Select(unit.Start, unit.End);
    unit.GoalX = GoalX();
    UpdateSelectionClipboard();
    FGesture.BeginSelecting(point);
}

void TEditControl::mouseMoveEvent(QMouseEvent *event)
{
    if (DragFromPreedit(event) || MouseOnPreedit(event))
        return;
    if (FGesture.DragCandidate() && (event->buttons() & Qt::LeftButton)) {
        if ((event->position().toPoint() - FGesture.DragPoint).manhattanLength() >=
            QApplication::startDragDistance()) {
            FGesture.EndDragCandidate();
            StartDrag();
        }
        return;
    }
    if (!FGesture.Selecting() || !(event->buttons() & Qt::LeftButton))
        return;
    FGesture.DragPoint = event->position().toPoint();
    // Outside the control's inside (above or below it, the view scrolls) the selection follows
    // the pointer while the button is held, and when it comes up the caret is brought into view.
    if (contentsRect().contains(FGesture.DragPoint))
        FGesture.DragScrollTimer.Stop();
    else if (!FGesture.DragScrollTimer.IsActive())
        FGesture.DragScrollTimer.Start(DragScroll::FirstInterval, this);
    DragTo(FGesture.DragPoint);
}

void TEditControl::DragTo(const QPoint &point)
{
    const qint64 position = PositionAt(point);
    if (ExtendByUnit(position, point.x()))
        return;
    if (position != FSelection.Caret)
        Select(FSelection.Anchor, position);
}

bool TEditControl::ExtendByUnit(qint64 position, int x)
{
    // As the toolkit's text widgets extend it, always holding the first word or line: on to the
    // start or the end of a line; on to the start or the end of a word, whichever the pointer is
    // nearer, and only while the pointer is over that word.
    const bool lines = !FGesture.LineUnit.IsEmpty();
    if (!lines && FGesture.WordUnit.IsEmpty())
        return false;
    const TSelectionUnit &unit = lines ? FGesture.LineUnit : FGesture.WordUnit;
    qint64 anchor = unit.Start;
    qint64 caret = unit.End;
    const bool onUnit = position >= unit.Start && position <= unit.End;
    if (!onUnit) {
        anchor = position < unit.Start ? unit.End : unit.Start;
        if (lines) {
            const qint64 line = FStore->LineOf(position);
            caret =
                position < unit.Start ? FStore->LineStart(line) : FStore->LineEndWithBreak(line);
        } else {
            const auto [start, end] = FLayout->WordAt(position);
            // Nothing changes at the start of a line, where the word is empty (after white
            // space or separators at the end of a line), or where it does not fit in one row.
            if (position == FStore->LineStart(FStore->LineOf(position)) || start == end ||
                !(FLayout->RowOf(end) == FLayout->RowOf(start)))
                return true;
            // Unrounded, as the toolkit measures them: a pointer half way between the two can
            // be nearer either by a fraction of a pixel.
            const qreal at = x - TextRect().left();
            const qreal startX = PositionX(start);
            const qreal endX = PositionX(end);
            if (at < std::min(startX, endX) || at > std::max(startX, endX))
                return true;
            caret = std::abs(at - startX) < std::abs(endX - at) ? start : end;
        }
    }
    if (anchor != FSelection.Anchor || caret != FSelection.Caret) {
        Select(anchor, caret);
        UpdateSelectionClipboard();
    }
    // Back on the unit itself, the caret takes the x it had when the unit was chosen.
    if (onUnit && unit.GoalX >= 0)
        FSelection.GoalX = unit.GoalX;
    return true;
}

void TEditControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (MouseOnPreedit(event))
        return;
    if (event->button() != Qt::LeftButton)
        return;
    if (FGesture.DragCandidate()) {
        // A click in the selection without dragging.
        FGesture.EndDragCandidate();
        // (The word or line of an earlier double or triple click stays, as in the toolkit's
        // text widgets, and the view stays where it is, a caret on a row shown in part too.)
        const qint64 position = PositionAt(event->position().toPoint());
        Select(position, position);
        return;
    }
    FGesture.Phase = TGestureState::TPhase::Idle;
    if (FGesture.DragScrollTimer.IsActive()) {
        FGesture.DragScrollTimer.Stop();
        EnsureCaretVisible();
    }
    UpdateSelectionClipboard();
}

void TEditControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is never the input method's: it ends the composition wherever it is.
    CommitPreedit();
    if (event->button() != Qt::LeftButton)
        return;
    FGesture.EndDragCandidate();
    const QPoint point = event->position().toPoint();
    const auto [start, end] = FLayout->WordAt(PositionAt(point));
    FGesture.WordUnit = {start, end, FLayout->CaretX(end)};
    BeginUnitSelection(FGesture.WordUnit, point);
    FGesture.TripleClickPoint = point;
    FGesture.TripleClickTimer.Start(QApplication::doubleClickInterval(), this);
}
