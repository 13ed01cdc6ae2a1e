// Drag and drop with the edit control: its selection dragged away (moved or copied, also to other
// programs, whose end of the drop is awaited) and text dropped into it.
#include "editor/editcontrol.h"

#include "core/edithistory.h"
#include "core/textchange.h"
#include "core/textstore.h"
#include "editor/dropfinish.h"
#include "editor/editlayout.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <utility>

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
    if (action != Qt::MoveAction || from < 0 || FReadOnly)
        return;
    // The text leaves; the caret, the selection and the view stay where the user has put them
    // meanwhile.
    TTextChange removal;
    removal.Position = from;
    removal.RemovedLength = to - from;
    const qint64 anchor = removal.Moved(FSelection.Anchor);
    const qint64 caret = removal.Moved(FSelection.Caret);
    const bool keptView = std::exchange(FEditKeepsView, true);
    const bool removed = Replace(from, to, {}, TEditKind::Block);
    FEditKeepsView = keptView;
    KeepTopInRange();
    if (removed)
        Select(anchor, caret);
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
    return !FReadOnly && OffersText(data);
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
        FDropPoint = point;
        if (!FDropScrollTimer.IsActive())
            FDropScrollTimer.Start(100, this);
    } else {
        FDropScrollTimer.Stop();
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
    FDropScrollTimer.Stop();
    update();
    event->accept();
}

void TEditControl::dropEvent(QDropEvent *event)
{
    FDropScrollTimer.Stop();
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
    // Nothing read (the source did not hand the data over), or beyond the capacity: the drop is
    // refused, so that the source keeps its text.
    if (!ReplaceWithTextOf(target, target, event->mimeData())) {
        event->ignore();
        return;
    }
    // The caret is after the dropped text, nothing selected, as after a paste.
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
    // The caret goes after the copy, nothing selected.
    ReplaceWithSpan(target, target, copied, TEditKind::Block);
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
    rearranged.Append(second);
    ReplaceWithSpan(low, high, rearranged, TEditKind::Block);
    // The caret goes after the moved text, nothing selected.
    const qint64 start = target < from ? target : target - (to - from);
    SetSelection(start + (to - from), start + (to - from));
}
