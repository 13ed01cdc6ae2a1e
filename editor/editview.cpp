// The view of the edit control: where the rows are on screen, which row is at the top, scrolling
// (keys, the wheel, a touchpad) and the width and font the rows are laid out to.
#include "editor/editcontrol.h"

#include "core/textstore.h"
#include "editor/editlayout.h"

#include <QApplication>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

QRect TEditControl::TextRect() const
{
    // The margin above the text shows only while the text's first row is at the top, as in the
    // toolkit's plain text editor: scrolled, the rows begin at the frame.
    return contentsRect().adjusted(Margin, FView.TopPosition() == 0 ? Margin : 0, -Margin, 0);
}

qreal TEditControl::LastPageHeight() const
{
    // As the toolkit's plain text editor counts it: the view less the margin and a pixel.
    return contentsRect().height() - Margin - 1;
}

TRowRef TEditControl::TopRow() const
{
    return FView.TopRow(*FStore, *FLayout);
}

TRowRef TEditControl::TopRowByNumbers() const
{
    return TopRowByNumbers(FView.TopLine(), FView.TopRowInLine());
}

TRowRef TEditControl::TopRowByNumbers(qint64 line, int rowInLine) const
{
    // As many rows down from the start of the line of that number (on into the lines after it
    // where that line has fewer rows); where the text has no line of that number any more, the
    // top of the last page.
    if (line >= FStore->LineCount())
        return LastTopRow();
    TRowRef row{line, 0, 0};
    for (int k = 0; k < rowInLine && FLayout->NextRow(row); ++k) {
    }
    return row;
}

void TEditControl::SetTop(qint64 position)
{
    SetTop(FLayout->RowOf(position, false));
}

void TEditControl::SetTop(TRowRef row)
{
    // Only when the rows from there to the end would not fill the view is the end looked for.
    const qreal height = LastPageHeight();
    qreal used = Margin;
    for (TRowRef below = row;;) {
        used += FLayout->Line(below).height();
        if (used > height)
            break;
        if (!FLayout->NextRow(below)) {
            row = LastTopRow();
            break;
        }
    }
    // A view that stays where it was draws nothing again here: what an edit or a caret move
    // changed in it is drawn by UpdateChangedRows.
    // (Rows of text being composed begin at one position: the view may move among them.)
    if (!FView.SetTop(row, FLayout->RowStart(row), TopFractionAt(row)) && !FLayout->HasPreedit())
        return;
    update();
}

qreal TEditControl::TopFractionAt(const TRowRef &row) const
{
    // That editor scrolls by the whole pixels of the distance from where its view begins to
    // where it counts the new top from, and keeps the rest. Rows are whole pixels apart, so the
    // rest is the difference of the two parts of a pixel, taken towards where the view came
    // from. After an edit left the top's row number beyond the rows its line has now, that
    // editor counts its view as beginning at the top of that line.
    TRowRef from = TopRow();
    qreal begins = -ViewAboveTopRow();
    const qint64 keptLine = FView.TopLine();
    const int keptRow = FView.TopRowInLine();
    if (!FLayout->HasPreedit() && keptRow > 0 && keptLine < FStore->LineCount()) {
        TRowRef inLine{keptLine, 0, 0};
        int rows = 1;
        for (TRowRef next = inLine;
             rows <= keptRow && FLayout->NextRow(next) && next.Line == keptLine;)
            ++rows;
        if (rows <= keptRow) {
            from = inLine;
            begins = FView.TopFraction();
        }
    }
    if (row == from)
        return FView.TopFraction();
    const qreal rest = begins + GlyphsEndAbove(row);
    return from < row ? rest - std::ceil(rest) : rest - std::floor(rest);
}

qreal TEditControl::GlyphsEndAbove(const TRowRef &row) const
{
    // Where that editor counts a later row of a line from: the bottom of the glyphs of the row
    // above, this far above the row's top; a line's first row from its top.
    TRowRef above = row;
    if (!FLayout->PreviousRow(above) || above.Line != row.Line)
        return 0;
    const QTextLine line = FLayout->Line(above);
    return line.height() - line.naturalTextRect().height();
}

TRowRef TEditControl::LastTopRow(int *rowCount) const
{
    // The view goes no further than where the last page is full: the top row is the first of the
    // rows at the end that fit (at least the last row), with the margin below the last one.
    TRowRef row = FLayout->RowOf(FStore->Size());
    const qreal height = LastPageHeight();
    qreal used = FLayout->Line(row).height() + Margin;
    int rows = 1;
    for (TRowRef above = row; FLayout->PreviousRow(above); ++rows) {
        used += FLayout->Line(above).height();
        if (used > height)
            break;
        row = above;
    }
    if (rowCount)
        *rowCount = rows;
    return row;
}

void TEditControl::KeepTopInRange()
{
    if (FView.TopPosition() > FStore->Size())
        SetTop(FStore->Size());
    else
        SetTop(TopRow());
}

qint64 TEditControl::FirstVisibleLine() const
{
    return FStore->LineOf(FView.TopPosition());
}

int TEditControl::VisibleRowCount() const
{
    return std::max(1, int(TextRect().height() / FLayout->RowHeight()));
}

void TEditControl::EnsureVisible(qint64 position, bool atCaret)
{
    // As the toolkit's plain text editor shows the caret: a row above the view comes to the top;
    // one whose bottom is not above the view's bottom comes to the bottom.
    const TRowRef caret = FLayout->RowOf(position, atCaret);
    const TRowRef top = TopRow();
    if (caret < top) {
        SetTop(caret);
        return;
    }
    // The caret's row shows where the bottom of its glyphs is above the view's bottom; the view
    // begins above the top row by what that editor's view keeps of the row above it.
    const qreal height = contentsRect().height();
    qreal bottom = FView.TopPosition() == 0 ? Margin : ViewAboveTopRow();
    TRowRef row = top;
    const int limit = VisibleRowCount() + 2;
    for (int k = 0; k < limit; ++k) {
        const QTextLine line = FLayout->Line(row);
        if (row == caret) {
            if (bottom + line.naturalTextRect().height() < height || k == 0)
                return;
            break;
        }
        bottom += line.height();
        if (!FLayout->NextRow(row))
            break;
    }
    // The caret's row the last of the rows that fit: counted, as that editor counts them, with
    // the margin above the text whenever the top row is one of the first line's.
    row = caret;
    qreal used = FLayout->Line(row).height();
    for (TRowRef above = row; FLayout->PreviousRow(above);) {
        used += FLayout->Line(above).height();
        if (used + (above.Line == 0 ? Margin : 0) > height)
            break;
        row = above;
    }
    SetTop(row);
}

void TEditControl::ScrollRows(int rows)
{
    TRowRef row = TopRow();
    for (; rows > 0 && FLayout->NextRow(row); --rows) {
    }
    for (; rows < 0 && FLayout->PreviousRow(row); ++rows) {
    }
    SetTop(row);
}

bool TEditControl::RowTop(const TRowRef &target, qreal &y) const
{
    // Walks down from the top row over the rows on screen and one more, a segment at a time: a
    // row lies as far below the first one walked in its segment as their tops are apart there
    // (the same sum of the heights of the rows between, as the segment was laid out).
    TRowRef row = TopRow();
    y = TextRect().top();
    if (target < row)
        return false;
    int left = VisibleRowCount() + 2;
    for (;;) {
        TSegmentLayout &segment = FLayout->Segment(row.Line, row.Segment);
        const qreal rowTop = segment.Layout.lineAt(row.Row).y();
        if (target.Line == row.Line && target.Segment == row.Segment) {
            if (target.Row - row.Row >= left)
                return false;
            y += segment.Layout.lineAt(target.Row).y() - rowTop;
            return true;
        }
        left -= segment.RowCount() - row.Row;
        if (left <= 0)
            return false;
        y += segment.Height - rowTop;
        row = {row.Line, row.Segment, segment.RowCount() - 1};
        if (!FLayout->NextRow(row))
            return false;
    }
}

QRect TEditControl::PositionRect(qint64 position) const
{
    position = std::clamp<qint64>(position, 0, FStore->Size());
    const TRowRef row = FLayout->RowOf(position);
    const QTextLine line = FLayout->Line(row);
    const QRect text = TextRect();
    qreal y = 0;
    if (!RowTop(row, y))
        y = row < TopRow() ? text.top() - line.height() : text.bottom() + 1;
    return QRectF(text.left() + FLayout->CaretX(position), y, 1, line.height()).toAlignedRect();
}

std::pair<qint64, qint64> TEditControl::RowRange(qint64 position) const
{
    const TRowRef row = FLayout->RowOf(std::clamp<qint64>(position, 0, FStore->Size()));
    return {FLayout->RowStart(row), FLayout->RowEnd(row)};
}

qreal TEditControl::PositionX(qint64 position) const
{
    return FLayout->CaretX(std::clamp<qint64>(position, 0, FStore->Size()));
}

QFont TEditControl::RowFont(qint64 position) const
{
    const TRowRef row = FLayout->RowOf(std::clamp<qint64>(position, 0, FStore->Size()));
    return FLayout->Segment(row.Line, row.Segment).Layout.font();
}

std::vector<qint64> TEditControl::RowStarts(qint64 line) const
{
    std::vector<qint64> starts;
    if (line < 0 || line >= FStore->LineCount())
        return starts;
    const qint64 lineStart = FStore->LineStart(line);
    TRowRef row = FLayout->RowOf(lineStart);
    do
        starts.push_back(FLayout->RowStart(row) - lineStart);
    while (FLayout->NextRow(row) && row.Line == line);
    return starts;
}

qreal TEditControl::RowTextWidth(qint64 position) const
{
    const TRowRef row = FLayout->RowOf(std::clamp<qint64>(position, 0, FStore->Size()));
    return FLayout->Line(row).naturalTextWidth();
}

void TEditControl::ShowPosition(qint64 position)
{
    EnsureVisible(std::clamp<qint64>(position, 0, FStore->Size()));
}

TRowRef TEditControl::RowAt(const QPoint &point, bool &belowText, bool *aboveText) const
{
    const QRect text = TextRect();
    TRowRef row = TopRow();
    qreal y = text.top();
    belowText = false;
    if (aboveText)
        *aboveText = false;
    // Above the view are the rows above the top, as far up as the point is; above the first row
    // is the start of the text, as the toolkit's plain text editor finds it.
    while (point.y() < y) {
        TRowRef above = row;
        if (!FLayout->PreviousRow(above)) {
            if (aboveText)
                *aboveText = true;
            return row;
        }
        row = above;
        y -= FLayout->Line(row).height();
    }
    for (;;) {
        const qreal height = FLayout->Line(row).height();
        if (point.y() < y + height)
            return row;
        TRowRef next = row;
        if (!FLayout->NextRow(next)) {
            belowText = true;
            return row;
        }
        row = next;
        y += height;
    }
}

qint64 TEditControl::PositionAt(const QPoint &point) const
{
    // Below the last row is the end of the text, above the first its start, wherever across.
    bool belowText = false;
    bool aboveText = false;
    const TRowRef row = RowAt(point, belowText, &aboveText);
    if (aboveText)
        return 0;
    return belowText ? FStore->Size() : FLayout->PositionAt(row, point.x() - TextRect().left());
}

qreal TEditControl::ViewAboveTopRow() const
{
    // The toolkit's plain text editor begins its view of a later row of a line at the bottom of
    // the glyphs of the row above, and of a line's first row at its top, moved by the part of a
    // pixel it kept from scrolling by whole pixels (see TopFractionAt).
    return GlyphsEndAbove(TopRow()) - FView.TopFraction();
}

bool TEditControl::ScrollPage(bool down)
{
    TRowRef row = TopRow();
    if (down) {
        // As the toolkit's plain text editor pages down: the lines that end within the view
        // (the last with the margin below it) are passed over; in the first that does not, the
        // first row whose glyphs reach below the view comes to the top, or its last row. Where
        // the last line ends within the view, the view stays.
        const qreal bottom = TextRect().height() - ViewAboveTopRow();
        qreal y = 0;
        for (;;) {
            TRowRef next = row;
            const bool more = FLayout->NextRow(next);
            const bool lineEnds = !more || next.Line != row.Line;
            const QTextLine line = FLayout->Line(row);
            if (!lineEnds && y + line.naturalTextRect().height() > bottom)
                break;
            if (lineEnds && y + line.height() + (more ? 0 : Margin) > bottom)
                break;
            if (!more)
                return false;
            y += line.height();
            row = next;
        }
        SetTop(row);
        return true;
    }
    // As the toolkit's plain text editor pages up: the view goes up by its height from where
    // its top is, to the first row at or below that height; but a row of the top line is taken
    // only when that height lies within the line, and otherwise the lines above are looked in,
    // and in the line there, where no row begins low enough, the last row is taken when the next
    // line is the top line.
    if (FView.TopPosition() == 0)
        return false;
    const TRowRef top = row;
    // How far the view may go up from the top row's top.
    const qreal reach = contentsRect().height() + ViewAboveTopRow();
    // Within the top line, the rows up to that height.
    qreal up = 0;
    for (TRowRef previous = top; FLayout->PreviousRow(previous) && previous.Line == top.Line;) {
        up += FLayout->Line(previous).height();
        if (up > reach) {
            SetTop(row);
            return true;
        }
        row = previous;
    }
    // The height lies above the top line's start (or at it): the lines above, each from its end,
    // while the height lies above the line's start (or at it).
    qreal left = reach - up;
    for (qint64 line = top.Line - 1; line >= 0; --line) {
        const TRowRef last = FLayout->RowOf(FStore->LineEnd(line));
        TRowRef first;
        bool found = false;
        qreal fromEnd = 0;
        bool whole = true;
        for (TRowRef previous = last;;) {
            fromEnd += FLayout->Line(previous).height();
            if (fromEnd > left) {
                whole = false;
                break;
            }
            first = previous;
            found = true;
            if (!FLayout->PreviousRow(previous) || previous.Line != line)
                break;
        }
        if (whole) {
            left -= fromEnd;
            continue;
        }
        // The first row at or below the height; where none is, the next line's first row, or
        // this line's last when the next is the top line.
        if (found)
            SetTop(first);
        else if (line + 1 != top.Line)
            SetTop(FStore->LineStart(line + 1));
        else
            SetTop(last);
        return true;
    }
    SetTop(0);
    return true;
}

int TEditControl::FullRowsInView() const
{
    // As many rows as fill the view at the end of the text, its margin below them: the page of
    // the toolkit's scroll bars, whatever the heights of the rows on screen now.
    int rows = 0;
    LastTopRow(&rows);
    return rows;
}

void TEditControl::wheelEvent(QWheelEvent *event)
{
    // As a scroll bar takes the wheel: a notch (120) is three rows (the desktop's wheel setting),
    // finer wheels and touchpads add up their parts of a row, with Control or Shift a notch is a
    // page, and no event moves more than a page. A sideways wheel moves nothing.
    const QPoint delta = event->angleDelta();
    if (std::abs(delta.x()) > std::abs(delta.y()) || delta.y() == 0) {
        event->ignore();
        return;
    }
    const qreal notches = -delta.y() / 120.0;
    const int page = std::max(1, FullRowsInView());
    int rows = 0;
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        rows = std::clamp(int(notches * page), -page, page);
        FView.WheelRows = 0;
    } else {
        if (FView.WheelRows != 0 && (notches < 0) != (FView.WheelRows < 0))
            FView.WheelRows = 0; // the wheel turned the other way
        // Kept in single precision, as the toolkit's scroll bars keep it.
        FView.WheelRows = float(FView.WheelRows + QApplication::wheelScrollLines() * notches);
        rows = std::clamp(int(FView.WheelRows), -page, page);
        FView.WheelRows -= int(FView.WheelRows);
    }
    const qint64 top = FView.TopPosition();
    if (rows != 0)
        ScrollRows(rows);
    // What is left of a row is kept only while the view can still move that way.
    const auto atEnd = [this] {
        return FView.WheelRows < 0 ? FView.TopPosition() == 0
                                   : FView.TopPosition() == FLayout->RowStart(LastTopRow());
    };
    if ((rows != 0 && FView.TopPosition() == top) || (rows == 0 && FView.WheelRows != 0 && atEnd()))
        FView.WheelRows = 0;
    event->accept();
}

void TEditControl::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    FLayout->SetWidth(TextRect().width());
    KeepTopInRange();
}

void TEditControl::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        FLayout->SetFont(font());
        KeepTopInRange();
        update();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) {
        update();
    }
    QFrame::changeEvent(event);
}
