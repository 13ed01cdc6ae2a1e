// Drawing the placeholders of the edit layout's rows: a frame around each, its label inside in
// the smaller placeholder font, in the selection's colour where it is selected.
#include "editor/editlayout.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

void TEditLayout::DrawPlaceholders(QPainter &painter, const TSegmentLayout &segment,
                                   const QPointF &origin, const QRectF &clip, const QColor &text,
                                   const QColor &selectedText, qint64 selectionStart,
                                   qint64 selectionEnd) const
{
    const std::vector<TPlaceholder> &placeholders = segment.Display.Placeholders();
    if (placeholders.empty())
        return;
    painter.save();
    painter.setFont(FPlaceholderFont);
    // A chunk's layout may hold the first row of the next chunk, which that one draws.
    const int shownEnd = segment.LayoutIndexOf(segment.End);
    for (const TPlaceholder &placeholder : placeholders) {
        const int index = segment.CharacterIndex(placeholder.Unit);
        if (index >= shownEnd)
            break;
        const QTextLine line = segment.Layout.lineForTextPosition(index);
        const qreal top = origin.y() + line.y();
        if (top >= clip.bottom() || top + line.height() <= clip.top())
            continue;
        // The edges of the placeholder's own unit, whichever way its neighbours run.
        const qreal x1 = line.cursorToX(index, QTextLine::Leading);
        const qreal x2 = line.cursorToX(index, QTextLine::Trailing);
        const QRectF frame(origin.x() + std::min(x1, x2), top, std::abs(x2 - x1), line.height());
        const qint64 at = segment.Begin + placeholder.Byte;
        painter.setPen(at >= selectionStart && at < selectionEnd ? selectedText : text);
        painter.drawRect(frame.adjusted(0.5, 1.5, -0.5, -1.5));
        const QStaticText &label = Label(placeholder.Item);
        painter.drawStaticText(
            frame.center() - QPointF(label.size().width(), label.size().height()) / 2, label);
    }
    painter.restore();
}

const QStaticText &TEditLayout::Label(const TShownItem &item) const
{
    const quint64 key = quint64(item.Kind) << 32 | item.Value;
    auto found = FLabels.find(key);
    if (found == FLabels.end()) {
        // Screens of many different code points are rare; the labels are made again then.
        if (FLabels.size() >= 4096)
            FLabels.clear();
        QStaticText label(item.Label());
        label.setTextFormat(Qt::PlainText);
        label.prepare(QTransform(), FPlaceholderFont);
        found = FLabels.emplace(key, std::move(label)).first;
    }
    return found->second;
}
