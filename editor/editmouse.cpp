// The mouse in the edit control: clicks, double and triple clicks, and selecting by dragging (the
// view scrolling on past an edge).
#include "editor/editcontrol.h"

#include "core/textstore.h"
#include "editor/editlayout.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>

#include <algorithm>

void TEditControl::mousePressEvent(QMouseEvent *event)
{
    if (MouseOnPreedit(event))
        return;
    CommitPreedit();
    const QPoint point = event->position().toPoint();
    FDragCandidate = false;
    if (event->button() == Qt::LeftButton) {
        if (FTripleClickTimer.isActive() &&
            (point - FTripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
            // A third click selects the whole line, with its line break; dragging on selects
            // whole lines.
            FTripleClickTimer.stop();
            const qint64 line = FStore->LineOf(PositionAt(point));
            BeginUnitSelection(TSelectionUnit::Lines, FStore->LineStart(line),
                               FStore->LineEndWithBreak(line), point);
            return;
        }
        const qint64 position = PositionAt(point);
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        if (!shift && HasSelection() && FSelection.Touches(position) && InSelection(point)) {
            // Perhaps the start of dragging the selection away; a click without moving puts the
            // caret there when the button comes up.
            FDragCandidate = true;
            FDragPoint = point;
            return;
        }
        MoveCaret(position, shift);
        FSelectionUnit = TSelectionUnit::Characters;
        FDragging = true;
        FDragPoint = point;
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

void TEditControl::BeginUnitSelection(TSelectionUnit unit, qint64 start, qint64 end,
                                      const QPoint &point)
{
    FSelectionUnit = unit;
    FUnitStart = start;
    FUnitEnd = end;
    FSelection.Anchor = start;
    MoveCaret(end, true);
    UpdateSelectionClipboard();
    FDragging = true;
    FDragPoint = point;
}

void TEditControl::mouseMoveEvent(QMouseEvent *event)
{
    if (MouseOnPreedit(event))
        return;
    if (FDragCandidate && (event->buttons() & Qt::LeftButton)) {
        if ((event->position().toPoint() - FDragPoint).manhattanLength() >=
            QApplication::startDragDistance()) {
            FDragCandidate = false;
            StartDrag();
        }
        return;
    }
    if (!FDragging || !(event->buttons() & Qt::LeftButton))
        return;
    FDragPoint = event->position().toPoint();
    const QRect text = TextRect();
    // Outside the text the view scrolls while the button is held.
    if (FDragPoint.y() < text.top() || FDragPoint.y() > text.bottom())
        FDragScrollTimer.start(50, this);
    else
        FDragScrollTimer.stop();
    DragTo(FDragPoint);
}

void TEditControl::DragTo(const QPoint &point)
{
    const qint64 position = PositionAt(point);
    qint64 anchor = FSelection.Anchor;
    qint64 caret = position;
    if (FSelectionUnit != TSelectionUnit::Characters) {
        // After a double click the selection grows by whole words, after a triple click by
        // whole lines, always holding the first word or line.
        const auto unitAt = [this, position]() -> std::pair<qint64, qint64> {
            if (FSelectionUnit == TSelectionUnit::Words)
                return FLayout->WordAt(position);
            const qint64 line = FStore->LineOf(position);
            return {FStore->LineStart(line), FStore->LineEndWithBreak(line)};
        };
        if (position < FUnitStart) {
            anchor = FUnitEnd;
            caret = unitAt().first;
        } else if (position > FUnitEnd) {
            anchor = FUnitStart;
            caret = std::max(unitAt().second, position);
        } else {
            anchor = FUnitStart;
            caret = FUnitEnd;
        }
    }
    if (anchor == FSelection.Anchor && caret == FSelection.Caret)
        return;
    FSelection.Anchor = anchor;
    MoveCaret(caret, true);
}

void TEditControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (MouseOnPreedit(event))
        return;
    if (event->button() != Qt::LeftButton)
        return;
    if (FDragCandidate) {
        // A click in the selection without dragging.
        FDragCandidate = false;
        MoveCaret(PositionAt(event->position().toPoint()), false);
        return;
    }
    FDragging = false;
    FDragScrollTimer.stop();
    UpdateSelectionClipboard();
}

void TEditControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (MouseOnPreedit(event))
        return;
    CommitPreedit();
    if (event->button() != Qt::LeftButton)
        return;
    FDragCandidate = false;
    const QPoint point = event->position().toPoint();
    const auto [start, end] = FLayout->WordAt(PositionAt(point));
    BeginUnitSelection(TSelectionUnit::Words, start, end, point);
    FTripleClickPoint = point;
    FTripleClickTimer.start(QApplication::doubleClickInterval(), this);
}
