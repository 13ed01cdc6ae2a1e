#include "editor/editcontrol.h"

#include "core/decodedtext.h"
#include "core/documentfile.h"
#include "core/edithistory.h"
#include "core/failure.h"
#include "core/textoffsets.h"
#include "core/textsnapshot.h"
#include "core/textstore.h"
#include "editor/dropfinish.h"
#include "editor/editannouncer.h"
#include "editor/editlayout.h"
#include "framework/handlerguard.h"
#include "framework/waitcursor.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleHints>
#include <QTextCharFormat>

#include <algorithm>
#include <climits>
#include <functional>

namespace {

// Space between the frame and the text, as in the memo it stands in for.
constexpr int Margin = 4;
// Text handed to input methods and menus is cut to this many bytes around the caret.
constexpr qint64 SurroundingBytes = 4096;

// Whether a key's text is text to type, as the toolkit's text widgets take it: a printable
// character, a private use character, a character outside the basic plane, or a format character
// (zero width joiners, direction marks), whatever keys make it; Control alone or with Shift makes
// no text (Control with Alt is AltGr on some keyboards). A tab is left to focus navigation.
bool IsTypedText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (first.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
           (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

bool operator<(const TRowRef &a, const TRowRef &b)
{
    return std::tie(a.Line, a.Segment, a.Row) < std::tie(b.Line, b.Segment, b.Row);
}

// Text handed to the clipboard, the X11 selection and drags: the exact bytes in the program's
// own format, UTF-8 for other programs. It holds a snapshot of the text (its pieces, no bytes),
// so that it keeps the text it was made of after the selection has gone or the text has
// changed, and costs little however much is selected (the X11 selection is set on every
// selecting keystroke, and may be the whole of a large file); the bytes are put together only
// when they are asked for.
class TTextMimeData : public QMimeData
{
public:
    explicit TTextMimeData(TTextSnapshot text) : FText(std::move(text)) {}
    QStringList formats() const override
    {
        return {QStringLiteral("text/plain"), QString::fromLatin1(TEditControl::BytesMimeType)};
    }
    bool hasFormat(const QString &format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString &format, QMetaType type) const override
    {
        Q_UNUSED(type);
        if (format == QLatin1String(TEditControl::BytesMimeType))
            return FText.Text();
        if (format == QLatin1String("text/plain"))
            return TDecodedText::Decode(FText.Text());
        return {};
    }

private:
    TTextSnapshot FText;
};

} // namespace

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

// ---- Text ------------------------------------------------------------------------------------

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
    auto store = std::make_unique<TTextStore>(TTextStore::FromFile(path));
    if (FStore->Equals(*store))
        return;
    ReplaceStore(std::move(store));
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
    // Counted in bytes of the file the text makes, each line break two: whatever is saved can be
    // opened again.
    const qint64 removed = (to - from) + (FStore->LineOf(to) - FStore->LineOf(from));
    if (FStore->FileSize() - removed + addedFileSize <= FCapacity)
        return true;
    QApplication::beep();
    RunHandler([] { throw EFailure(QStringLiteral("Text exceeds memo capacity")); });
    return false;
}

bool TEditControl::Replace(qint64 from, qint64 to, QByteArrayView bytes, TEditKind kind)
{
    if (from == to && bytes.isEmpty())
        return true; // nothing changes: no edit, no step, no change event
    if (!Admits(from, to, SizeWithCrLfBreaks(bytes)))
        return false;
    Change(from, to, kind, [&](qint64 at) { return FStore->Insert(at, bytes); });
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
                          const std::function<qint64(qint64)> &insert)
{
    // A failure (no memory for the text) is reported, never passed to the event loop; the new
    // text goes in before the old comes out, so that a failure loses nothing.
    RunHandler([&] {
        TEditStep step;
        step.Position = from;
        step.Kind = kind;
        const qint64 line = FStore->LineOf(from);
        const qint64 removedBreaks = FStore->LineOf(to) - line;
        const QByteArray removedBytes = BytesForAnnouncement(from, to - from);
        const qint64 inserted = insert(to);
        step.Removed = FStore->Remove(from, to - from);
        step.Inserted = FStore->Span(from, inserted);
        const qint64 insertedBreaks = FStore->LineOf(from + inserted) - line;
        FHistory->Record(std::move(step), *FStore);
        TextChanged(from, line, to - from, removedBreaks, insertedBreaks, inserted);
        FSelection.CollapseTo(from + inserted);
        FSelection.GoalX = -1;
        AnnounceTextChange(from, removedBytes, BytesForAnnouncement(from, inserted));
        UserEdited(from, to - from, inserted);
    });
}

void TEditControl::TextChanged(qint64 position, qint64 line, qint64 removedLength,
                               qint64 removedBreaks, qint64 insertedBreaks, qint64 insertedLength)
{
    TTextChangeAt change;
    change.Line = line;
    change.Offset = position - FStore->LineStart(line);
    change.RemovedLength = removedLength;
    change.RemovedBreaks = removedBreaks;
    change.InsertedLength = insertedLength;
    change.InsertedBreaks = insertedBreaks;
    // A large insert is taken to hold right-to-left text rather than read to find out.
    change.InsertedRightToLeft =
        insertedLength > 4096 ||
        TDisplayText(FStore->Bytes(position, insertedLength)).HasRightToLeft();
    FLayout->TextChanged(change);
    FOffsets->Changed(position);
    // Text moved into another program that has yet to take it follows the edits made meanwhile;
    // an edit inside it keeps it.
    if (FMovedFrom >= 0) {
        if (position + removedLength <= FMovedFrom) {
            FMovedFrom += insertedLength - removedLength;
            FMovedTo += insertedLength - removedLength;
        } else if (position < FMovedTo) {
            CancelPendingMove();
        }
    }
    // The view keeps its place in the text: after the edit it moves with the text, inside it
    // it stays at the edit.
    if (FTopPosition > position) {
        if (FTopPosition >= position + removedLength)
            FTopPosition += insertedLength - removedLength;
        else
            FTopPosition = position;
    }
    KeepTopInRange();
}

void TEditControl::UserEdited(qint64 position, qint64 removedLength, qint64 insertedLength)
{
    FModified = true;
    EnsureCaretVisible();
    ShowCaretNow();
    UpdateChangedRows(position, removedLength, insertedLength);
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
    ApplyHistory(FHistory->Undo(*FStore), removed);
}

void TEditControl::Redo()
{
    if (FReadOnly || !FHistory->CanRedo())
        return;
    const TEditStep &step = FHistory->NextRedo();
    const QByteArray removed = BytesForAnnouncement(step.Position, step.Removed.Length);
    ApplyHistory(FHistory->Redo(*FStore), removed);
}

void TEditControl::ApplyHistory(const TTextChange &change, const QByteArray &removed)
{
    const qint64 line = FStore->LineOf(change.Position);
    TextChanged(change.Position, line, change.RemovedLength, change.RemovedBreaks,
                change.InsertedBreaks, change.InsertedLength);
    FSelection.CollapseTo(std::min(change.Caret, FStore->Size()));
    FSelection.GoalX = -1;
    AnnounceTextChange(change.Position, removed,
                       BytesForAnnouncement(change.Position, change.InsertedLength));
    UserEdited(change.Position, change.RemovedLength, change.InsertedLength);
}

// ---- Selection and clipboard -----------------------------------------------------------------

void TEditControl::SetSelection(qint64 anchor, qint64 caret)
{
    FSelection.Anchor = std::clamp<qint64>(anchor, 0, FStore->Size());
    FSelection.Caret = std::clamp<qint64>(caret, 0, FStore->Size());
    FSelection.GoalX = -1;
    EnsureCaretVisible();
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

QMimeData *TEditControl::MimeDataFor(qint64 from, qint64 to) const
{
    return new TTextMimeData(FStore->Snapshot(from, to - from));
}

void TEditControl::Copy() const
{
    if (!HasSelection())
        return;
    QGuiApplication::clipboard()->setMimeData(MimeDataFor(FSelection.Start(), FSelection.End()));
}

void TEditControl::Cut()
{
    if (FReadOnly || !HasSelection())
        return;
    Copy();
    DeleteSelection();
}

void TEditControl::Paste()
{
    if (!FReadOnly)
        PasteFrom(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
}

void TEditControl::PasteFrom(const QMimeData *data)
{
    if (!data)
        return;
    const QString bytesType = QString::fromLatin1(BytesMimeType);
    const QByteArray bytes = data->hasFormat(bytesType) ? data->data(bytesType)
                             : data->hasText()          ? data->text().toUtf8()
                                                        : QByteArray();
    if (bytes.isEmpty())
        return;
    InsertBytes(bytes);
}

void TEditControl::DeleteSelection()
{
    if (FReadOnly || !HasSelection())
        return;
    Replace(FSelection.Start(), FSelection.End(), {}, TEditKind::Block);
}

void TEditControl::SelectAll()
{
    SetSelection(0, FStore->Size());
    UpdateSelectionClipboard();
}

void TEditControl::InsertBytes(QByteArrayView bytes)
{
    if (FReadOnly)
        return;
    Replace(FSelection.Start(), FSelection.End(), bytes, TEditKind::Block);
}

void TEditControl::UpdateSelectionClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!HasSelection() || !clipboard->supportsSelection())
        return;
    // The X11 selection keeps this text after the editor's selection has gone, until text is
    // selected again here or in another program.
    clipboard->setMimeData(MimeDataFor(FSelection.Start(), FSelection.End()),
                           QClipboard::Selection);
}

void TEditControl::AddEditCommands(QMenu *menu)
{
    // The key is shown beside the caption, as the editor takes it; it is not bound to the item,
    // which lives only as long as the menu. Each command runs under the handler guard, so that a
    // failure (a paste beyond the capacity) shows the error box.
    const auto add = [menu, this](const QString &caption, QKeySequence::StandardKey key,
                                  bool enabled, const std::function<void()> &command) {
        QAction *item = menu->addAction(caption + QLatin1Char('\t') +
                                        QKeySequence(key).toString(QKeySequence::NativeText));
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this,
                [command] { RunHandler([&command] { command(); }); });
    };
    const bool editable = !ReadOnly();
    const bool selected = HasSelection();
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    // An empty text on the clipboard is nothing to paste.
    const bool canPaste = clipboard && ((clipboard->hasText() && !clipboard->text().isEmpty()) ||
                                        clipboard->hasFormat(BytesMimeType));
    add(QStringLiteral("&Undo"), QKeySequence::Undo, editable && CanUndo(), [this] { Undo(); });
    add(QStringLiteral("&Redo"), QKeySequence::Redo, editable && CanRedo(), [this] { Redo(); });
    add(QStringLiteral("Cu&t"), QKeySequence::Cut, editable && selected, [this] { Cut(); });
    add(QStringLiteral("&Copy"), QKeySequence::Copy, selected, [this] { Copy(); });
    add(QStringLiteral("&Paste"), QKeySequence::Paste, editable && canPaste, [this] { Paste(); });
    add(QStringLiteral("&Delete"), QKeySequence::Delete, editable && selected,
        [this] { DeleteSelection(); });
    add(QStringLiteral("Select &All"), QKeySequence::SelectAll, FStore->Size() > 0,
        [this] { SelectAll(); });
}

QMenu *TEditControl::CreateContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("EditorMenu"));
    AddEditCommands(menu);
    if (FExtraMenu && !FExtraMenu->actions().isEmpty()) {
        menu->addSeparator();
        menu->addActions(FExtraMenu->actions());
    }
    return menu;
}

void TEditControl::contextMenuEvent(QContextMenuEvent *event)
{
    if (contextMenuPolicy() != Qt::DefaultContextMenu) {
        event->ignore();
        return;
    }
    QMenu *menu = CreateContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- Caret and view --------------------------------------------------------------------------

QRect TEditControl::TextRect() const
{
    return contentsRect().adjusted(Margin, Margin, -Margin, 0);
}

TRowRef TEditControl::TopRow() const
{
    return FLayout->RowOf(FTopPosition);
}

void TEditControl::SetTop(qint64 position)
{
    TRowRef row = FLayout->RowOf(position);
    // Only when the rows from there to the end would not fill the view is the end looked for.
    const qreal height = TextRect().height() - 1;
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
    FTopPosition = FLayout->RowStart(row);
    update();
}

TRowRef TEditControl::LastTopRow() const
{
    // The view goes no further than where the last page is full: the top row is the first of the
    // rows at the end that fit (at least the last row), with the margin below the last one.
    TRowRef row = FLayout->RowOf(FStore->Size());
    const qreal height = TextRect().height() - 1;
    qreal used = FLayout->Line(row).height() + Margin;
    for (TRowRef above = row; FLayout->PreviousRow(above);) {
        used += FLayout->Line(above).height();
        if (used > height)
            break;
        row = above;
    }
    return row;
}

void TEditControl::KeepTopInRange()
{
    FTopPosition = std::min(FTopPosition, FStore->Size());
    SetTop(FTopPosition);
}

qint64 TEditControl::FirstVisibleLine() const
{
    return FStore->LineOf(FTopPosition);
}

int TEditControl::VisibleRowCount() const
{
    return std::max(1, int(TextRect().height() / FLayout->RowHeight()));
}

void TEditControl::EnsureVisible(qint64 position)
{
    const TRowRef caret = FLayout->RowOf(position);
    const TRowRef top = TopRow();
    if (caret < top) {
        SetTop(FLayout->RowStart(caret));
        return;
    }
    // Below the top: visible when the rows from the top down to it fit.
    const qreal height = TextRect().height();
    qreal used = 0;
    TRowRef row = top;
    const int limit = VisibleRowCount() + 2;
    for (int k = 0; k < limit; ++k) {
        used += FLayout->Line(row).height();
        if (row == caret) {
            if (used <= height || k == 0)
                return;
            break;
        }
        if (!FLayout->NextRow(row))
            break;
    }
    // Scroll so that the caret's row is the last one that fits.
    row = caret;
    used = FLayout->Line(row).height();
    for (TRowRef above = row; FLayout->PreviousRow(above);) {
        used += FLayout->Line(above).height();
        if (used > height)
            break;
        row = above;
    }
    SetTop(FLayout->RowStart(row));
}

void TEditControl::ScrollRows(int rows)
{
    TRowRef row = TopRow();
    for (; rows > 0 && FLayout->NextRow(row); --rows) {
    }
    for (; rows < 0 && FLayout->PreviousRow(row); ++rows) {
    }
    SetTop(FLayout->RowStart(row));
}

bool TEditControl::RowTop(const TRowRef &target, qreal &y) const
{
    // Walks down from the top row over the rows on screen and one more.
    TRowRef row = TopRow();
    y = TextRect().top();
    if (target < row)
        return false;
    for (int k = VisibleRowCount() + 2; k > 0; --k) {
        if (row == target)
            return true;
        y += FLayout->Line(row).height();
        if (!FLayout->NextRow(row))
            break;
    }
    return false;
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

TRowRef TEditControl::RowAt(const QPoint &point, bool &belowText) const
{
    const QRect text = TextRect();
    TRowRef row = TopRow();
    qreal y = text.top();
    belowText = false;
    if (point.y() < y)
        return row;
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
    // Below the last row is the end of the text, wherever across.
    bool belowText = false;
    const TRowRef row = RowAt(point, belowText);
    return belowText ? FStore->Size() : FLayout->PositionAt(row, point.x() - TextRect().left());
}

int TEditControl::PreeditIndexAt(const QPoint &point) const
{
    if (!FLayout->HasPreedit())
        return -1;
    bool belowText = false;
    const TRowRef row = RowAt(point, belowText);
    return belowText ? -1 : FLayout->PreeditIndexAt(row, point.x() - TextRect().left());
}

void TEditControl::CommitPreedit()
{
    // The input method commits the text being composed, or it is dropped.
    if (!FLayout->HasPreedit())
        return;
    QGuiApplication::inputMethod()->commit();
    if (FLayout->HasPreedit()) {
        FLayout->SetPreedit(-1, QString(), {}, -1);
        update();
    }
}

bool TEditControl::MouseOnPreedit(QMouseEvent *event)
{
    // A click on the text being composed is the input method's (which may move its caret).
    const int index = PreeditIndexAt(event->position().toPoint());
    if (index < 0)
        return false;
    if (event->type() == QEvent::MouseButtonRelease)
        QGuiApplication::inputMethod()->invokeAction(QInputMethod::Click, index);
    event->accept();
    return true;
}

void TEditControl::MoveCaret(qint64 position, bool extend, bool keepGoalX)
{
    position = std::clamp<qint64>(position, 0, FStore->Size());
    if (!keepGoalX)
        FSelection.GoalX = -1;
    FPageCaretY = -1;
    FSelection.Caret = position;
    if (!extend)
        FSelection.Anchor = position;
    EnsureCaretVisible();
    ShowCaretNow();
    UpdateChangedRows();
    UpdateInputMethod();
    AnnounceSelection();
    emit SelectionChanged();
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
    const auto heightInView = [this](const TRowRef &row, qreal &y) {
        if (!RowTop(row, y))
            return false;
        y -= TextRect().top() - (FTopPosition == 0 ? Margin : 0);
        return true;
    };
    qreal caretY = FPageCaretY;
    if (caretY < 0)
        heightInView(FLayout->RowOf(FSelection.Caret), caretY);
    if (!ScrollPage(down))
        caretY = down ? TextRect().height() + Margin : 0; // the last (first) row is on screen
    // The caret goes row by row, keeping its x, until it reaches that height.
    const qreal goal = GoalX();
    TRowRef caretRow = FLayout->RowOf(FSelection.Caret);
    qint64 target = FSelection.Caret;
    for (;;) {
        qreal y = 0;
        if (heightInView(caretRow, y) && (down ? y >= caretY : y <= caretY))
            break;
        if (!(down ? FLayout->NextRow(caretRow) : FLayout->PreviousRow(caretRow)))
            break;
        target = FLayout->PositionAt(caretRow, goal);
    }
    MoveCaret(target, extend, true);
    FPageCaretY = caretY;
    if (extend)
        UpdateSelectionClipboard();
}

bool TEditControl::ScrollPage(bool down)
{
    const qreal height = TextRect().height();
    TRowRef row = TopRow();
    if (down) {
        // The first row that is not wholly on screen comes to the top.
        qreal used = 0;
        for (;;) {
            const qreal rowHeight = FLayout->Line(row).height();
            if (used + rowHeight > height) {
                SetTop(FLayout->RowStart(row));
                return true;
            }
            used += rowHeight;
            if (!FLayout->NextRow(row))
                return false;
        }
    }
    // The rows above that fit on screen come into view.
    if (FTopPosition == 0)
        return false;
    qreal above = 0;
    for (TRowRef previous = row; FLayout->PreviousRow(previous);) {
        above += FLayout->Line(previous).height();
        if (above > height)
            break;
        row = previous;
    }
    SetTop(FLayout->RowStart(row));
    return true;
}

int TEditControl::FullRowsInView() const
{
    // As many rows as fill the view at the end of the text, its margin below them.
    const qreal height = TextRect().height() - 1;
    qreal used = Margin;
    int rows = 0;
    for (TRowRef row = TopRow();; ++rows) {
        used += FLayout->Line(row).height();
        if (used > height || !FLayout->NextRow(row))
            return rows + (used <= height ? 1 : 0);
    }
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
        FBlinkTimer.start(flash / 2, this);
    else
        FBlinkTimer.stop();
}

// ---- Keys ------------------------------------------------------------------------------------

bool TEditControl::HandleMovementKey(QKeyEvent *event)
{
    struct TBinding
    {
        QKeySequence::StandardKey Key;
        QTextCursor::MoveOperation Operation;
        bool Extend;
    };
    static const TBinding bindings[] = {
        {QKeySequence::MoveToNextChar, QTextCursor::Right, false},
        {QKeySequence::MoveToPreviousChar, QTextCursor::Left, false},
        {QKeySequence::SelectNextChar, QTextCursor::Right, true},
        {QKeySequence::SelectPreviousChar, QTextCursor::Left, true},
        {QKeySequence::MoveToNextWord, QTextCursor::WordRight, false},
        {QKeySequence::MoveToPreviousWord, QTextCursor::WordLeft, false},
        {QKeySequence::SelectNextWord, QTextCursor::WordRight, true},
        {QKeySequence::SelectPreviousWord, QTextCursor::WordLeft, true},
        {QKeySequence::MoveToNextLine, QTextCursor::Down, false},
        {QKeySequence::MoveToPreviousLine, QTextCursor::Up, false},
        {QKeySequence::SelectNextLine, QTextCursor::Down, true},
        {QKeySequence::SelectPreviousLine, QTextCursor::Up, true},
        {QKeySequence::MoveToStartOfLine, QTextCursor::StartOfLine, false},
        {QKeySequence::MoveToEndOfLine, QTextCursor::EndOfLine, false},
        {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine, true},
        {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine, true},
        {QKeySequence::MoveToStartOfBlock, QTextCursor::StartOfBlock, false},
        {QKeySequence::MoveToEndOfBlock, QTextCursor::EndOfBlock, false},
        {QKeySequence::SelectStartOfBlock, QTextCursor::StartOfBlock, true},
        {QKeySequence::SelectEndOfBlock, QTextCursor::EndOfBlock, true},
        {QKeySequence::MoveToStartOfDocument, QTextCursor::Start, false},
        {QKeySequence::MoveToEndOfDocument, QTextCursor::End, false},
        {QKeySequence::SelectStartOfDocument, QTextCursor::Start, true},
        {QKeySequence::SelectEndOfDocument, QTextCursor::End, true},
    };
    for (const TBinding &binding : bindings) {
        if (event->matches(binding.Key)) {
            moveCursor(binding.Operation,
                       binding.Extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
            if (binding.Extend)
                UpdateSelectionClipboard();
            return true;
        }
    }
    const bool pageDown = event->matches(QKeySequence::MoveToNextPage) ||
                          event->matches(QKeySequence::SelectNextPage);
    const bool pageUp = event->matches(QKeySequence::MoveToPreviousPage) ||
                        event->matches(QKeySequence::SelectPreviousPage);
    if (pageDown || pageUp) {
        MovePage(pageDown, event->matches(QKeySequence::SelectNextPage) ||
                               event->matches(QKeySequence::SelectPreviousPage));
        return true;
    }
    if (FReadOnly && event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::ShiftModifier)) {
        // While viewing, Space pages down and Shift+Space up, the caret staying where it is.
        ScrollPage(!(event->modifiers() & Qt::ShiftModifier));
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return true;
    }
    if (event->matches(QKeySequence::Copy) ||
        (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ControlModifier)) {
        Copy();
        return true;
    }
    return false;
}

bool TEditControl::HandleEditingKey(QKeyEvent *event)
{
    const qint64 from = FSelection.Start();
    const qint64 to = FSelection.End();
    // Removes from the caret to target, or the selection where there is one, as the word and
    // line keys do: a step of its own.
    const auto removeTo = [&](qint64 target) {
        if (HasSelection())
            DeleteSelection();
        else
            Replace(std::min(FSelection.Caret, target), std::max(FSelection.Caret, target), {},
                    TEditKind::Block);
    };
    if (event->key() == Qt::Key_Backspace &&
        !(event->modifiers() & ~(Qt::ShiftModifier | Qt::GroupSwitchModifier))) {
        if (HasSelection())
            DeleteSelection();
        else if (FSelection.Caret > 0)
            Replace(FLayout->PreviousCharacter(FSelection.Caret), FSelection.Caret, {},
                    TEditKind::Removal);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Shift+Enter is a line break like Enter: the editor's text knows no other kind.
        Replace(from, to, "\n", TEditKind::Block);
    } else if (event->matches(QKeySequence::Undo)) {
        Undo();
    } else if (event->matches(QKeySequence::Redo)) {
        Redo();
    } else if (event->matches(QKeySequence::Cut)) {
        Cut();
    } else if (event->matches(QKeySequence::Paste)) {
        // Ctrl+Shift+Insert pastes the X11 selection, where there is one.
        const bool selection = event->key() == Qt::Key_Insert &&
                               event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                               QGuiApplication::clipboard()->supportsSelection();
        PasteFrom(QGuiApplication::clipboard()->mimeData(selection ? QClipboard::Selection
                                                                   : QClipboard::Clipboard));
    } else if (event->matches(QKeySequence::Delete)) {
        if (HasSelection())
            DeleteSelection();
        else if (FSelection.Caret < FStore->Size())
            Replace(FSelection.Caret,
                    FLayout->NextPosition(FSelection.Caret, QTextLayout::SkipCharacters), {},
                    TEditKind::Removal);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        removeTo(FLayout->NextPosition(FSelection.Caret, QTextLayout::SkipWords));
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        removeTo(FLayout->PreviousPosition(FSelection.Caret, QTextLayout::SkipWords));
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        // From the anchor to the end of the caret's line (never its line break).
        const qint64 end = FStore->LineEnd(FStore->LineOf(FSelection.Caret));
        Replace(std::min(FSelection.Anchor, end), std::max(FSelection.Anchor, end), {},
                TEditKind::Block);
    } else {
        if (!IsTypedText(event))
            return false;
        Replace(from, to, event->text().toUtf8(),
                HasSelection() ? TEditKind::Block : TEditKind::Typing);
    }
    return true;
}

bool TEditControl::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the editor takes itself are not left to the window's shortcuts.
        auto *key = static_cast<QKeyEvent *>(event);
        const bool printable = IsTypedText(key) && !(key->modifiers() & Qt::AltModifier);
        static const QKeySequence::StandardKey taken[] = {QKeySequence::Copy,
                                                          QKeySequence::Cut,
                                                          QKeySequence::Paste,
                                                          QKeySequence::Undo,
                                                          QKeySequence::Redo,
                                                          QKeySequence::SelectAll,
                                                          QKeySequence::Delete,
                                                          QKeySequence::MoveToStartOfDocument,
                                                          QKeySequence::MoveToEndOfDocument,
                                                          QKeySequence::MoveToNextWord,
                                                          QKeySequence::MoveToPreviousWord,
                                                          QKeySequence::SelectStartOfDocument,
                                                          QKeySequence::SelectEndOfDocument,
                                                          QKeySequence::DeleteStartOfWord,
                                                          QKeySequence::DeleteEndOfWord};
        bool own = printable || key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                   key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                   key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                   key->key() == Qt::Key_Backspace;
        for (const QKeySequence::StandardKey standard : taken)
            own = own || key->matches(standard);
        if (own) {
            event->accept();
            return true;
        }
    }
    return QFrame::event(event);
}

void TEditControl::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        event->ignore();
        return;
    }
    if (HandleMovementKey(event))
        return;
    if (!FReadOnly && HandleEditingKey(event))
        return;
    event->ignore();
}

// ---- Input methods ---------------------------------------------------------------------------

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
    // As the toolkit's text widgets apply it: the selection goes, then the replacement range
    // (in units of the text around the caret, from the caret) takes the committed text, then the
    // attributes place the caret and the text being composed.
    const QString commit = event->commitString();
    const bool gettingInput = !commit.isEmpty() ||
                              event->preeditString() != FLayout->PreeditText() ||
                              event->replacementLength() > 0;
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
            SetSelection(context.Begin + context.Text.ByteOf(attribute.start),
                         context.Begin + context.Text.ByteOf(attribute.start + attribute.length));
        }
    }
    const qint64 at =
        gettingInput || !FLayout->HasPreedit() ? FSelection.Caret : FLayout->PreeditPosition();
    FLayout->SetPreedit(at, event->preeditString(), formats, cursorShown ? cursor : -1);
    EnsureCaretVisible();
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
    // One step: the selection and the replaced range go, and the commit goes in.
    qint64 caret = 0;
    if (last < caretUnit) {
        // The range lies before the selection: what is between them stays.
        const QByteArray kept = FStore->Bytes(to, selectionStart - to);
        if (!Replace(from, selectionEnd, bytes + kept, TEditKind::Block))
            return;
        caret = from + bytes.size() + kept.size();
    } else if (first > caretUnit) {
        const QByteArray kept = FStore->Bytes(selectionEnd, from - selectionEnd);
        if (!Replace(selectionStart, to, kept + bytes, TEditKind::Block))
            return;
        caret = selectionStart;
    } else {
        const qint64 start = first < caretUnit ? from : selectionStart;
        const qint64 end = last > caretUnit ? to : selectionEnd;
        if (!Replace(start, end, bytes, TEditKind::Block))
            return;
        caret = start + bytes.size();
    }
    if (caret != FSelection.Caret)
        SetSelection(caret, caret);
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

// ---- Mouse -----------------------------------------------------------------------------------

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
                               std::min(FStore->LineEnd(line) + 1, FStore->Size()), point);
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
            return {FStore->LineStart(line), std::min(FStore->LineEnd(line) + 1, FStore->Size())};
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

// ---- Drag and drop ---------------------------------------------------------------------------

namespace {

// The edit control whose selection is being dragged, while it is, and whether a drop into that
// same control has already moved the text.
TEditControl *DragSource = nullptr;
bool DragMovedWithin = false;

std::function<Qt::DropAction(QDrag &, Qt::DropActions, Qt::DropAction)> &DragRunner()
{
    static std::function<Qt::DropAction(QDrag &, Qt::DropActions, Qt::DropAction)> runner;
    return runner;
}

} // namespace

void TEditControl::SetDragRunner(
    std::function<Qt::DropAction(QDrag &, Qt::DropActions, Qt::DropAction)> runner)
{
    DragRunner() = std::move(runner);
}

void TEditControl::StartDrag()
{
    const qint64 from = FSelection.Start();
    const qint64 to = FSelection.End();
    // The selection can always be copied; only an editable text lets it go.
    const Qt::DropActions actions = FReadOnly ? Qt::CopyAction : Qt::CopyAction | Qt::MoveAction;
    const Qt::DropAction preferred = FReadOnly ? Qt::CopyAction : Qt::MoveAction;
    // The toolkit keeps the drag until the target has read the data, which may be after exec
    // has returned, and deletes it then: it lives on the heap.
    auto *drag = new QDrag(this);
    drag->setMimeData(MimeDataFor(from, to));
    DragSource = this;
    DragMovedWithin = false;
    CancelPendingMove();
    TDropFinish *finish = DragRunner() ? nullptr : TDropFinish::Start(this);
    QPointer<TEditControl> self(this);
    const Qt::DropAction done =
        DragRunner() ? DragRunner()(*drag, actions, preferred) : drag->exec(actions, preferred);
    if (!self)
        return;
    DragSource = nullptr;
    // Moved into another control or program: the text leaves this one, as one undoable step.
    // (A move within this control was made by its drop.)
    const bool moved =
        done == Qt::MoveAction && !DragMovedWithin && !FReadOnly && to <= FStore->Size();
    DragMovedWithin = false;
    if (moved && finish && !drag->target()) {
        // Into another program, which has yet to read the text: it leaves when that program has
        // taken the move, and stays when the program refused the drop or copied it.
        FMovedFrom = from;
        FMovedTo = to;
        FMoveFinish = finish;
        if (finish->Finished())
            QMetaObject::invokeMethod(
                this, [this, action = finish->Action()] { FinishMove(action); },
                Qt::QueuedConnection);
        else
            connect(finish, &TDropFinish::OnFinished, this, &TEditControl::FinishMove,
                    Qt::QueuedConnection);
        return;
    }
    delete finish;
    if (moved)
        Replace(from, to, {}, TEditKind::Block);
}

void TEditControl::FinishMove(Qt::DropAction action)
{
    const qint64 from = FMovedFrom;
    const qint64 to = FMovedTo;
    CancelPendingMove();
    if (action == Qt::MoveAction && from >= 0 && !FReadOnly)
        Replace(from, to, {}, TEditKind::Block);
}

void TEditControl::CancelPendingMove()
{
    FMovedFrom = FMovedTo = -1;
    if (FMoveFinish) {
        FMoveFinish->disconnect(this);
        FMoveFinish->deleteLater();
        FMoveFinish = nullptr;
    }
}

bool TEditControl::AcceptsDrop(const QMimeData *data) const
{
    return !FReadOnly && data &&
           (data->hasFormat(QString::fromLatin1(BytesMimeType)) || data->hasText());
}

void TEditControl::dragEnterEvent(QDragEnterEvent *event)
{
    if (!AcceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    FDropPosition = PositionAt(event->position().toPoint());
    update();
}

void TEditControl::dragMoveEvent(QDragMoveEvent *event)
{
    if (!AcceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    FDropPosition = PositionAt(point);
    // Near the top or the bottom the view scrolls on, so that a drop can go anywhere.
    const QRect text = TextRect();
    const int edge = int(FLayout->RowHeight());
    if (point.y() < text.top() + edge || point.y() > text.bottom() - edge) {
        FDragPoint = point;
        if (!FDropScrollTimer.isActive())
            FDropScrollTimer.start(100, this);
    } else {
        FDropScrollTimer.stop();
    }
    // Onto its own selection a drag does nothing.
    const bool ownSelection = DragSource == this && FSelection.Touches(FDropPosition);
    if (ownSelection)
        event->ignore(QRect(point, QSize(1, 1)));
    else
        event->acceptProposedAction();
    update();
}

void TEditControl::dragLeaveEvent(QDragLeaveEvent *event)
{
    FDropPosition = -1;
    FDropScrollTimer.stop();
    update();
    event->accept();
}

void TEditControl::dropEvent(QDropEvent *event)
{
    FDropScrollTimer.stop();
    const qint64 target = PositionAt(event->position().toPoint());
    FDropPosition = -1;
    update();
    if (!AcceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    const qint64 from = FSelection.Start();
    const qint64 to = FSelection.End();
    // Ctrl copies, as on every desktop; otherwise a drag within the control moves.
    const bool copy =
        (event->modifiers() & Qt::ControlModifier) || !(event->possibleActions() & Qt::MoveAction);
    if (DragSource == this) {
        if (target >= from && target <= to) {
            event->ignore();
            return;
        }
        if (copy)
            CopyWithin(from, to, target);
        else
            MoveWithin(from, to, target);
        DragMovedWithin = !copy;
        event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
        event->accept();
        return;
    }
    const QString bytesType = QString::fromLatin1(BytesMimeType);
    const QMimeData *data = event->mimeData();
    const QByteArray bytes =
        data->hasFormat(bytesType) ? data->data(bytesType) : data->text().toUtf8();
    // Nothing read (the source did not hand the data over), or beyond the capacity: the drop is
    // refused, so that the source keeps its text.
    if (bytes.isEmpty() || !Replace(target, target, bytes, TEditKind::Block)) {
        event->ignore();
        return;
    }
    // The dropped text stays selected.
    SetSelection(target, FSelection.Caret);
    setFocus(Qt::MouseFocusReason);
    // From another edit control of the program: moved unless Ctrl copies; from another program,
    // as that program proposed.
    if (DragSource)
        event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    else if (event->proposedAction() != Qt::MoveAction)
        event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TEditControl::CopyWithin(qint64 from, qint64 to, qint64 target)
{
    if (!Admits(target, target, (to - from) + FStore->LineOf(to) - FStore->LineOf(from)))
        return;
    // The copy is made of the same pieces of text: nothing is copied in memory.
    const TTextSpan copied = FStore->Span(from, to - from);
    ReplaceWithSpan(target, target, copied, TEditKind::Block);
    SetSelection(target, target + copied.Length);
}

void TEditControl::MoveWithin(qint64 from, qint64 to, qint64 target)
{
    // One replacement of the stretch from the selection to the target, in one undoable step.
    const qint64 low = std::min(from, target);
    const qint64 high = std::max(to, target);
    const TTextSpan moved = FStore->Span(from, to - from);
    const TTextSpan passed =
        target < from ? FStore->Span(target, from - target) : FStore->Span(to, target - to);
    const TTextSpan &first = target < from ? moved : passed;
    const TTextSpan &second = target < from ? passed : moved;
    TTextSpan rearranged = first;
    rearranged.Pieces.insert(rearranged.Pieces.end(), second.Pieces.begin(), second.Pieces.end());
    rearranged.Length += second.Length;
    ReplaceWithSpan(low, high, rearranged, TEditKind::Block);
    const qint64 start = target < from ? target : target - (to - from);
    SetSelection(start, start + (to - from));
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
        FWheelRows = 0;
    } else {
        if (FWheelRows != 0 && (notches < 0) != (FWheelRows < 0))
            FWheelRows = 0; // the wheel turned the other way
        FWheelRows += QApplication::wheelScrollLines() * notches;
        rows = std::clamp(int(FWheelRows), -page, page);
        FWheelRows -= int(FWheelRows);
    }
    const qint64 top = FTopPosition;
    if (rows != 0)
        ScrollRows(rows);
    if (FTopPosition == top && rows != 0)
        FWheelRows = 0;
    event->accept();
}

void TEditControl::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == FBlinkTimer.timerId()) {
        FCaretShown = !FCaretShown;
        update(CaretRect().adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == FDragScrollTimer.timerId()) {
        const QRect text = TextRect();
        ScrollRows(FDragPoint.y() < text.top() ? -1 : 1);
        DragTo(FDragPoint);
    } else if (event->timerId() == FDropScrollTimer.timerId()) {
        ScrollRows(FDragPoint.y() < TextRect().center().y() ? -1 : 1);
        FDropPosition = PositionAt(FDragPoint);
    } else if (event->timerId() == FTripleClickTimer.timerId()) {
        FTripleClickTimer.stop();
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
    FBlinkTimer.stop();
    update();
    QFrame::focusOutEvent(event);
}

// ---- Layout and painting ---------------------------------------------------------------------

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
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) {
        update();
    }
    QFrame::changeEvent(event);
}

std::vector<TEditControl::TShownRow> TEditControl::RowsInView()
{
    std::vector<TShownRow> rows;
    const QRect contents = contentsRect();
    const qint64 selectionStart = FSelection.Start();
    const qint64 selectionEnd = FSelection.End();
    TRowRef row = TopRow();
    qreal y = TextRect().top() - FLayout->Line(row).y();
    for (;;) {
        const TSegmentLayout &segment = FLayout->Segment(row.Line, row.Segment);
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
                return rows;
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
        y += segment.Height;
        row = {row.Line, row.Segment, segment.RowCount() - 1};
        if (y > contents.bottom() || !FLayout->NextRow(row))
            return rows;
    }
}

void TEditControl::UpdateChangedRows(qint64 position, qint64 removedLength, qint64 insertedLength)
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
        return position < 0 || at < position ? at : at + insertedLength - removedLength;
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
            position >= 0 && before.Start <= position + removedLength && before.End >= position;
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
    TRowRef row = TopRow();
    qreal y = text.top() - FLayout->Line(row).y();
    const TRowRef top = row;
    bool rightToLeft = false;
    for (;;) {
        TSegmentLayout &segment = FLayout->Segment(row.Line, row.Segment);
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
        if (!rows.isEmpty()) {
            // A segment that begins above the view has rows above the top one, and the toolkit
            // draws the last row above its clip as well: nothing of those shows in the margin.
            painter.save();
            if (y < text.top())
                painter.setClipRect(QRectF(QPointF(contents.left(), text.top()),
                                           QPointF(contents.right() + 1, contents.bottom() + 1)),
                                    Qt::IntersectClip);
            segment.Layout.draw(&painter, origin, selections, rows);
            painter.restore();
        }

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

        y += segment.Height;
        row = {row.Line, row.Segment, segment.RowCount() - 1};
        if (y > contents.bottom() || !FLayout->NextRow(row))
            break;
    }
    FLayout->Trim(top, row);
    // What is on screen now, for drawing only what an edit or a move of the caret changes.
    FShownRows = RowsInView();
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
