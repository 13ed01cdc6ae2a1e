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
    if (FLayout->HasPreedit())
        QGuiApplication::inputMethod()->reset();
    const QByteArray removed = BytesForAnnouncement(0, FStore->Size());
    auto layout = std::make_unique<TEditLayout>(*store);
    layout->SetFont(font());
    layout->SetWidth(TextRect().width());
    FHistory->Clear();
    CancelPendingMove();
    FLayout = std::move(layout);
    FOffsets = std::make_unique<TTextOffsets>(*store);
    FStore = std::move(store);
    FSelection.CollapseTo(0);
    FTopPosition = 0;
    FTopLine = 0;
    FTopRowInLine = 0;
    FTopCameDown = false;
    FSelection.GoalX = -1;
    ShowCaretNow();
    update();
    AnnounceTextChange(0, removed, BytesForAnnouncement(0, FStore->Size()));
    AnnounceSelection();
    emit SelectionChanged();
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
                           qint64 undoCaret, qint64 redoCaret)
{
    if (from == to && bytes.isEmpty())
        return true; // nothing changes: no edit, no step, no change event
    if (!Admits(from, to, SizeWithCrLfBreaks(bytes)))
        return false;
    Change(
        from, to, kind, [&](qint64 at) { return FStore->Insert(at, bytes); }, undoCaret, redoCaret);
    return true;
}

void TEditControl::ReplaceWithSpan(qint64 from, qint64 to, const TTextSpan &span, TEditKind kind)
{
    if (from == to && span.Length == 0)
        return;
    Change(from, to, kind, [&](qint64 at) {
        FStore->Insert(at, span);
        return span.Length;
    });
}

void TEditControl::Change(qint64 from, qint64 to, TEditKind kind,
                          const std::function<qint64(qint64)> &insert, qint64 undoCaret,
                          qint64 redoCaret)
{
    // A failure (no memory for the text) is reported, never passed to the event loop; the new
    // text goes in before the old comes out, so that a failure loses nothing.
    RunHandler([&] {
        TEditStep step;
        step.Position = from;
        step.Kind = kind;
        step.UndoCaret = undoCaret;
        step.RedoCaret = redoCaret;
        TTextChange change;
        change.Position = from;
        change.RemovedLength = to - from;
        const qint64 line = FStore->LineOf(from);
        change.RemovedBreaks = FStore->LineOf(to) - line;
        const QByteArray removedBytes = BytesForAnnouncement(from, to - from);
        change.InsertedLength = insert(to);
        step.Removed = FStore->Remove(from, to - from);
        step.Inserted = FStore->Span(from, change.InsertedLength);
        change.InsertedBreaks = FStore->LineOf(change.InsertedEnd()) - line;
        FHistory->Record(std::move(step), *FStore);
        Edited(change, removedBytes);
    });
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
    // shorter. A top in a later segment of a long line moves with the text, and stays at the
    // edit when that removed it.
    if (FTopRowInLine >= 0) {
        TRowRef row{std::min(FTopLine, FStore->LineCount() - 1), 0, 0};
        for (int k = 0; k < FTopRowInLine && FLayout->NextRow(row); ++k) {
        }
        FTopPosition = FLayout->RowStart(row);
    } else {
        FTopPosition = change.Moved(FTopPosition);
    }
    // The word and line that the mouse selects by keep what is left of them.
    FWordUnit.Follow(change);
    FLineUnit.Follow(change);
    if (!FEditKeepsView)
        KeepTopInRange();
    const qint64 caretBefore = FSelection.Caret;
    FSelection.CollapseTo(std::min(caret >= 0 ? caret : change.InsertedEnd(), FStore->Size()));
    FSelection.GoalX = -1;
    if (FSelection.Caret != caretBefore)
        FPageCaretY = -1;
    AnnounceTextChange(change.Position, removedBytes,
                       BytesForAnnouncement(change.Position, change.InsertedLength));
    FModified = true;
    if (!FEditKeepsView)
        EnsureCaretVisible();
    ShowCaretNow();
    UpdateChangedRows(&change);
    UpdateInputMethod();
    AnnounceSelection();
    emit SelectionChanged();
    emit OnChange();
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
    Edited(FHistory->Undo(*FStore), removed, caret);
}

void TEditControl::Redo()
{
    if (FReadOnly || !FHistory->CanRedo())
        return;
    const TEditStep &step = FHistory->NextRedo();
    const QByteArray removed = BytesForAnnouncement(step.Position, step.Removed.Length);
    const qint64 caret = step.RedoCaret;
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
    caret = std::clamp<qint64>(caret, 0, FStore->Size());
    if (caret != FSelection.Caret)
        FPageCaretY = -1;
    FSelection.Caret = caret;
    FSelection.GoalX = -1;
    ShowCaretNow();
    UpdateChangedRows();
    UpdateInputMethod();
    AnnounceSelection();
    emit SelectionChanged();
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
    // The view stays where it is, as in the toolkit's text widgets.
    Select(0, FStore->Size());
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
    } else if (event->timerId() == FDragScrollTimer.TimerId()) {
        // The selection follows the pointer, then the view moves on a row, the sooner again the
        // further the pointer is past the edge.
        DragTo(FDragPoint);
        const DragScroll::TStep step = DragScroll::StepFor(FDragPoint, contentsRect());
        if (step.Outside) {
            FDragScrollTimer.Start(step.Interval, this);
            if (step.Rows != 0)
                ScrollRows(step.Rows);
        }
    } else if (event->timerId() == FDropScrollTimer.TimerId()) {
        ScrollRows(FDragPoint.y() < TextRect().center().y() ? -1 : 1);
        FDropPosition = PositionAt(FDragPoint);
    } else if (event->timerId() == FTripleClickTimer.TimerId()) {
        FTripleClickTimer.Stop();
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
    FBlinkTimer.Stop();
    update();
    QFrame::focusOutEvent(event);
}
