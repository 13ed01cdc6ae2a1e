// How the caret moves in the edit control: by characters, words, rows, pages and to the ends, as
// the toolkit's text widgets move it; and how it blinks.
#include "editor/editcontrol.h"

#include "core/textstore.h"
#include "editor/editlayout.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

void TEditControl::MoveCaret(qint64 position, bool extend, bool keepGoalX)
{
    position = std::clamp<qint64>(position, 0, FStore->Size());
    if (!keepGoalX)
        FSelection.GoalX = -1;
    const qint64 caretBefore = FSelection.Caret;
    FSelection.Caret = position;
    if (!extend)
        FSelection.Anchor = position;
    EnsureCaretVisible();
    CaretMoved(caretBefore);
}

void TEditControl::moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode)
{
    const bool extend = mode == QTextCursor::KeepAnchor;
    const qint64 line = FStore->LineOf(FSelection.Caret);
    // On a line ordered right to left the arrows go the other way through the text, so that the
    // caret moves the way the arrow points.
    if (FLayout->IsRightToLeft(FSelection.Caret)) {
        switch (operation) {
        case QTextCursor::Left:
            operation = QTextCursor::NextCharacter;
            break;
        case QTextCursor::Right:
            operation = QTextCursor::PreviousCharacter;
            break;
        case QTextCursor::WordLeft:
            operation = QTextCursor::NextWord;
            break;
        case QTextCursor::WordRight:
            operation = QTextCursor::PreviousWord;
            break;
        default:
            break;
        }
    }
    const TRowRef row = FLayout->RowOf(FSelection.Caret);
    switch (operation) {
    case QTextCursor::Start:
        MoveCaret(0, extend);
        break;
    case QTextCursor::End:
        MoveCaret(FStore->Size(), extend);
        break;
    case QTextCursor::StartOfLine:
        MoveCaret(FLayout->RowStart(row), extend);
        break;
    case QTextCursor::EndOfLine:
        MoveCaret(FLayout->RowEnd(row), extend);
        break;
    case QTextCursor::StartOfBlock:
        MoveCaret(FStore->LineStart(line), extend);
        break;
    case QTextCursor::EndOfBlock:
        MoveCaret(FStore->LineEnd(line), extend);
        break;
    case QTextCursor::Left:
    case QTextCursor::PreviousCharacter:
        // A selection collapses to its start.
        MoveCaret(!extend && HasSelection()
                      ? FSelection.Start()
                      : FLayout->PreviousPosition(FSelection.Caret, QTextLayout::SkipCharacters),
                  extend);
        break;
    case QTextCursor::Right:
    case QTextCursor::NextCharacter:
        MoveCaret(!extend && HasSelection()
                      ? FSelection.End()
                      : FLayout->NextPosition(FSelection.Caret, QTextLayout::SkipCharacters),
                  extend);
        break;
    case QTextCursor::WordLeft:
    case QTextCursor::PreviousWord:
        MoveCaret(FLayout->PreviousPosition(FSelection.Caret, QTextLayout::SkipWords), extend);
        break;
    case QTextCursor::WordRight:
    case QTextCursor::NextWord:
        MoveCaret(FLayout->NextPosition(FSelection.Caret, QTextLayout::SkipWords), extend);
        break;
    case QTextCursor::Up:
    case QTextCursor::Down: {
        // Up on the first row and Down on the last stay where they are, unless they select:
        // then they go to the start or the end of the text.
        const bool down = operation == QTextCursor::Down;
        TRowRef target = row;
        if (down ? FLayout->NextRow(target) : FLayout->PreviousRow(target))
            MoveCaret(FLayout->PositionAt(target, GoalX()), extend, true);
        else if (extend)
            MoveCaret(down ? FStore->Size() : 0, extend);
        break;
    }
    default:
        break;
    }
}

void TEditControl::MovePage(bool down, bool extend)
{
    // As the toolkit's plain text editor pages: the view moves on by the rows wholly on screen,
    // and the caret keeps its height among the rows (the height it had at the first of several
    // page keys in a row), counted as that editor counts it, from the top row, with the margin
    // only above the first row of the text. At the end (the start) of the text it goes to the
    // last (the first) row.
    EnsureCaretVisible();
    // Heights from the top of that editor's view (see ViewAboveTopRow), which may begin inside
    // a row: a row just above the top row lies above the view by its height.
    const auto heightInView = [this](const TRowRef &row, qreal &y) {
        const TRowRef top = TopRow();
        if (row < top) {
            y = TextRect().top();
            TRowRef above = top;
            for (int k = 0; k < 2 && FLayout->PreviousRow(above); ++k) {
                y -= FLayout->Line(above).height();
                if (above == row)
                    break;
            }
            if (above != row)
                return false;
        } else if (!RowTop(row, y)) {
            return false;
        }
        y += ViewAboveTopRow() - contentsRect().top();
        return true;
    };
    qreal caretY = FView.PageCaretY.value_or(0);
    if (!FView.PageCaretY)
        heightInView(FLayout->RowOf(FSelection.Caret), caretY);
    // What is kept for the next page key is the caret's own height, not the edge it went to.
    const qreal keptY = caretY;
    if (!ScrollPage(down))
        caretY = down ? contentsRect().height() : 0; // the last (first) row is on screen
    // The caret goes row by row, keeping its x, until it reaches that height, each step from
    // the row of the position it came to (a step that comes back to where it was, as at the end
    // of a row, ends the walk). Where there is no row to go to, the selection stays; a step to
    // a row, even one that comes back to the same place, collapses it unless the key selects.
    const qreal goal = GoalX();
    qint64 position = FSelection.Caret;
    TRowRef caretRow = FLayout->RowOf(position);
    bool stepped = false;
    while (down ? FLayout->NextRow(caretRow) : FLayout->PreviousRow(caretRow)) {
        stepped = true;
        const qint64 next = FLayout->PositionAt(caretRow, goal);
        if (next == position)
            break;
        position = next;
        caretRow = FLayout->RowOf(position);
        qreal y = 0;
        if (heightInView(caretRow, y) && (down ? y >= caretY : y <= caretY))
            break;
    }
    // The caret is in view after the key, where it went or where it stayed.
    if (position != FSelection.Caret || (stepped && !extend && HasSelection()))
        MoveCaret(position, extend, true);
    else
        EnsureCaretVisible();
    FView.PageCaretY = keptY;
    if (extend)
        UpdateSelectionClipboard();
}

qreal TEditControl::GoalX()
{
    if (FSelection.GoalX < 0)
        FSelection.GoalX = FLayout->CaretX(FSelection.Caret);
    return FSelection.GoalX;
}

void TEditControl::ShowCaretNow()
{
    FCaretShown = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0 && hasFocus())
        FBlinkTimer.Start(flash / 2, this);
    else
        FBlinkTimer.Stop();
}
