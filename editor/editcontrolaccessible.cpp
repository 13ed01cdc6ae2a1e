/*
 * Lets assistive technology read and edit the text of an edit control. Requests arrive with int
 * offsets in text units, are turned into byte positions by the control's TTextOffsets, and go to
 * the control or its store; positions that come back take the reverse path and are narrowed to
 * int. No text, caret or selection is kept here, so each answer reflects the control as it is at
 * the call. The queries for text at, before and after an offset share one routine that finds the
 * unit's bounds, and insertion and deletion are forms of replacement.
 */
#include "editor/editcontrolaccessible.h"

#include "core/textoffsets.h"
#include "core/textstore.h"
#include "core/utf8.h"
#include "core/wordrule.h"
#include "editor/editcontrol.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace {

// Offsets are ints in the accessibility interfaces.
int ToInt(qint64 offset)
{
    // A larger offset is held at the greatest int instead of wrapping to a negative number.
    return int(std::min<qint64>(offset, std::numeric_limits<int>::max()));
}

// Text around a place that word and sentence boundaries are looked for in.
constexpr qint64 Around = 4096;

QAccessibleInterface *Factory(const QString &className, QObject *object)
{
    // The class name is what makes the downcast valid, since isWidgetType only tells that the
    // object is some widget. For anything else the null result leaves the framework to look
    // further.
    if (className == QLatin1String("TEditControl") && object && object->isWidgetType())
        return new TEditControlAccessible(static_cast<TEditControl *>(object));
    return nullptr;
}

} // namespace

TEditControlAccessible::TEditControlAccessible(TEditControl *control)
    : QAccessibleWidget(control, QAccessible::EditableText)
{
}

void TEditControlAccessible::Install()
{
    // The initialiser of a local static runs once, so repeated calls add the factory a single
    // time.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

TEditControl *TEditControlAccessible::Control() const
{
    return static_cast<TEditControl *>(widget());
}

void *TEditControlAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The result travels as a void pointer, and with several bases each one lies at its own
    // address in the object. The cast to the exact interface must therefore come first, or the
    // caller would use the wrong part of the object.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TEditControlAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.selectableText = true;
    state.readOnly = Control()->ReadOnly();
    state.editable = !Control()->ReadOnly();
    return state;
}

QString TEditControlAccessible::text(QAccessible::Text type) const
{
    if (type != QAccessible::Value)
        return QAccessibleWidget::text(type);
    // The value is the text; of a very large one, its first megabyte.
    const qint64 end = std::min<qint64>(Control()->Store().Size(), 1 << 20);
    return Control()->Offsets().TextBetween(0, end);
}

void TEditControlAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !Control()->HasSelection())
        return;
    TTextOffsets &offsets = Control()->Offsets();
    // The caret may stand before the anchor, while the interface wants start before end: with the
    // anchor at 20 and the caret at 5, the range runs from the offset of 5 to that of 20.
    const qint64 anchor = Control()->AnchorPosition();
    const qint64 caret = Control()->CaretPosition();
    *startOffset = ToInt(offsets.OffsetOf(std::min(anchor, caret)));
    *endOffset = ToInt(offsets.OffsetOf(std::max(anchor, caret)));
}

int TEditControlAccessible::selectionCount() const
{
    return Control()->HasSelection() ? 1 : 0;
}

void TEditControlAccessible::addSelection(int startOffset, int endOffset)
{
    // The control has one selection, so adding one replaces what was selected.
    setSelection(0, startOffset, endOffset);
}

void TEditControlAccessible::removeSelection(int selectionIndex)
{
    // Collapsing the selection onto the caret deselects without moving the caret or changing the
    // text.
    if (selectionIndex == 0)
        Control()->SetSelection(Control()->CaretPosition(), Control()->CaretPosition());
}

void TEditControlAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    TTextOffsets &offsets = Control()->Offsets();
    Control()->SetSelection(offsets.PositionOf(startOffset), offsets.PositionOf(endOffset));
}

int TEditControlAccessible::cursorPosition() const
{
    return ToInt(Control()->Offsets().OffsetOf(Control()->CaretPosition()));
}

void TEditControlAccessible::setCursorPosition(int position)
{
    const qint64 at = Control()->Offsets().PositionOf(position);
    Control()->SetSelection(at, at);
}

QString TEditControlAccessible::text(int startOffset, int endOffset) const
{
    TTextOffsets &offsets = Control()->Offsets();
    return offsets.TextBetween(offsets.PositionOf(startOffset), offsets.PositionOf(endOffset));
}

// The result is a half-open range: its end is the first offset after the unit. textAfterOffset
// relies on this to step on.
std::pair<int, int> TEditControlAccessible::UnitAt(int offset,
                                                   QAccessible::TextBoundaryType boundaryType) const
{
    TEditControl *control = Control();
    TTextOffsets &offsets = control->Offsets();
    const TTextStore &store = control->Store();
    const int count = characterCount();
    // With 10 units of text, an offset of 15 is taken as 10 and a negative one as 0, so the
    // conversions below stay within the text.
    offset = std::clamp(offset, 0, count);
    const qint64 position = offsets.PositionOf(offset);
    switch (boundaryType) {
    case QAccessible::CharBoundary: {
        // A character outside the basic plane is two units, a placeholder as many as its digits.
        const auto [start, end] = offsets.CharacterAt(offset);
        return {ToInt(start), ToInt(std::min<qint64>(end, count))};
    }
    case QAccessible::LineBoundary: {
        // A row as the control lays it out, whereas a paragraph below is a line of the store
        // together with its break.
        const auto [start, end] = control->RowRange(position);
        return {ToInt(offsets.OffsetOf(start)), ToInt(offsets.OffsetOf(end))};
    }
    case QAccessible::ParagraphBoundary: {
        const qint64 line = store.LineOf(position);
        const qint64 end = store.LineEndWithBreak(line);
        return {ToInt(offsets.OffsetOf(store.LineStart(line))), ToInt(offsets.OffsetOf(end))};
    }
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        // Looked for in the line, within a few kilobytes of the offset.
        const qint64 line = store.LineOf(position);
        // Not inside a character where the window is cut.
        const qint64 lineStart = store.LineStart(line);
        const qint64 lineEnd = store.LineEnd(line);
        const auto byteAt = [&store](qint64 k) { return store.At(k); };
        // In a line from 0 to 50000 with the position at 10000, the window runs from about 5904 to
        // 14096. This bounds the work on very long lines, but a word or sentence reaching past the
        // window is cut there.
        const qint64 from = Utf8::KeepCharacterWhole(byteAt, lineStart, lineEnd,
                                                     std::max(lineStart, position - Around));
        const qint64 to = Utf8::KeepCharacterWhole(byteAt, position, lineEnd,
                                                   std::min(lineEnd, position + Around));
        const qint64 first = offsets.OffsetOf(from);
        const QString text = offsets.TextBetween(from, to);
        // The finders index into the window's text, so first is taken off here and added back to
        // their results: offset 9000 with first at 5000 is index 4000.
        const int at = int(offset - first);
        if (boundaryType == QAccessible::WordBoundary) {
            // The word a double click there would select.
            const auto [start, end] = WordRule::WordAt(text, at);
            return {ToInt(first + start), ToInt(first + end)};
        }
        QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text);
        finder.setPosition(at);
        int start = at;
        // In "Hi. Go on." index 5 is inside a sentence, so the finder steps back to 4 and then on
        // to 10. At index 4 a sentence already starts, and stepping back would give the one before
        // it.
        if (!(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            start = std::max(0, int(finder.toPreviousBoundary()));
        int end = int(finder.toNextBoundary());
        // The finder gives -1 when there is no further boundary, as in an empty line; the unit
        // then ends with the window.
        if (end < 0)
            end = int(text.size());
        return {ToInt(first + start), ToInt(first + end)};
    }
    case QAccessible::NoBoundary:
        return {0, count};
    }
    return {offset, offset};
}

QString TEditControlAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const
{
    std::tie(*startOffset, *endOffset) = UnitAt(offset, boundaryType);
    return text(*startOffset, *endOffset);
}

QString TEditControlAccessible::textBeforeOffset(int offset,
                                                 QAccessible::TextBoundaryType boundaryType,
                                                 int *startOffset, int *endOffset) const
{
    // Before the first unit there is none: the toolkit's widgets then give the unit at offset.
    const int start = UnitAt(offset, boundaryType).first;
    // If the unit starts at 12, offset 11 belongs to what precedes it.
    return textAtOffset(start > 0 ? start - 1 : offset, boundaryType, startOffset, endOffset);
}

QString TEditControlAccessible::textAfterOffset(int offset,
                                                QAccessible::TextBoundaryType boundaryType,
                                                int *startOffset, int *endOffset) const
{
    const int end = UnitAt(offset, boundaryType).second;
    if (end >= characterCount()) {
        *startOffset = *endOffset = characterCount();
        return QString();
    }
    return textAtOffset(end, boundaryType, startOffset, endOffset);
}

int TEditControlAccessible::characterCount() const
{
    return ToInt(Control()->Offsets().Length());
}

QRect TEditControlAccessible::characterRect(int offset) const
{
    TEditControl *control = Control();
    TTextOffsets &offsets = control->Offsets();
    const qint64 position = offsets.PositionOf(offset);
    const QRect start = control->PositionRect(position);
    const QRect end = control->PositionRect(offsets.PositionOf(offset + 1));
    QRect rect = start;
    // The next position gives the width only when it is on the same row; at a row's end the
    // rectangle keeps its own width. The right edge of a QRect is inclusive, hence the 1: from
    // left 10 to a next left of 18 the width is 8.
    if (end.top() == start.top() && end.left() > start.left())
        rect.setRight(end.left() - 1);
    return QRect(control->mapToGlobal(rect.topLeft()), rect.size());
}

int TEditControlAccessible::offsetAtPoint(const QPoint &point) const
{
    TEditControl *control = Control();
    return ToInt(control->Offsets().OffsetOf(control->PositionAt(control->mapFromGlobal(point))));
}

void TEditControlAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    Q_UNUSED(endIndex);
    Control()->ShowPosition(Control()->Offsets().PositionOf(startIndex));
}

QString TEditControlAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    Q_UNUSED(offset);
    // One font for the whole text.
    *startOffset = 0;
    *endOffset = characterCount();
    const QFont font = Control()->font();
    return QStringLiteral("font-family:\"%1\";font-size:%2pt;")
        .arg(font.family())
        .arg(font.pointSizeF());
}

void TEditControlAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void TEditControlAccessible::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void TEditControlAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    TTextOffsets &offsets = Control()->Offsets();
    // Both offsets are converted before the edit, so both refer to the text as it was.
    Control()->ReplaceText(offsets.PositionOf(startOffset), offsets.PositionOf(endOffset),
                           text.toUtf8());
}
