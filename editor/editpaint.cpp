// Painting the edit control: the rows on screen, the selection, the placeholders, the caret and
// where a drop would go, and drawing again only the rows whose picture changed.
#include "editor/editcontrol.h"

#include "core/textstore.h"
#include "editor/editlayout.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTextCharFormat>

#include <algorithm>

TRowRef TEditControl::WalkSegmentsInView(const TSegmentVisit &visit)
{
    const int bottom = contentsRect().bottom();
    TRowRef row = TopRow();
    qreal y = TextRect().top() - FLayout->Line(row).y();
    for (;;) {
        TSegmentLayout &segment = FLayout->Segment(row.Line, row.Segment);
        if (!visit(segment, row, y))
            return row;
        y += segment.Height;
        row = {row.Line, row.Segment, segment.RowCount() - 1};
        if (y > bottom || !FLayout->NextRow(row))
            return row;
    }
}

bool TEditControl::AddRowsShown(std::vector<TShownRow> &rows, TSegmentLayout &segment,
                                const TRowRef &row, qreal y, const QRect &contents)
{
    const qint64 selectionStart = FSelection.Start();
    const qint64 selectionEnd = FSelection.End();
    const bool lastSegment = !FLayout->HasNextSegment(row.Line, row.Segment);
    // Rows above the top one may show in the margin above the text.
    for (int k = 0; k < segment.RowCount(); ++k) {
        const QTextLine line = segment.Layout.lineAt(k);
        if (y + line.y() + line.height() <= contents.top())
            continue;
        TShownRow shown;
        shown.Start = segment.PositionOf(line.textStart());
        shown.End = k + 1 < segment.RowCount()
                        ? segment.PositionOf(segment.Layout.lineAt(k + 1).textStart())
                        : segment.End;
        shown.Top = y + line.y();
        shown.Height = line.height();
        if (shown.Top > contents.bottom())
            return false;
        const qint64 from = std::max(selectionStart, shown.Start);
        const qint64 to = std::min(selectionEnd, shown.End);
        if (from < to) {
            shown.SelectedFrom = from - shown.Start;
            shown.SelectedTo = to - shown.Start;
        }
        shown.BreakSelected = lastSegment && k + 1 == segment.RowCount() &&
                              selectionStart <= segment.End && selectionEnd > segment.End;
        rows.push_back(shown);
    }
    return true;
}

std::vector<TEditControl::TShownRow> TEditControl::RowsInView()
{
    std::vector<TShownRow> rows;
    const QRect contents = contentsRect();
    WalkSegmentsInView([&](TSegmentLayout &segment, const TRowRef &row, qreal y) {
        return AddRowsShown(rows, segment, row, y, contents);
    });
    return rows;
}

void TEditControl::UpdateChangedRows(const TTextChange *change)
{
    // Only the rows whose picture changed are drawn again: those whose text, place or selection
    // is not what was drawn last (rows after an edit show the same text at other positions), and
    // the caret's old and new place. Text composed by an input method, and right-to-left text
    // (whose order can depend on the whole line), are drawn again whole.
    if (!FShownValid || FLayout->HasPreedit() || FRightToLeftShown) {
        update();
        return;
    }
    const auto moved = [&](qint64 at) {
        return !change || at < change->Position
                   ? at
                   : at + change->InsertedLength - change->RemovedLength;
    };
    const std::vector<TShownRow> now = RowsInView();
    const QRect contents = contentsRect();
    const auto band = [&contents](const TShownRow &row) {
        return QRectF(contents.left(), row.Top, contents.width(), row.Height).toAlignedRect();
    };
    QRegion changed;
    for (size_t k = 0; k < std::max(now.size(), FShownRows.size()); ++k) {
        if (k >= now.size() || k >= FShownRows.size()) {
            changed += band(k < now.size() ? now[k] : FShownRows[k]);
            continue;
        }
        TShownRow before = FShownRows[k];
        // A row that ends where text went in has changed too: its new text follows it.
        const bool edited =
            change && before.Start <= change->RemovedEnd() && before.End >= change->Position;
        before.Start = moved(before.Start);
        before.End = moved(before.End);
        if (edited || !(before == now[k])) {
            changed += band(before);
            changed += band(now[k]);
        }
    }
    changed += FShownCaret.adjusted(-2, 0, 2, 0);
    changed += CaretRect().adjusted(-2, 0, 2, 0);
    update(changed);
}

void TEditControl::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QPalette &colours = palette();
    const QRect contents = contentsRect();
    painter.fillRect(contents, colours.brush(QPalette::Base));
    // The frame only where it is to be drawn: a key draws a row or two inside it.
    if (!contents.contains(event->rect()))
        drawFrame(&painter);
    painter.setClipRect(contents);

    const QRect text = TextRect();
    const qint64 selectionStart = FSelection.Start();
    const qint64 selectionEnd = FSelection.End();
    QTextCharFormat selected;
    selected.setBackground(colours.brush(QPalette::Highlight));
    selected.setForeground(colours.brush(QPalette::HighlightedText));
    const bool caretShown = hasFocus() && FCaretShown;
    const qreal caretWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);

    const TRowRef caretRow = FLayout->RowOf(FSelection.Caret);
    const TRowRef top = TopRow();
    bool rightToLeft = false;
    // What is on screen now, for drawing only what an edit or a move of the caret changes: the
    // rows as the walk that draws them meets them (the walk RowsInView makes).
    std::vector<TShownRow> shownRows;
    bool collecting = true;
    const TRowRef last = WalkSegmentsInView([&](TSegmentLayout &segment, const TRowRef &row,
                                                qreal y) {
        if (collecting)
            collecting = AddRowsShown(shownRows, segment, row, y, contents);
        painter.setPen(colours.color(QPalette::Text));
        const QPointF origin(text.left(), y);
        QList<QTextLayout::FormatRange> selections;
        if (selectionStart < selectionEnd && selectionStart <= segment.End &&
            selectionEnd > segment.Begin) {
            const int from = segment.LayoutIndexOf(std::max(selectionStart, segment.Begin));
            const int to = segment.LayoutIndexOf(std::min(selectionEnd, segment.End));
            selections.append({from, to - from, selected});
        }
        // A chunk's layout may hold the first row of the next chunk, which that one draws: only
        // rows that meet the segment's own height are drawn (their glyphs may reach beyond), and
        // of those only the ones in the region to be drawn.
        // (The toolkit draws a line that begins right at the clip's bottom edge, hence the
        // half pixel.)
        const QRectF rows =
            QRectF(event->rect())
                .intersected(contents)
                .intersected(QRectF(contents.left(), y, contents.width(), segment.Height - 0.5));
        rightToLeft = rightToLeft || segment.Display.HasRightToLeft();
        if (!rows.isEmpty())
            segment.Layout.draw(&painter, origin, selections, rows);

        // A selected line break shows as a selected blank after the line's last row.
        const bool lastSegment = !FLayout->HasNextSegment(row.Line, row.Segment);
        if (lastSegment && selectionStart <= segment.End && selectionEnd > segment.End) {
            const QTextLine last = segment.Layout.lineAt(segment.RowCount() - 1);
            const qreal x = last.cursorToX(segment.LayoutIndexOf(segment.End));
            painter.fillRect(QRectF(origin.x() + x, origin.y() + last.y(),
                                    QFontMetricsF(font()).averageCharWidth(), last.height()),
                             colours.brush(QPalette::Highlight));
        }

        // Placeholders: a frame with its hex digits in each.
        if (!rows.isEmpty())
            FLayout->DrawPlaceholders(painter, segment, origin, rows, colours.color(QPalette::Text),
                                      colours.color(QPalette::HighlightedText), selectionStart,
                                      selectionEnd);

        if (caretShown && caretRow.Line == row.Line && caretRow.Segment == row.Segment) {
            int index = segment.LayoutIndexOf(FSelection.Caret);
            if (segment.PreeditUnit >= 0 && FLayout->PreeditCursor() >= 0)
                index = segment.PreeditUnit + FLayout->PreeditCursor();
            if (segment.PreeditUnit < 0 || FLayout->PreeditCursor() >= 0) {
                painter.setPen(colours.color(QPalette::Text));
                segment.Layout.drawCursor(&painter, origin, index, int(caretWidth));
            }
        }
        return true;
    });
    FLayout->Trim(top, last);
    FShownRows = std::move(shownRows);
    FShownCaret = caretShown ? CaretRect() : QRect();
    FShownValid = true;
    FRightToLeftShown = rightToLeft;

    // Where a drop would put the dragged text.
    if (FDropPosition >= 0) {
        const QRect drop = PositionRect(FDropPosition);
        if (text.intersects(drop))
            painter.fillRect(QRect(drop.left(), drop.top(), int(caretWidth), drop.height()),
                             colours.brush(QPalette::Text));
    }
}
