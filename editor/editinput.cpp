// Input methods and the edit control: text being composed, the text committed, and what an input
// method is told of the text around the caret.
#include "editor/editcontrol.h"

#include "core/decodedtext.h"
#include "core/edithistory.h"
#include "core/textstore.h"
#include "editor/editlayout.h"
#include "editor/windowfocus.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QTextCharFormat>

#include <algorithm>
#include <utility>

namespace {

// Text handed to input methods is cut to this many bytes around the caret.
constexpr qint64 SurroundingBytes = 4096;

} // namespace

int TEditControl::PreeditIndexAt(const QPoint &point) const
{
    if (!FLayout->HasPreedit())
        return -1;
    bool belowText = false;
    bool aboveText = false;
    const TRowRef row = RowAt(point, belowText, &aboveText);
    // Below the text is the end of the text: the end of the composed text when it is there; above
    // it the start, the composed text's start when it is there.
    if (belowText)
        return FLayout->PreeditPosition() == FStore->Size() ? int(FLayout->PreeditText().size())
                                                            : -1;
    if (aboveText)
        return FLayout->PreeditPosition() == 0 ? 0 : -1;
    return FLayout->PreeditIndexAt(row, point.x() - TextRect().left());
}

void TEditControl::CommitPreedit(TRangeKept range)
{
    // The input method commits the text being composed, or it is dropped.
    if (!FLayout->HasPreedit())
        return;
    const QString composed = FLayout->PreeditText();
    QGuiApplication::inputMethod()->commit();
    if (FLayout->HasPreedit()) {
        FLayout->SetPreedit(-1, QString(), {}, -1);
        KeepTopRowOfLine();
        if (range == TRangeKept::Now)
            KeepTopInRange();
        update();
    } else {
        // The toolkit's ibus client commits the text it was shown and then resets the engine.
        ExpectResetEcho(composed);
    }
}

void TEditControl::KeepTopRowOfLine()
{
    // The line laid out again (the text being composed came or went): the row as many rows down
    // from the start of the top line is at the top, as the toolkit's plain text editor keeps it.
    if (FView.TopRowInLine() >= 0)
        FView.FollowEdit(FLayout->RowStart(TopRowByNumbers()));
}

void TEditControl::KeepPreeditOnFocusOut(Qt::FocusReason reason)
{
    if (FLayout->HasPreedit() && reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason)
        KeepPreedit();
}

bool TEditControl::KeepPreeditTheFocusTook(const QInputMethodEvent &event)
{
    // Under ibus the engine goes with the focus to the window that took it, and the composition
    // left behind is cleared without a word; that comes before the toolkit tells the control
    // that the focus has gone. A composition cleared so is the focus change's, not the user's.
    const bool clears = FLayout->HasPreedit() && event.commitString().isEmpty() &&
                        event.preeditString().isEmpty() && event.replacementLength() == 0 &&
                        event.attributes().isEmpty();
    if (!clears || WindowHoldsKeyboard(*this))
        return false;
    KeepPreedit();
    return true;
}

void TEditControl::KeepPreedit()
{
    // Once the window has lost the focus, the toolkit's ibus client drops the text it is asked to
    // commit, and what the engine commits reaches no one: the control puts the text in itself,
    // where it was composed, and the engine is told to forget it.
    const QString composed = FLayout->PreeditText();
    FLayout->SetPreedit(-1, QString(), {}, -1);
    CommitInput(composed, 0, 0);
    update();
    ExpectResetEcho(composed);
    QGuiApplication::inputMethod()->reset();
}

void TEditControl::ExpectResetEcho(const QString &composed)
{
    FResetEcho = composed;
}

bool TEditControl::IsResetEcho(const QInputMethodEvent &event)
{
    if (FResetEcho.isEmpty())
        return false;
    const bool carries = !event.commitString().isEmpty() || !event.preeditString().isEmpty() ||
                         event.replacementLength() > 0 || !event.attributes().isEmpty();
    const bool echo = event.commitString() == FResetEcho && event.preeditString().isEmpty() &&
                      event.replacementLength() == 0 && event.attributes().isEmpty();
    // (An empty event, such as the engine clearing its composition before it commits, is
    // neither.)
    if (carries)
        FResetEcho.clear();
    return echo;
}

bool TEditControl::MouseOnPreedit(QMouseEvent *event)
{
    // A click on the text being composed is the input method's (which may move its caret, or
    // commit the text, as the toolkit's ibus client does, resetting the engine).
    const int index = PreeditIndexAt(event->position().toPoint());
    if (index < 0)
        return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const QString composed = FLayout->PreeditText();
        QGuiApplication::inputMethod()->invokeAction(QInputMethod::Click, index);
        if (!FLayout->HasPreedit())
            ExpectResetEcho(composed);
    }
    event->accept();
    return true;
}

bool TEditControl::DragFromPreedit(const QMouseEvent *event)
{
    // As in the toolkit's text widgets: the composition ends (committed or dropped) and the caret
    // goes where the press was, selecting nothing.
    if (FGesture.Selecting() || !(event->buttons() & Qt::LeftButton) || !FLayout->HasPreedit())
        return false;
    const QPoint point = event->position().toPoint();
    const auto spot = [this](const QPoint &at) {
        return std::make_pair(PositionAt(at), PreeditIndexAt(at));
    };
    if (spot(point) == spot(FGesture.PressPoint)) {
        // The composition stays; the word or line of an earlier double or triple click still
        // grows with the pointer, as in the toolkit's text widgets.
        ExtendByUnit(PositionAt(point), point.x());
        return true;
    }
    CommitPreedit();
    const qint64 pressed = PositionAt(FGesture.PressPoint);
    Select(pressed, pressed);
    FGesture.ForgetUnits();
    return true;
}

TEditControl::TInputContext TEditControl::InputContext(qint64 position) const
{
    // The caret's segment: a line, or a part of a long one.
    const TRowRef row = FLayout->RowOf(position);
    const TSegmentLayout &segment = FLayout->Segment(row.Line, row.Segment);
    return {segment.Begin, TDecodedText(FStore->Bytes(segment.Begin, segment.End - segment.Begin))};
}

void TEditControl::inputMethodEvent(QInputMethodEvent *event)
{
    if (FReadOnly) {
        event->ignore();
        return;
    }
    if (IsResetEcho(*event) || KeepPreeditTheFocusTook(*event)) {
        event->accept();
        return;
    }
    // As the toolkit's text widgets apply it: the selection goes, then the replacement range
    // (in units of the text around the caret, from the caret) takes the committed text, then the
    // attributes place the caret and the text being composed.
    const QString commit = event->commitString();
    // The text being composed counts only in the caret's line: where the caret has left for
    // another line with a composition kept (a drag), an event that composes nothing brings no
    // input, and neither the selection nor that composition goes.
    const bool composedAway = FLayout->HasPreedit() && FStore->LineOf(FLayout->PreeditPosition()) !=
                                                           FStore->LineOf(FSelection.Caret);
    const QString composedHere = composedAway ? QString() : FLayout->PreeditText();
    const bool gettingInput = !commit.isEmpty() || event->preeditString() != composedHere ||
                              event->replacementLength() > 0;
    // The edit does not move the view: the view follows the event at its end (and at a Selection
    // attribute), and only where it brings text, composes or sets attributes: an event that only
    // removes text around the caret leaves the view.
    const bool keptView = std::exchange(FEditKeepsView, true);
    if (gettingInput) {
        FLayout->SetPreedit(-1, QString(), {}, -1);
        CommitInput(commit, event->replacementStart(), event->replacementLength());
    }

    QList<QTextLayout::FormatRange> formats;
    int cursor = event->preeditString().size();
    bool cursorShown = true;
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format =
                qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (format.isValid())
                formats.append({attribute.start, attribute.length, format});
        } else if (attribute.type == QInputMethodEvent::Cursor) {
            cursor = attribute.start;
            cursorShown = attribute.length > 0;
        } else if (attribute.type == QInputMethodEvent::Selection) {
            // From the start of the text around the caret.
            const TInputContext context = InputContext(FSelection.Caret);
            // (The caret comes into view at once, in the text without the new composition, as
            // in the toolkit's plain text editor.)
            SetSelection(context.Begin + context.Text.ByteOf(attribute.start),
                         context.Begin + context.Text.ByteOf(attribute.start + attribute.length));
        }
    }
    if (gettingInput || !composedAway) {
        const qint64 at =
            gettingInput || !FLayout->HasPreedit() ? FSelection.Caret : FLayout->PreeditPosition();
        FLayout->SetPreedit(at, event->preeditString(), formats, cursorShown ? cursor : -1);
    }
    // Up and Down go on from where the caret is now, whatever the event did.
    FSelection.GoalX = -1;
    // The view takes the edit with the text being composed in its line, as one change.
    FEditKeepsView = keptView;
    KeepTopRowOfLine();
    KeepTopInRange();
    if (!commit.isEmpty() || !event->preeditString().isEmpty() || !event->attributes().isEmpty()) {
        // Where the caret stands in a later row of the composed text than its start, that editor
        // brings the start's row into view, and only when the caret's row is out of view. An
        // input method can put the caret past the end of the line's text, where no row holds it:
        // that editor then takes the caret for 10 pixels at the top of the line's first row.
        bool pastText = false;
        TRowRef caretRow = FLayout->RowOf(FSelection.Caret, true, &pastText);
        qreal caretHeight = FLayout->Line(caretRow).height();
        if (pastText) {
            caretRow = {caretRow.Line, 0, 0};
            caretHeight = 10;
        }
        if (!pastText && caretRow == FLayout->RowOf(FSelection.Caret, false)) {
            EnsureCaretVisible();
        } else {
            qreal y = 0;
            const bool shown = caretRow == TopRow() ||
                               (RowTop(caretRow, y) &&
                                y - contentsRect().top() + caretHeight < contentsRect().height());
            if (!shown)
                EnsureVisible(FSelection.Caret, false);
        }
    }
    update();
    UpdateInputMethod();
    event->accept();
}

void TEditControl::CommitInput(const QString &commit, int replacementStart, int replacementLength)
{
    const qint64 selectionStart = FSelection.Start();
    const qint64 selectionEnd = FSelection.End();
    if (commit.isEmpty() && replacementLength <= 0) {
        DeleteSelection();
        return;
    }
    // The text around the caret as it is once the selection is gone: the start of its segment
    // up to the selection, and on from the selection's end to the end of that one's segment.
    const TInputContext before = InputContext(selectionStart);
    const TInputContext after = InputContext(selectionEnd);
    const QByteArray prefix = FStore->Bytes(before.Begin, selectionStart - before.Begin);
    const qint64 suffixEnd = after.Begin + after.Text.ByteOf(int(after.Text.Text().size()));
    const TDecodedText around(prefix + FStore->Bytes(selectionEnd, suffixEnd - selectionEnd));
    const int caretUnit = around.UnitOf(prefix.size());
    const int first = std::clamp(caretUnit + replacementStart, 0, int(around.Text().size()));
    const int last =
        std::clamp(first + std::max(replacementLength, 0), first, int(around.Text().size()));
    // Positions in the text as it is, on either side of the selection.
    const auto position = [&](int unit) {
        const qsizetype byte = around.ByteOf(unit);
        return byte <= prefix.size() ? before.Begin + byte : selectionEnd + (byte - prefix.size());
    };
    const QByteArray bytes = commit.toUtf8();
    const qint64 from = position(first);
    const qint64 to = position(last);
    // As the toolkit has it, undo takes the caret back where it was when the edit began away
    // from it (at the selection, or at the replacement range); where it began at the caret, to
    // the end of what came out there: the selection, and the range with it where the range
    // begins where the selection did.
    const qint64 caretBefore = FSelection.Caret;
    const TSelectionUnit unitsBefore[] = {FGesture.WordUnit, FGesture.LineUnit};
    const qint64 begins = HasSelection() ? selectionStart : from;
    // With the caret at the start of a selection, the toolkit's undo leaves it after the
    // selection it brings back, unless a replaced range began at the caret.
    const bool rangeJoinsSelection = first == caretUnit && last > first;
    const qint64 undoCaret = begins != caretBefore                    ? caretBefore
                             : HasSelection() && !rangeJoinsSelection ? selectionEnd
                                                                      : -1;
    // One step: the selection and the replaced range go, and the commit goes in. Typing joins it
    // where the commit ends, as in the toolkit, whose step ends with the commit put in, also
    // where text kept between the range and the selection follows it (a commit of nothing leaves
    // a removal, which typing never joins).
    const TEditKind kind = bytes.isEmpty() ? TEditKind::Sealed : TEditKind::Block;
    qint64 caret = 0;
    const bool selected = selectionStart != selectionEnd;
    // The page keys take their height anew where the toolkit's caret moves, as its text cursors
    // count it: when the selection goes from the caret's end, and when the range begins at the
    // caret or before it; a range after the caret leaves it where it was.
    const std::optional<qreal> pageCaretY = FView.PageCaretY;
    const bool caretMoves = (selected && caretBefore > FSelection.Anchor) || first <= caretUnit;
    if (!selected && (last < caretUnit || first > caretUnit)) {
        // With nothing selected, the step is the range and the commit alone: the text between
        // them and the caret stays out of it, so that what follows the text (the word or line
        // the mouse selects by, the view) keeps its place there, and typing where the commit
        // ends joins it.
        if (!Replace(from, to, bytes, kind, undoCaret))
            return;
        caret = first > caretUnit ? caretBefore : caretBefore + bytes.size() - (to - from);
    } else if (last < caretUnit) {
        // The range lies before the selection: what is between them stays.
        const QByteArray kept = FStore->Bytes(to, selectionStart - to);
        // Redo, as the toolkit's, leaves the caret after the committed text.
        if (!Replace(from, selectionEnd, bytes + kept, kind, undoCaret, from + bytes.size(),
                     bytes.size(), -1, {to, from + bytes.size(), kept.size()}))
            return;
        caret = from + bytes.size() + kept.size();
    } else if (first > caretUnit) {
        const QByteArray kept = FStore->Bytes(selectionEnd, from - selectionEnd);
        if (!Replace(selectionStart, to, kept + bytes, kind, undoCaret, -1, -1, -1,
                     {selectionEnd, selectionStart, kept.size()}))
            return;
        caret = selectionStart;
    } else {
        const qint64 start = first < caretUnit ? from : selectionStart;
        const qint64 end = last > caretUnit ? to : selectionEnd;
        if (!Replace(start, end, bytes, kind, undoCaret))
            return;
        caret = start + bytes.size();
    }
    if (selected) {
        // The word and the line the mouse selects by take the selection's removal and then the
        // range's replacement as two edits, as the toolkit's text cursors take them: a place at
        // the end of the removed selection stays before the range, a place at the range's start
        // goes after the commit.
        TTextChange removal;
        removal.Position = selectionStart;
        removal.RemovedLength = selectionEnd - selectionStart;
        TTextChange replacement;
        replacement.Position = before.Begin + around.ByteOf(first);
        replacement.RemovedLength = around.ByteOf(last) - around.ByteOf(first);
        replacement.InsertedLength = bytes.size();
        for (TSelectionUnit *unit : {&FGesture.WordUnit, &FGesture.LineUnit}) {
            *unit = unitsBefore[unit == &FGesture.LineUnit];
            unit->Follow(removal);
            unit->Follow(replacement);
        }
    }
    if (caret != FSelection.Caret)
        Select(caret, caret);
    FView.PageCaretY = caretMoves ? std::nullopt : pageCaretY;
}

QVariant TEditControl::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return !FReadOnly;
    case Qt::ImCursorRectangle:
        return CaretRect();
    case Qt::ImAnchorRectangle:
        return PositionRect(FSelection.Anchor);
    case Qt::ImFont:
        return font();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImCursorPosition: {
        const TInputContext context = InputContext(FSelection.Caret);
        return context.Text.UnitOf(FSelection.Caret - context.Begin);
    }
    case Qt::ImAnchorPosition: {
        const TInputContext context = InputContext(FSelection.Caret);
        const qint64 end = context.Begin + context.Text.ByteOf(int(context.Text.Text().size()));
        return context.Text.UnitOf(std::clamp(FSelection.Anchor, context.Begin, end) -
                                   context.Begin);
    }
    case Qt::ImSurroundingText:
        return InputContext(FSelection.Caret).Text.Text();
    case Qt::ImTextBeforeCursor: {
        const TInputContext context = InputContext(FSelection.Caret);
        return context.Text.Text().left(context.Text.UnitOf(FSelection.Caret - context.Begin));
    }
    case Qt::ImTextAfterCursor: {
        const TInputContext context = InputContext(FSelection.Caret);
        return context.Text.Text().mid(context.Text.UnitOf(FSelection.Caret - context.Begin));
    }
    case Qt::ImCurrentSelection: {
        // As the toolkit gives it: line breaks as paragraph separators.
        const qint64 from = FSelection.Start();
        const qint64 length = std::min(FSelection.End() - from, SurroundingBytes);
        QString text = TDecodedText(FStore->Bytes(from, length)).Text();
        text.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
        return text;
    }
    case Qt::ImAbsolutePosition:
        return FSelection.Caret;
    case Qt::ImMaximumTextLength:
        return QVariant();
    case Qt::ImReadOnly:
        return FReadOnly;
    default:
        return QFrame::inputMethodQuery(query);
    }
}

void TEditControl::UpdateInputMethod()
{
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}
