// The edit control's face: its text in and out, the one pipeline every edit goes through (the
// capacity, undo, what follows the text, what assistive technology hears), the selection set
// from outside, the focus and the timers.
#include "editor/editcontrol.h"

#include "core/documentfile.h"
#include "core/dragscroll.h"
#include "core/edithistory.h"
#include "core/textcapacity.h"
#include "core/textchange.h"
#include "core/textoffsets.h"
#include "core/textsnapshot.h"
#include "core/textstore.h"
#include "editor/editannouncer.h"
#include "editor/editlayout.h"
#include "framework/handlerguard.h"
#include "framework/waitcursor.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QTimerEvent>

#include <algorithm>
#include <climits>
#include <functional>

TEditControl::TEditControl(QWidget *parent)
    : QFrame(parent), FStore(std::make_unique<TTextStore>()),
      FLayout(std::make_unique<TEditLayout>(*FStore)), FHistory(std::make_unique<TEditHistory>()),
      FOffsets(std::make_unique<TTextOffsets>(*FStore)), FCapacity(TTextStore::Capacity)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(false);
    FLayout->SetFont(font());
    FLayout->SetWidth(TextRect().width());
}

TEditControl::~TEditControl() = default;

void TEditControl::SetCapacity(qint64 bytes)
{
    FCapacity = std::min(bytes, TTextStore::Capacity);
}

void TEditControl::SetReadOnly(bool readOnly)
{
    FReadOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    UpdateInputMethod();
    update();
}

void TEditControl::LoadFromFile(const QString &path)
{
    TWaitCursor wait;
    LoadText(TTextStore::FromFile(path, std::min(FCapacity, TTextStore::LoadCapacity())));
}

void TEditControl::LoadText(TTextStore text)
{
    TWaitCursor wait;
    if (FStore->Equals(text))
        return;
    ReplaceStore(std::make_unique<TTextStore>(std::move(text)));
    FModified = false;
    emit OnChange();
}

void TEditControl::ReplaceStore(std::unique_ptr<TTextStore> store)
{
    // The layout refers to the store, so both are replaced; the history refers to its buffers.
    // The composition goes with the text; an engine that commits it when reset sends it into the
    // new text otherwise.
    if (FLayout->HasPreedit()) {
        ExpectResetEcho(FLayout->PreeditText());
        QGuiApplication::inputMethod()->reset();
    }
    const QByteArray removed = BytesForAnnouncement(0, FStore->Size());
    auto layout = std::make_unique<TEditLayout>(*store);
    layout->SetFont(font());
    layout->SetWidth(TextRect().width());
    FHistory->Clear();
    CancelPendingMove();
    FLayout = std::move(layout);
    FOffsets = std::make_unique<TTextOffsets>(*store);
    FStore = std::move(store);
    // Nothing of the old text's view or gesture is kept, but for the part of a row the wheel has
    // turned, which the toolkit's plain text editor keeps in its scroll bar through a new text.
    const float wheelRows = FView.WheelRows;
    FView.Reset();
    FView.WheelRows = wheelRows;
    FGesture.Reset();
    FSelection.CollapseTo(0);
    // Up and Down go by the left edge until the caret first moves otherwise, as in the toolkit's
    // text widgets, whose new cursor keeps x = 0 whichever way the first line runs.
    FSelection.GoalX = 0;
    // What was drawn is of the old text: all of it is drawn again.
    FShownValid = false;
    update();
    AnnounceTextChange(0, removed, BytesForAnnouncement(0, FStore->Size()));
    CaretMoved(-1);
}

QString TEditControl::CheckInvariants() const
{
    const auto part = [](const char *name, const QString &broken) {
        return broken.isEmpty() ? broken : QLatin1String(name) + QStringLiteral(": ") + broken;
    };
    const qint64 size = FStore->Size();
    for (const QString &broken :
         {part("text store", FStore->CheckInvariants()), part("layout", FLayout->CheckInvariants()),
          part("undo", FHistory->CheckInvariants(*FStore)),
          part("view", FView.CheckInvariants(*FStore, *FLayout)),
          part("gesture", FGesture.CheckInvariants(size))})
        if (!broken.isEmpty())
            return broken;
    if (FSelection.Anchor < 0 || FSelection.Anchor > size || FSelection.Caret < 0 ||
        FSelection.Caret > size)
        return QStringLiteral("selection: [%1, %2) is outside the text of %3 bytes")
            .arg(FSelection.Anchor)
            .arg(FSelection.Caret)
            .arg(size);
    if (FMovedFrom >= 0 && (FMovedFrom > FMovedTo || FMovedTo > size))
        return QStringLiteral("move: [%1, %2) is not inside the text")
            .arg(FMovedFrom)
            .arg(FMovedTo);
    if (FDropPosition > size)
        return QStringLiteral("drop: %1 is outside the text").arg(FDropPosition);
    return {};
}

void TEditControl::SaveToFile(const QString &path) const
{
    TWaitCursor wait;
    const TTextSnapshot text = FStore->Snapshot();
    WriteDocumentFile(path, text.FileContent());
}

TTextSnapshot TEditControl::Snapshot() const
{
    return FStore->Snapshot();
}

QByteArray TEditControl::ToFileBytes() const
{
    return FStore->FileBytes();
}

QByteArray TEditControl::Text() const
{
    return FStore->Text();
}

void TEditControl::SetText(QByteArrayView bytes)
{
    ReplaceStore(std::make_unique<TTextStore>(bytes.toByteArray()));
    FModified = true;
    emit OnChange();
}

void TEditControl::SetModified(bool modified)
{
    FModified = modified;
    if (!modified)
        FHistory->MarkUnchanged();
}

QString TEditControl::toPlainText() const
{
    return TDecodedText::Decode(FStore->Text());
}

bool TEditControl::Admits(qint64 from, qint64 to, qint64 addedFileSize)
{
    const qint64 removed = (to - from) + (FStore->LineOf(to) - FStore->LineOf(from));
    if (TextCapacity::Admits(FStore->FileSize(), removed, addedFileSize, FCapacity))
        return true;
    QApplication::beep();
    RunHandler([] { TextCapacity::Refuse(); });
    return false;
}

bool TEditControl::Replace(qint64 from, qint64 to, QByteArrayView bytes, TEditKind kind,
                           qint64 undoCaret, qint64 redoCaret, qint64 joinOffset, qint64 cursorAt,
                           TKeptBytes kept)
{
    if (from == to && bytes.isEmpty())
        return true; // nothing changes: no edit, no step, no change event
    if (!Admits(from, to, SizeWithCrLfBreaks(bytes)))
        return false;
    Change(
        from, to, kind,
        [&](TEditStep &step) {
            return FStore->Replace(from, to - from, bytes, &step.Removed, &step.Inserted);
        },
        undoCaret, redoCaret, joinOffset, cursorAt, kept);
    return true;
}

void TEditControl::ReplaceWithSpan(qint64 from, qint64 to, const TTextSpan &span, TEditKind kind)
{
    if (from == to && span.Length == 0)
        return;
    Change(from, to, kind, [&](TEditStep &step) {
        return FStore->Replace(from, to - from, span, &step.Removed, &step.Inserted);
    });
}

void TEditControl::Change(qint64 from, qint64 to, TEditKind kind,
                          const std::function<TTextChange(TEditStep &step)> &replace,
                          qint64 undoCaret, qint64 redoCaret, qint64 joinOffset, qint64 cursorAt,
                          TKeptBytes kept)
{
    // A failure (no memory for the text) is reported, never passed to the event loop; the store
    // puts the new text in before the old comes out, so that a failure loses nothing.
    Q_ASSERT(from >= 0 && from <= to && to <= FStore->Size());
    RunHandler([&] {
        TEditStep step;
        step.Position = from;
        step.Kind = kind;
        step.UndoCaret = undoCaret;
        step.RedoCaret = redoCaret;
        step.JoinOffset = joinOffset;
        step.RemovedFromStart = to > from && (cursorAt >= 0 ? cursorAt : FSelection.Caret) == from;
        const QByteArray removedBytes = BytesForAnnouncement(from, to - from);
        NoteRowsBeforeEdit(from);
        TTextChange change = replace(step);
        change.Kept = kept;
        FHistory->Record(std::move(step), *FStore);
        Edited(change, removedBytes);
    });
}

void TEditControl::NoteRowsBeforeEdit(qint64 position)
{
    FRowsBeforeEdit = -1;
    const qint64 line = FStore->LineOf(position);
    if (FView.TopRowInLine() <= 0 || FView.TopLine() != line)
        return;
    TRowRef row{line, 0, 0};
    qint64 rows = 1;
    while (rows <= FView.TopRowInLine() && FLayout->NextRow(row) && row.Line == line)
        ++rows;
    FRowsBeforeEdit = rows;
}

std::pair<qint64, int> TEditControl::TopAfterLinesChanged(const TTextChange &change) const
{
    qint64 line = FView.TopLine();
    int row = FView.TopRowInLine();
    if (change.InsertedBreaks == change.RemovedBreaks || row <= 0)
        return {line, row};
    const qint64 first = FStore->LineOf(change.Position);
    const qint64 last = std::min(first + change.InsertedBreaks, FStore->LineCount() - 1);
    if (line < first || line > last)
        return {line, row};
    // The lines that editor lays out from the end of the text until they fill the view, which
    // it counts as they are now.
    qint64 laidOut = FStore->LineCount() - 1;
    qreal height = 0;
    for (TRowRef at = LastTopRow();;) {
        laidOut = at.Line;
        height += FLayout->Line(at).height();
        if (height > LastPageHeight() || !FLayout->PreviousRow(at))
            break;
    }
    while (line >= first && line <= last && line < laidOut) {
        const qint64 rows = line > first ? 1 : FRowsBeforeEdit;
        if (rows < 0 || row < rows || line + 1 >= FStore->LineCount())
            break;
        row -= int(rows);
        ++line;
    }
    return {line, row};
}

void TEditControl::Edited(const TTextChange &change, const QByteArray &removedBytes, qint64 caret)
{
    // Everything that follows the text takes the change; the caret goes after what went in.
    FLayout->TextChanged(change);
    FOffsets->Changed(change.Position);
    // Text moved into another program that has yet to take it follows the edits made meanwhile;
    // an edit inside it keeps it.
    if (FMovedFrom >= 0) {
        if (change.RemovedEnd() <= FMovedFrom) {
            FMovedFrom += change.InsertedLength - change.RemovedLength;
            FMovedTo += change.InsertedLength - change.RemovedLength;
        } else if (change.Position < FMovedTo) {
            CancelPendingMove();
        }
    }
    // The view keeps its place as the toolkit's plain text editor keeps it, by numbers: the row
    // as many rows down from the start of the line of the same number is at the top (the text
    // there may have moved to other rows or lines), or the last page where the text got
    // shorter or has no line of that number any more. A top in a later segment of a long line moves
    // with the text, and stays at the edit when that removed it.
    qint64 top = change.Moved(FView.TopPosition());
    if (FView.TopRowInLine() >= 0) {
        const auto [topLine, topRow] = TopAfterLinesChanged(change);
        top = FLayout->RowStart(TopRowByNumbers(topLine, topRow));
    }
    FRowsBeforeEdit = -1;
    // The word and line that the mouse selects by keep what is left of them.
    FGesture.Follow(change);
    // The top's line and row stay the numbers it is kept by until the view is brought into
    // range, at once or (where the caller keeps the view) once the caller's edits are done.
    FView.FollowEdit(top);
    if (!FEditKeepsView)
        KeepTopInRange();
    const qint64 caretBefore = FSelection.Caret;
    FSelection.CollapseTo(std::min(caret >= 0 ? caret : change.InsertedEnd(), FStore->Size()));
    FSelection.GoalX = -1;
    AnnounceTextChange(change.Position, removedBytes,
                       BytesForAnnouncement(change.Position, change.InsertedLength));
    FModified = true;
    if (!FEditKeepsView)
        EnsureCaretVisible();
    CaretMoved(caretBefore, &change);
    emit OnChange();
}

void TEditControl::CaretMoved(qint64 caretBefore, const TTextChange *change)
{
    // The height the page keys keep is taken anew once the caret has moved, and only then; an
    // edit that begins before the caret moves it, as the toolkit's text cursors count it, even
    // where it comes back to the same place.
    if (FSelection.Caret != caretBefore || (change && change->Position < caretBefore))
        FView.PageCaretY.reset();
    ShowCaretNow();
    UpdateChangedRows(change);
    UpdateInputMethod();
    AnnounceSelection();
    emit SelectionChanged();
}

void TEditControl::ReplaceText(qint64 from, qint64 to, QByteArrayView bytes)
{
    if (FReadOnly)
        return;
    from = std::clamp<qint64>(from, 0, FStore->Size());
    to = std::clamp<qint64>(to, from, FStore->Size());
    Replace(from, to, bytes, TEditKind::Block);
}

QByteArray TEditControl::BytesForAnnouncement(qint64 from, qint64 length) const
{
    // Of a very large change, its first megabyte is told.
    return EditAnnouncer::Listening() ? FStore->Bytes(from, std::min<qint64>(length, 1 << 20))
                                      : QByteArray();
}

int TEditControl::ReaderOffset(qint64 position) const
{
    return int(std::min<qint64>(FOffsets->OffsetOf(position), INT_MAX));
}

void TEditControl::AnnounceTextChange(qint64 position, const QByteArray &removed,
                                      const QByteArray &inserted)
{
    if (EditAnnouncer::Listening())
        EditAnnouncer::TextChanged(this, ReaderOffset(position), TTextOffsets::Text(removed),
                                   TTextOffsets::Text(inserted));
}

void TEditControl::AnnounceSelection()
{
    if (!EditAnnouncer::Listening())
        return;
    EditAnnouncer::CaretMoved(this, ReaderOffset(FSelection.Caret));
    if (HasSelection())
        EditAnnouncer::SelectionChanged(this, ReaderOffset(FSelection.Start()),
                                        ReaderOffset(FSelection.End()));
}

bool TEditControl::CanUndo() const
{
    return FHistory->CanUndo();
}

bool TEditControl::CanRedo() const
{
    return FHistory->CanRedo();
}

void TEditControl::Undo()
{
    if (FReadOnly || !FHistory->CanUndo())
        return;
    const TEditStep &step = FHistory->NextUndo();
    const QByteArray removed = BytesForAnnouncement(step.Position, step.Inserted.Length);
    const qint64 caret = step.UndoCaret;
    NoteRowsBeforeEdit(step.Position);
    Edited(FHistory->Undo(*FStore), removed, caret);
}

void TEditControl::Redo()
{
    if (FReadOnly || !FHistory->CanRedo())
        return;
    const TEditStep &step = FHistory->NextRedo();
    const QByteArray removed = BytesForAnnouncement(step.Position, step.Removed.Length);
    const qint64 caret = step.RedoCaret;
    NoteRowsBeforeEdit(step.Position);
    Edited(FHistory->Redo(*FStore), removed, caret);
}

void TEditControl::SetSelection(qint64 anchor, qint64 caret)
{
    Select(anchor, caret);
    EnsureCaretVisible();
}

void TEditControl::Select(qint64 anchor, qint64 caret)
{
    FSelection.Anchor = std::clamp<qint64>(anchor, 0, FStore->Size());
    const qint64 caretBefore = FSelection.Caret;
    FSelection.Caret = std::clamp<qint64>(caret, 0, FStore->Size());
    FSelection.GoalX = -1;
    CaretMoved(caretBefore);
}

QByteArray TEditControl::SelectedBytes() const
{
    const qint64 from = FSelection.Start();
    return FStore->Bytes(from, FSelection.End() - from);
}

void TEditControl::DeleteSelection()
{
    if (FReadOnly || !HasSelection())
        return;
    Replace(FSelection.Start(), FSelection.End(), {}, TEditKind::Block);
}

void TEditControl::SelectAll()
{
    // The view stays where it is, as in the toolkit's text widgets, and so does the height the
    // page keys keep: the toolkit's plain text editor does not count Select All as a move of the
    // caret, so that a page key after it pages from that height.
    const std::optional<qreal> pageCaretY = FView.PageCaretY;
    Select(0, FStore->Size());
    FView.PageCaretY = pageCaretY;
    UpdateSelectionClipboard();
}

void TEditControl::InsertBytes(QByteArrayView bytes)
{
    if (FReadOnly)
        return;
    Replace(FSelection.Start(), FSelection.End(), bytes, TEditKind::Block);
}

void TEditControl::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == FBlinkTimer.TimerId()) {
        FCaretShown = !FCaretShown;
        update(CaretRect().adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == FGesture.DragScrollTimer.TimerId()) {
        // The selection follows the pointer, then the view moves on a row, the sooner again the
        // further the pointer is past the edge.
        DragTo(FGesture.DragPoint);
        const DragScroll::TStep step = DragScroll::StepFor(FGesture.DragPoint, contentsRect());
        if (step.Outside) {
            FGesture.DragScrollTimer.Start(step.Interval, this);
            if (step.Rows != 0)
                ScrollRows(step.Rows);
        }
    } else if (event->timerId() == FDropScrollTimer.TimerId()) {
        ScrollRows(FDropPoint.y() < TextRect().center().y() ? -1 : 1);
        FDropPosition = PositionAt(FDropPoint);
    } else if (event->timerId() == FGesture.TripleClickTimer.TimerId()) {
        FGesture.TripleClickTimer.Stop();
    } else {
        QFrame::timerEvent(event);
    }
}

void TEditControl::focusInEvent(QFocusEvent *event)
{
    ShowCaretNow();
    update();
    QFrame::focusInEvent(event);
}

void TEditControl::focusOutEvent(QFocusEvent *event)
{
    KeepPreeditOnFocusOut(event->reason());
    FBlinkTimer.Stop();
    update();
    QFrame::focusOutEvent(event);
}
