// The rows of the edit layout: the row of a position, going from row to row, the position at an
// x in a row and the caret's x, caret steps by characters and words, and the word at a position.
#include "editor/editlayout.h"

#include "core/textstore.h"
#include "core/wordrule.h"

#include <algorithm>

// Turns byte positions in the text into rows and x coordinates and back, and steps the caret
// through the text. A row is named by its line, a segment of that line and its number in that
// segment's layout. Positions go through units of the segment's display text to indices in its Qt
// layout; the way back ends on a whole-character boundary wherever a step or a click could land
// inside one. Word steps and word lookup share InBlock, which goes beyond the segment when its
// edge may have cut the answer short.
TRowRef TEditLayout::RowOf(qint64 position, bool atCaret, bool *pastText)
{
    TRowRef row;
    row.Line = FStore.LineOf(position);
    row.Segment = std::max(0, SegmentOf(row.Line, position));
    const TSegmentLayout &segment = Segment(row.Line, row.Segment);
    int index = segment.LayoutIndexOf(position);
    if (atCaret && segment.PreeditUnit >= 0 && index == segment.PreeditUnit && FPreeditCursor >= 0)
        index += FPreeditCursor;
    const QTextLine line = segment.Layout.lineForTextPosition(index);
    row.Row = line.isValid() ? line.lineNumber() : segment.RowCount() - 1;
    if (pastText)
        *pastText = !line.isValid();
    return row;
}

bool TEditLayout::NextRow(TRowRef &row)
{
    if (row.Row + 1 < Segment(row.Line, row.Segment).RowCount()) {
        ++row.Row;
    } else if (HasNextSegment(row.Line, row.Segment)) {
        row = {row.Line, row.Segment + 1, 0};
    } else if (row.Line + 1 < FStore.LineCount()) {
        row = {row.Line + 1, 0, 0};
    } else {
        return false;
    }
    return true;
}

bool TEditLayout::PreviousRow(TRowRef &row)
{
    if (row.Row > 0) {
        --row.Row;
    } else if (row.Segment > 0) {
        --row.Segment;
        row.Row = Segment(row.Line, row.Segment).RowCount() - 1;
    } else if (row.Line > 0) {
        // The line goes down first, since the segment and row counts below must be those of the
        // line before.
        --row.Line;
        row.Segment = SegmentCount(row.Line) - 1;
        row.Row = Segment(row.Line, row.Segment).RowCount() - 1;
    } else {
        return false;
    }
    return true;
}

// Takes x from the left of the row, not of the control.
qint64 TEditLayout::PositionAt(const TRowRef &row, qreal x)
{
    const TSegmentLayout &segment = Segment(row.Line, row.Segment);
    const QTextLine line = segment.Layout.lineAt(row.Row);
    const int index = line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    int unit = segment.FromLayout(index);
    const TDisplayText &display = segment.Display;
    if (!display.IsBoundary(unit)) {
        // Inside a placeholder or a pair: the nearer of its two ends.
        int before = unit;
        while (!display.IsBoundary(before))
            --before;
        int after = unit;
        while (!display.IsBoundary(after))
            ++after;
        const qreal xBefore = line.cursorToX(segment.ToLayout(before));
        const qreal xAfter = line.cursorToX(segment.ToLayout(after));
        // A tie goes to the end before: with the ends at 10 and 30, x = 20 gives the first and x =
        // 21 the second.
        unit = std::abs(x - xBefore) <= std::abs(x - xAfter) ? before : after;
    }
    return segment.Begin + display.ByteOf(unit);
}

bool TEditLayout::IsRightToLeft(qint64 position)
{
    const qint64 line = FStore.LineOf(position);
    return Segment(line, SegmentOf(line, position)).Layout.textOption().textDirection() ==
           Qt::RightToLeft;
}

// The offset of x within the text being composed, or -1 outside it. Both ends count as inside:
// with PreeditUnit 5 and PreeditLength 3, indices 5 to 8 give 0 to 3, and 9 gives -1.
int TEditLayout::PreeditIndexAt(const TRowRef &row, qreal x)
{
    const TSegmentLayout &segment = Segment(row.Line, row.Segment);
    if (segment.PreeditUnit < 0)
        return -1;
    const int index =
        segment.Layout.lineAt(row.Row).xToCursor(x, QTextLine::CursorBetweenCharacters);
    const int offset = index - segment.PreeditUnit;
    return offset >= 0 && offset <= segment.PreeditLength ? offset : -1;
}

qint64 TEditLayout::RowStart(const TRowRef &row)
{
    const TSegmentLayout &segment = Segment(row.Line, row.Segment);
    return segment.PositionOf(segment.Layout.lineAt(row.Row).textStart());
}

qint64 TEditLayout::RowEnd(const TRowRef &row)
{
    const TSegmentLayout &segment = Segment(row.Line, row.Segment);
    const QTextLine line = segment.Layout.lineAt(row.Row);
    // The segment's last row has no blank to give up unless the segment ends in the middle of a
    // row; then it is treated like any broken row.
    if (row.Row + 1 >= segment.RowCount() && !segment.EndsInRow)
        return segment.End;
    int end = line.textStart() + line.textLength();
    // A row broken at a blank ends before the blank, so that the caret stays in the row.
    const QString &text = segment.Layout.text();
    // A row "ab " starting at 0 has its end at 3 and gives 2. Only one blank is dropped, and an
    // empty row is left alone, so the end never comes before the start.
    if (end > line.textStart() && end <= text.size() && text.at(end - 1).isSpace())
        --end;
    return segment.PositionOf(end);
}

qreal TEditLayout::CaretX(qint64 position)
{
    const TRowRef row = RowOf(position);
    const TSegmentLayout &segment = Segment(row.Line, row.Segment);
    int index = segment.LayoutIndexOf(position);
    // The same shift as RowOf makes with atCaret: the caret is drawn inside the composed text, not
    // at its start.
    if (segment.PreeditUnit >= 0 && index == segment.PreeditUnit && FPreeditCursor >= 0)
        index += FPreeditCursor;
    return segment.Layout.lineAt(row.Row).cursorToX(index);
}

qint64 TEditLayout::NextPosition(qint64 position, QTextLayout::CursorMode mode)
{
    const qint64 line = FStore.LineOf(position);
    // From the end of a line the step is one byte, into the line break, and at the end of the text
    // it stays put.
    if (position >= FStore.LineEnd(line))
        return std::min(position + 1, FStore.Size());
    const int index = SegmentOf(line, position);
    if (mode == QTextLayout::SkipWords) {
        return InBlock(line, index, position,
                       [](const TDisplayText &display, int unit) {
                           const int next = WordRule::NextWordPosition(display.Text(), unit);
                           // One position is wanted, but InBlock takes a pair, so it is given
                           // twice.
                           return std::make_pair(next, next);
                       })
            .first;
    }
    const TSegmentLayout &segment = Segment(line, index);
    const TDisplayText &display = segment.Display;
    // From the character at the position: text being composed there stands before it, and is not
    // the text's to step over.
    int unit = segment.FromLayout(segment.Layout.nextCursorPosition(
        segment.CharacterIndex(display.UnitOf(position - segment.Begin)), mode));
    // Goes on forward, so that a stop inside a placeholder cannot bring the caret back to where it
    // was.
    while (!display.IsBoundary(unit))
        ++unit;
    return std::min(segment.End, segment.Begin + display.ByteOf(unit));
}

qint64 TEditLayout::PreviousPosition(qint64 position, QTextLayout::CursorMode mode)
{
    const qint64 line = FStore.LineOf(position);
    if (position <= FStore.LineStart(line))
        return std::max<qint64>(position - 1, 0);
    int index = SegmentOf(line, position);
    // At a segment's start there is nothing before the position in its own layout to step over.
    if (Segment(line, index).Begin == position)
        --index; // the end of the segment before
    if (mode == QTextLayout::SkipWords) {
        return InBlock(line, index, position,
                       [](const TDisplayText &display, int unit) {
                           const int previous =
                               WordRule::PreviousWordPosition(display.Text(), unit);
                           return std::make_pair(previous, previous);
                       })
            .first;
    }
    const TSegmentLayout &segment = Segment(line, index);
    const TDisplayText &display = segment.Display;
    // Starts from where composed text begins, if there is some here, so the step goes over the
    // character before it.
    int unit = segment.FromLayout(
        segment.Layout.previousCursorPosition(segment.LayoutIndexOf(position), mode));
    while (!display.IsBoundary(unit))
        --unit;
    return segment.Begin + display.ByteOf(unit);
}

// Unlike PreviousPosition, asks the display text and not the layout's cursor stops, so the two may
// differ in how far they go.
qint64 TEditLayout::PreviousCharacter(qint64 position)
{
    const qint64 line = FStore.LineOf(position);
    if (position <= FStore.LineStart(line))
        return std::max<qint64>(position - 1, 0);
    int index = SegmentOf(line, position);
    if (Segment(line, index).Begin == position)
        --index;
    const TSegmentLayout &segment = Segment(line, index);
    return segment.Begin + segment.Display.PreviousCharacter(position - segment.Begin);
}

// Tries the rule on the segment already laid out, and reads the whole block from the store only
// when the result touches an edge behind which the block may go on.
template <typename TRule>
std::pair<qint64, qint64> TEditLayout::InBlock(qint64 line, int segment, qint64 position,
                                               TRule rule)
{
    // In the display text of [begin, end): the rule's units, moved out to whole characters.
    const auto apply = [&](const TDisplayText &display, qint64 begin, qint64 end) {
        auto [from, to] = rule(display, display.UnitOf(position - begin));
        while (!display.IsBoundary(from))
            --from;
        while (!display.IsBoundary(to))
            ++to;
        return std::make_pair(std::min(end, begin + display.ByteOf(from)),
                              std::min(end, begin + display.ByteOf(to)));
    };
    const TSegmentLayout &laidOut = Segment(line, segment);
    const auto found = apply(laidOut.Display, laidOut.Begin, laidOut.End);
    // Without EndsInRow the segment's end is a real end, and a result there stands.
    const bool atEnd = std::max(found.first, found.second) == laidOut.End && laidOut.EndsInRow;
    const bool atStart = std::min(found.first, found.second) == laidOut.Begin;
    if (!atEnd && !atStart)
        return found;
    const auto [begin, end] = BlockAround(line, segment);
    // Touching only the start is final when the block starts there too.
    if (!atEnd && begin == laidOut.Begin)
        return found;
    // For a segment [100, 200) in a block [0, 500), a word found as [195, 200) is looked up again
    // here and may come out as [195, 230).
    return apply(TDisplayText(FStore.Bytes(begin, end - begin)), begin, end);
}

std::pair<qint64, qint64> TEditLayout::WordAt(qint64 position)
{
    const qint64 line = FStore.LineOf(position);
    return InBlock(line, SegmentOf(line, position), position,
                   [](const TDisplayText &display, int unit) {
                       // Both ends matter here, so a word touching either edge of the segment is
                       // looked up again in the block.
                       return WordRule::WordAt(display.Text(), unit);
                   });
}
