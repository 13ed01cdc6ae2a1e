#pragma once

#include "core/decodedtext.h"
#include "core/textchange.h"
#include "editor/editclock.h"
#include "editor/editselection.h"
#include "editor/gesturestate.h"
#include "editor/viewstate.h"

#include <QByteArray>
#include <QFrame>
#include <QKeySequence>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <vector>

class QDrag;
class QMenu;
class QMimeData;
class TDropFinish;
class TEditHistory;
class TEditLayout;
class TTextOffsets;
class TTextSnapshot;
class TTextStore;
struct TRowRef;
struct TSegmentLayout;
struct TTextSpan;
struct TTextChange;
enum class TEditKind;
struct TEditStep;

// The multi-line edit control: the document's bytes in a text store of its own, laid out only
// where they are shown, so that opening, scrolling and typing cost the same in a file of any
// size and in a line of any length.
//
// It keeps the memo's rules: its own modified flag, set by every change the user makes and
// cleared only by the program; OnChange once per user edit and once per load that replaces the
// text, never for a load that finds the same text; Tab and Shift+Tab insert nothing and are left
// to the window's focus navigation; Shift+Enter is a line break like Enter; read-only mode keeps
// the caret, its movement, keyboard selection and copying. It wraps long lines at its width
// (a word longer than a row is broken at the edge), shows no scroll bars, and draws its frame,
// background and text in its font and palette (Base, Text, Highlight, HighlightedText). Every
// byte is visible: bytes that are not UTF-8 and control characters show as framed hex pairs.
//
// Positions are byte positions in the text, whose lines are ended by one LF each.
class TEditControl : public QFrame
{
    Q_OBJECT
public:
    // The clipboard format that carries the exact bytes of copied text, so that bytes that are
    // not UTF-8 survive a copy and paste within the program.
    static constexpr const char *BytesMimeType = "application/x-brackenscribe-bytes";

    explicit TEditControl(QWidget *parent = nullptr);
    ~TEditControl() override;

    bool Modified() const { return FModified; }
    // Clearing the flag also marks the text as saved: the next edit is an undo step of its own.
    void SetModified(bool modified);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly);

    // Loads a document file, within the capacity (see Capacity) and what memory holds. Fails
    // with the file's messages and leaves the text as it was; a file that gives the text the
    // editor holds changes nothing.
    void LoadFromFile(const QString &path);
    // Takes a document file's text read elsewhere (TTextStore::FromFile) as LoadFromFile does.
    void LoadText(TTextStore text);
    // Writes the text to a document file, CR LF between lines. Flags stay as they are.
    void SaveToFile(const QString &path) const;
    // The bytes SaveToFile writes.
    QByteArray ToFileBytes() const;
    // The text, lines ended by LF.
    QByteArray Text() const;
    const TTextStore &Store() const { return *FStore; }
    // The text as it is now, for writing on another thread while editing goes on.
    TTextSnapshot Snapshot() const;
    // Replaces the whole text as the toolkit's setPlainText does: the caret at the start, the
    // undo history begun afresh (nothing to undo). It counts as a change: modified, OnChange.
    void SetText(QByteArrayView bytes);
    // The text decoded for reading (undecodable bytes as U+FFFD), lines ended by "\n"; and
    // SetText of a text's UTF-8.
    QString toPlainText() const;
    void setPlainText(const QString &text) { SetText(text.toUtf8()); }

    qint64 CaretPosition() const { return FSelection.Caret; }
    qint64 AnchorPosition() const { return FSelection.Anchor; }
    bool HasSelection() const { return !FSelection.IsEmpty(); }
    void SetSelection(qint64 anchor, qint64 caret);
    QByteArray SelectedBytes() const;
    // Moves the caret as the keys do (Start, End, StartOfLine, EndOfLine, StartOfBlock,
    // EndOfBlock, Left, Right, Up, Down, NextWord, PreviousWord, WordLeft, WordRight).
    void moveCursor(QTextCursor::MoveOperation operation,
                    QTextCursor::MoveMode mode = QTextCursor::MoveAnchor);
    // The caret's rectangle and the caret position nearest to a point, in widget coordinates.
    QRect CaretRect() const { return PositionRect(FSelection.Caret); }
    qint64 PositionAt(const QPoint &point) const;
    // The rectangle of the caret were it at position (outside the text when not in view), and
    // the first and last caret position of the row on screen that holds position.
    QRect PositionRect(qint64 position) const;
    std::pair<qint64, qint64> RowRange(qint64 position) const;
    // The caret's x at position across from the left of the text, unrounded, and the font the
    // row that holds position is laid out in.
    qreal PositionX(qint64 position) const;
    QFont RowFont(qint64 position) const;
    // Where each row on screen of a line starts, as offsets into the line (laying out the whole
    // line), and the width the text of the row that holds position takes.
    std::vector<qint64> RowStarts(qint64 line) const;
    qreal RowTextWidth(qint64 position) const;
    // Scrolls the position into view.
    void ShowPosition(qint64 position);
    // The line shown at the top, and the first position of the row at the top (where text being
    // composed begins a row, the position it is composed at).
    qint64 FirstVisibleLine() const;
    qint64 TopPosition() const { return FView.TopPosition(); }
    // The text as assistive technology reads it.
    TTextOffsets &Offsets() const { return *FOffsets; }
    // The rectangle of the text shown (inside the frame and the margin).
    QRect TextRect() const;

    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();
    void Cut();
    void Copy() const;
    void Paste();
    void DeleteSelection();
    void SelectAll();
    // Puts bytes in at the caret, over the selection, as one undoable step, as a paste does.
    void InsertBytes(QByteArrayView bytes);
    // Replaces [from, to) by bytes as a user edit (nothing in read-only mode).
    void ReplaceText(qint64 from, qint64 to, QByteArrayView bytes);

    // The most the text may hold, in bytes of the file it makes: typing, pasting and dropping
    // stop there ("Text exceeds memo capacity"), so that whatever is saved from the editor can be
    // opened again. The store's capacity, unless a test sets a smaller one.
    qint64 Capacity() const { return FCapacity; }
    void SetCapacity(qint64 bytes);

    // Runs the drag of a selection in place of QDrag::exec (actions offered, the one preferred),
    // for tests that drive both ends of a drag; none to go back to QDrag::exec.
    static void
    SetDragRunner(std::function<Qt::DropAction(QDrag &, Qt::DropActions, Qt::DropAction)> runner);

    // The right-click menu: the commands a plain edit control offers (Undo, Redo, Cut, Copy,
    // Paste, Delete, Select All, each enabled only when it can act, none that changes the text
    // in read-only mode), then the actions of the extra menu, if any.
    QMenu *CreateContextMenu(QWidget *parent);
    void SetExtraMenu(QMenu *menu) { FExtraMenu = menu; }

    // For tests and the check against QPlainTextEdit: the first invariant of the control's parts
    // that does not hold (the store, the layout, the undo history, the view, the mouse gesture,
    // the selection and a move under way, each stated in its header), or an empty text when all
    // of them do. Lays out the row at the top of the view.
    QString CheckInvariants() const;

signals:
    void OnChange();
    // The caret or the selection moved.
    void SelectionChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Space between the frame and the text, as in the memo it stands in for.
    static constexpr int Margin = 4;

    void AddEditCommands(QMenu *menu);
    // Whether replacing [from, to) by text that makes addedFileSize bytes of a file keeps the
    // text within the capacity; reports the refusal when not.
    bool Admits(qint64 from, qint64 to, qint64 addedFileSize);
    // Replaces [from, to) by bytes as a user edit of kind: recorded for undo, modified, OnChange.
    // False when the capacity refused it.
    // (undoCaret, redoCaret: where undo and redo leave the caret, when not after the text;
    // joinOffset: where in bytes typing may go on from the step, when not at their end;
    // cursorAt: the end of [from, to) the toolkit's cursor would stand at as it removes them,
    // when not the caret's; kept: text of [from, to) that the bytes hold again, when the edit is
    // two replacements with the text between them kept.)
    bool Replace(qint64 from, qint64 to, QByteArrayView bytes, TEditKind kind,
                 qint64 undoCaret = -1, qint64 redoCaret = -1, qint64 joinOffset = -1,
                 qint64 cursorAt = -1, TKeptBytes kept = {});
    // The same with a span of the store's own text, which copies no bytes.
    void ReplaceWithSpan(qint64 from, qint64 to, const TTextSpan &span, TEditKind kind);
    // Replaces [from, to) as replace does in the store (keeping in the step what went out and
    // what came in), and takes the change the store returns.
    void Change(qint64 from, qint64 to, TEditKind kind,
                const std::function<TTextChange(TEditStep &step)> &replace, qint64 undoCaret = -1,
                qint64 redoCaret = -1, qint64 joinOffset = -1, qint64 cursorAt = -1,
                TKeptBytes kept = {});
    // Takes a change of the text the store has made, as a user edit: the layout, the reader's
    // offsets, the view and the caret follow it (the caret after what went in, or at caret), it is
    // told to assistive technology (removedBytes: what went, when one listens), the text is
    // modified, and OnChange.
    void Edited(const TTextChange &change, const QByteArray &removedBytes, qint64 caret = -1);
    // Replaces the whole store, as a load does.
    void ReplaceStore(std::unique_ptr<TTextStore> store);
    // Before an edit at position changes the text: notes how many rows the line there has, as
    // far as the view's top needs to know (FRowsBeforeEdit).
    void NoteRowsBeforeEdit(qint64 position);
    // The top's line and row in it, as the toolkit's plain text editor takes them on after an edit
    // that changes the number of lines: it goes on past a line with no more rows than that as it
    // counts them then, before it lays the changed lines out again (the first as many rows as it
    // had, each new line one row), but for the lines at the end it lays out at once to find its
    // last page.
    std::pair<qint64, int> TopAfterLinesChanged(const TTextChange &change) const;
    // A row as drawn: the text it shows, where, and which bytes of it are selected (relative to
    // its start), and whether its line break shows selected.
    struct TShownRow
    {
        qint64 Start = 0;
        qint64 End = 0;
        qreal Top = 0;
        qreal Height = 0;
        qint64 SelectedFrom = -1;
        qint64 SelectedTo = -1;
        bool BreakSelected = false;
        bool operator==(const TShownRow &) const = default;
    };
    std::vector<TShownRow> RowsInView();
    // Adds the rows of a segment whose top is at y that show in the view (contents) to rows;
    // false once a row lies below the view.
    bool AddRowsShown(std::vector<TShownRow> &rows, TSegmentLayout &segment, const TRowRef &row,
                      qreal y, const QRect &contents);
    // The walk over what is on screen that painting and RowsInView share, so that what is drawn
    // and what is compared to draw again agree: calls visit with each segment that has rows in
    // view, from the top, and the y of its top; visit returns false to stop. Returns the last
    // row of the last segment visited.
    using TSegmentVisit = std::function<bool(TSegmentLayout &segment, const TRowRef &row, qreal y)>;
    TRowRef WalkSegmentsInView(const TSegmentVisit &visit);
    // Asks for the rows to be drawn again whose picture differs from what was drawn, after an
    // edit (none: nullptr).
    void UpdateChangedRows(const TTextChange *change = nullptr);
    // The offset of a position in the text a screen reader reads.
    int ReaderOffset(qint64 position) const;
    // Tells assistive technology what changed, when one listens.
    void AnnounceTextChange(qint64 position, const QByteArray &removed, const QByteArray &inserted);
    void AnnounceSelection();
    // The bytes an edit removes, kept for the announcement when assistive technology listens.
    QByteArray BytesForAnnouncement(qint64 from, qint64 length) const;

    // What follows every move of the caret or the selection, once they are set (after an edit,
    // change): paging takes the caret's height anew where the caret left caretBefore, the caret
    // shows, the rows whose picture changed are drawn again, and the input method, assistive
    // technology and SelectionChanged are told.
    void CaretMoved(qint64 caretBefore, const TTextChange *change = nullptr);
    // Sets the selection as SetSelection does, but leaves the view where it is.
    void Select(qint64 anchor, qint64 caret);
    // Caret movement, with or without extending the selection.
    void MoveCaret(qint64 position, bool extend, bool keepGoalX = false);
    // The x the caret keeps while it moves up and down, taken from where it is when none is kept.
    qreal GoalX();
    // Page Up and Page Down.
    void MovePage(bool down, bool extend);
    // Moves the view a page down (up), as Page Down (Page Up) does; false when the last (first)
    // row is on screen already, and the view does not move down (moves to the top).
    bool ScrollPage(bool down);
    // How far above the top row the toolkit's plain text editor begins its view there, which
    // its page keys count from.
    qreal ViewAboveTopRow() const;
    // The part of a pixel the view keeps when row comes to the top; how far above row's top
    // the view would begin without it.
    qreal TopFractionAt(const TRowRef &row) const;
    qreal GlyphsEndAbove(const TRowRef &row) const;
    // The rows that fill the view at the end of the text: a page of the wheel.
    int FullRowsInView() const;
    // The row the view can show at the top when it is furthest down, the last page full, and how
    // many rows that page holds (rowCount, when given).
    TRowRef LastTopRow(int *rowCount = nullptr) const;
    // The height the rows of the last page fill.
    qreal LastPageHeight() const;
    // Keeps the top row where the view may be, after the text or the width changed.
    void KeepTopInRange();
    // Puts the top at the top line's row it was, after that line was laid out again.
    void KeepTopRowOfLine();
    // The row that the top's line and row in its line give over the text as it is now (the
    // numbers the view keeps its place by through an edit).
    TRowRef TopRowByNumbers() const;
    TRowRef TopRowByNumbers(qint64 line, int rowInLine) const;
    // A key's command: a standard key of the platform's key scheme, or a plain key (alone or with
    // Shift), and when it applies. One table of them says both which keys the control takes from
    // the window's shortcuts and what each does.
    struct TKeyCommand
    {
        enum TWhen
        {
            Always,
            Editing, // not while viewing (read-only)
            Viewing  // only while viewing
        };
        QKeySequence::StandardKey Standard;
        Qt::Key Plain; // Qt::Key_unknown for a standard key; Key_Return stands for Enter too
        TWhen When;
        std::function<void(TEditControl &control, const QKeyEvent *event)> Run;
        // Whether the view stays where it is; after the other commands the caret is brought into
        // view, even where it did not move and nothing changed.
        bool KeepsView = false;
        bool Matches(const QKeyEvent *event) const;
    };
    static const std::vector<TKeyCommand> &KeyCommands();
    // The command of a key, where the control has one for it now.
    const TKeyCommand *KeyCommandFor(const QKeyEvent *event) const;
    void ScrollRows(int rows);
    // Scrolls so that the row of position is on screen.
    // (atCaret as for TEditLayout::RowOf.)
    void EnsureVisible(qint64 position, bool atCaret = true);
    void EnsureCaretVisible() { EnsureVisible(FSelection.Caret); }
    int VisibleRowCount() const;
    // The row at the top of the view.
    TRowRef TopRow() const;
    // Moves the view to a row at the top (the row of position's start, when given a position),
    // or as near to it as the end of the text lets it.
    void SetTop(qint64 position);
    void SetTop(TRowRef row);
    void ShowCaretNow();
    void UpdateSelectionClipboard();
    void UpdateInputMethod();
    // The text an input method sees around a position: its segment, decoded.
    struct TInputContext
    {
        qint64 Begin;
        TDecodedText Text;
    };
    TInputContext InputContext(qint64 position) const;
    // Puts an input method's committed text in, over the selection and the replacement range
    // (units from the caret), as one undoable step.
    void CommitInput(const QString &commit, int replacementStart, int replacementLength);
    void DragTo(const QPoint &point);
    // The row at a point, above the view too (the last one when the point is below the text,
    // which belowText tells; the first when it is above the text, which aboveText tells).
    TRowRef RowAt(const QPoint &point, bool &belowText, bool *aboveText = nullptr) const;
    // Where in the text being composed a point falls, or -1.
    int PreeditIndexAt(const QPoint &point) const;
    // Ends the composition; the view is kept within the text's range at once, or, for a press
    // that finds its place in the view as it was shown, by the caller afterwards.
    enum class TRangeKept
    {
        Now,
        ByCaller
    };
    void CommitPreedit(TRangeKept range = TRangeKept::Now);
    // Keeps the text being composed when the focus goes elsewhere (but to a menu or a popup,
    // after which the composition goes on).
    void KeepPreeditOnFocusOut(Qt::FocusReason reason);
    // Keeps the text being composed when the input method clears it once the keyboard has gone
    // to another window; true when it did.
    bool KeepPreeditTheFocusTook(const QInputMethodEvent &event);
    // Ends the composition with its text put in where it was composed.
    void KeepPreedit();
    // After the control ended a composition whose text went in, an engine that commits its
    // composition when it is reset sends that text once more; such a copy is dropped.
    void ExpectResetEcho(const QString &composed);
    // Whether the event is that copy; any other event that carries something means none is
    // coming (it would have come first).
    bool IsResetEcho(const QInputMethodEvent &event);
    // Hands a mouse event on the text being composed to the input method; false when it is not.
    bool MouseOnPreedit(QMouseEvent *event);
    // A drag begun on the text being composed ends the composition once the pointer leaves the
    // place pressed; true when the move was such a drag's.
    bool DragFromPreedit(const QMouseEvent *event);
    // Extends the selection to position by the line of the last triple click, or else by the word
    // of the last double click, where the pointer is at x; false when neither is left.
    bool ExtendByUnit(qint64 position, int x);
    // Selects unit, the word or line just clicked, from which dragging goes on by unit.
    void BeginUnitSelection(TSelectionUnit &unit, const QPoint &point);
    // Whether the point is on the selected text.
    bool InSelection(const QPoint &point) const;
    // Drags the selection away (moves or copies it), to this control, another or a program.
    void StartDrag();
    // The end of a move into another program, as it told it: the text leaves on a move.
    void FinishMove(Qt::DropAction action);
    void CancelPendingMove();
    bool AcceptsDrop(const QMimeData *data) const;
    // Whether mime data offers text to paste or drop (the program's own bytes, or a text that is
    // not empty), and the bytes it offers: its own bytes, else the UTF-8 of its text.
    static bool OffersText(const QMimeData *data);
    static QByteArray BytesFrom(const QMimeData *data);
    void CopyWithin(qint64 from, qint64 to, qint64 target);
    void MoveWithin(qint64 from, qint64 to, qint64 target);
    QMimeData *MimeDataFor(qint64 from, qint64 to) const;
    void PasteFrom(const QMimeData *data);
    // Replaces [from, to) by the text that mime data offers, as one undoable step: the text of
    // this program's own mime data as the pieces it is made of, any other as its bytes. False
    // when nothing went in (no text, or beyond the capacity, which is told).
    bool ReplaceWithTextOf(qint64 from, qint64 to, const QMimeData *data);
    // The y of a row on screen; false when it is not on screen.
    bool RowTop(const TRowRef &row, qreal &y) const;

    std::unique_ptr<TTextStore> FStore;
    std::unique_ptr<TEditLayout> FLayout;
    std::unique_ptr<TEditHistory> FHistory;
    std::unique_ptr<TTextOffsets> FOffsets;

    TSelection FSelection;
    // Where the view stands (the top, the wheel's remainder, the caret height of paging).
    TViewState FView;
    // Set while an edit is made whose caller keeps the view in range and brings the caret into
    // view itself, if at all.
    bool FEditKeepsView = false;
    // While an edit is made: the rows of the line it begins in as they were before it, counted up
    // to one more than the top's row in that line when the top is in it (-1 otherwise).
    qint64 FRowsBeforeEdit = -1;

    bool FModified = false;
    bool FReadOnly = false;
    bool FCaretShown = true;
    TEditTimer FBlinkTimer;

    // The mouse gesture under way and what a press carries to the next.
    TGestureState FGesture;
    // Where a drop would go (-1 when no drag is over the control), and where the pointer of that
    // drag is.
    qint64 FDropPosition = -1;
    QPoint FDropPoint;
    TEditTimer FDropScrollTimer;
    // A move of [FMovedFrom, FMovedTo) into another program that has yet to say whether it took
    // it (-1: none), and the watch for its answer.
    qint64 FMovedFrom = -1;
    qint64 FMovedTo = -1;
    TDropFinish *FMoveFinish = nullptr;

    // The text of the composition the control ended last, until its copy from the input method
    // comes or cannot come any more (empty: none expected).
    QString FResetEcho;

    QMenu *FExtraMenu = nullptr;
    qint64 FCapacity;

    // What the last paint drew (see UpdateChangedRows).
    std::vector<TShownRow> FShownRows;
    QRect FShownCaret;
    bool FShownValid = false;
    bool FRightToLeftShown = false;
};
