/*
 * Keeps edits as a list of steps, each holding the spans it took out and put in, and undoes or
 * redoes one by exchanging those spans in the store. FDone splits the list: steps before it are in
 * the text, those from it on wait to be redone. Record runs after the edit has reached the store,
 * drops the waiting steps, and either lets Merge widen the last step or appends a new one. Undo
 * and Redo only move FDone, so a step stays available in both directions until the next Record or
 * Clear.
 */
#include "core/edithistory.h"

namespace {

// Replaces what one side of a step holds in the text by the other side.
TTextChange Apply(TTextStore &store, qint64 position, const TTextSpan &out, const TTextSpan &in)
{
    // A step that does not fit the text would take out text it never put in.
    Q_ASSERT(position >= 0 && position + out.Length <= store.Size());
    // The old text comes out first, so that undo and redo never go over the capacity.
    TTextChange change;
    change.Position = position;
    change.RemovedLength = out.Length;
    change.RemovedBreaks = out.Breaks();
    change.InsertedLength = in.Length;
    change.InsertedBreaks = in.Breaks();
    store.Remove(position, out.Length);
    store.Insert(position, in);
    return change;
}

} // namespace

void TEditHistory::Record(TEditStep step, const TTextStore &store)
{
    // Saved after five steps and undone to three, the mark is 5 and FDone 3: a new edit discards
    // steps four and five, so no undo or redo leads back to the saved text. A mark equal to FDone
    // stays valid.
    if (FUnchanged != Unreachable && FUnchanged > FDone)
        FUnchanged = Unreachable; // the steps that led back to it are dropped
    // Has to come before Merge, which takes the last element for the step done last.
    FSteps.resize(FDone);
    if (step.JoinOffset < 0 || step.JoinOffset > step.Inserted.Length)
        step.JoinOffset = step.Inserted.Length;
    // The test for a join offset above 0 also keeps At from reading a byte in front of the
    // insertion. With Position 10 and JoinOffset 3, the byte looked at is 12.
    step.EndsInText = step.Kind != TEditKind::Sealed && step.JoinOffset > 0 &&
                      store.At(step.Position + step.JoinOffset - 1) != '\n';
    step.JoinStream =
        step.Inserted.Pieces.empty() ? -1 : store.StreamEnd(step.Inserted.Pieces.back());
    // Widening a step that ends at the mark would leave no step boundary at the unchanged text,
    // and undo would jump past it.
    if (FDone != FUnchanged && Merge(step, store))
        return;
    FSteps.push_back(std::move(step));
    FDone = FSteps.size();
}

// Returns true once the last step has absorbed the new one; on false, the last step is as it was.
bool TEditHistory::Merge(const TEditStep &step, const TTextStore &store)
{
    if (FSteps.empty())
        return false;
    TEditStep &last = FSteps.back();
    // Whether the text of second was taken in by the store right after the text of first.
    const auto runsOn = [&store](const TTextSpan &first, const TTextSpan &second) {
        return !first.Pieces.empty() && !second.Pieces.empty() &&
               store.StreamEnd(first.Pieces.back()) == store.StreamStart(second.Pieces.front());
    };
    // The length is tested first, so front() is reached only for a span that has a piece.
    const auto isLineBreak = [](const TEditStep &removal) {
        return removal.Removed.Length == 1 && removal.Removed.Pieces.front().Breaks == 1;
    };
    switch (step.Kind) {
    case TEditKind::Typing:
        if (!last.EndsInText || last.Kind == TEditKind::Removal || step.Inserted.Pieces.empty() ||
            step.Position != last.Position + last.JoinOffset ||
            last.JoinStream != store.StreamStart(step.Inserted.Pieces.front()))
            return false;
        if (last.JoinOffset == last.Inserted.Length) {
            last.Inserted.Append(step.Inserted);
        } else {
            // Typed inside what the step put in: the store holds the step's text as it is now.
            last.Inserted = store.Span(last.Position, last.Inserted.Length + step.Inserted.Length);
        }
        // With Position 10 and JoinOffset 3, a byte typed at 13 moves the offset to 4, so the next
        // key joins at 14.
        last.JoinOffset += step.Inserted.Length;
        last.JoinStream = store.StreamEnd(step.Inserted.Pieces.back());
        return true;
    case TEditKind::Removal:
        if (last.Kind != TEditKind::Removal || isLineBreak(last) || isLineBreak(step))
            return false;
        // Deleting forward leaves the position alone, since the text behind moves up to it.
        if (step.Position == last.Position && runsOn(last.Removed, step.Removed)) {
            last.Removed.Append(step.Removed); // Delete after Delete
            return true;
        }
        // After a removal at 5, Backspace takes the byte at 4: 4 + 1 meets 5, its text goes in
        // front, and the step now starts at 4.
        if (step.Position + step.Removed.Length == last.Position &&
            runsOn(step.Removed, last.Removed)) {
            TTextSpan removed = step.Removed; // Backspace after Backspace
            removed.Append(last.Removed);
            last.Removed = std::move(removed);
            last.Position = step.Position;
            return true;
        }
        return false;
    // These never join the step before them, though typing may still join a block afterwards.
    case TEditKind::Block:
    case TEditKind::Sealed:
        return false;
    }
    return false;
}

void TEditHistory::Clear()
{
    // With both counters at 0, the text at this moment counts as unchanged.
    FSteps.clear();
    FDone = 0;
    FUnchanged = 0;
}

TTextChange TEditHistory::Undo(TTextStore &store)
{
    Q_ASSERT(CanUndo());
    // With three steps done this picks index 2, which is then the next to redo.
    const TEditStep &step = FSteps[--FDone];
    TTextChange change = Apply(store, step.Position, step.Inserted, step.Removed);
    change.KeepsPlaces = step.RemovedFromStart;
    return change;
}

TTextChange TEditHistory::Redo(TTextStore &store)
{
    Q_ASSERT(CanRedo());
    const TEditStep &step = FSteps[FDone++];
    return Apply(store, step.Position, step.Removed, step.Inserted);
}

// Reports the first breach found. The counters are checked first because the later loops index the
// steps by FDone.
QString TEditHistory::CheckInvariants(const TTextStore &store) const
{
    if (FDone > FSteps.size())
        return QStringLiteral("%1 steps done of %2").arg(FDone).arg(FSteps.size());
    if (FUnchanged != Unreachable && FUnchanged > FSteps.size())
        return QStringLiteral("the unchanged text is marked after step %1 of %2")
            .arg(FUnchanged)
            .arg(FSteps.size());
    for (size_t k = 0; k < FSteps.size(); ++k) {
        if (FSteps[k].JoinOffset < 0 || FSteps[k].JoinOffset > FSteps[k].Inserted.Length)
            return QStringLiteral("step %1 is joined at %2 of the %3 bytes it put in")
                .arg(k)
                .arg(FSteps[k].JoinOffset)
                .arg(FSteps[k].Inserted.Length);
        for (const TTextSpan *span : {&FSteps[k].Removed, &FSteps[k].Inserted}) {
            qint64 length = 0;
            for (const TTextPiece &piece : span->Pieces)
                length += piece.Length;
            if (length != span->Length)
                return QStringLiteral("step %1 keeps a span of %2 bytes in pieces of %3")
                    .arg(k)
                    .arg(span->Length)
                    .arg(length);
        }
    }
    // The text's size before each step done, back from now, and after each step to redo.
    const auto outside = [](size_t k, qint64 position, qint64 length, qint64 size) {
        return position < 0 || position + length > size
                   ? QStringLiteral("step %1 takes out [%2, %3) of a text of %4 bytes")
                         .arg(k)
                         .arg(position)
                         .arg(position + length)
                         .arg(size)
                   : QString();
    };
    qint64 size = store.Size();
    for (size_t k = FDone; k-- > 0;) {
        const TEditStep &step = FSteps[k];
        if (const QString broken = outside(k, step.Position, step.Inserted.Length, size);
            !broken.isEmpty())
            return broken;
        // If the text has 100 bytes and the step put in 5 for 2, it had 97 before the step.
        size += step.Removed.Length - step.Inserted.Length;
    }
    size = store.Size();
    for (size_t k = FDone; k < FSteps.size(); ++k) {
        const TEditStep &step = FSteps[k];
        if (const QString broken = outside(k, step.Position, step.Removed.Length, size);
            !broken.isEmpty())
            return broken;
        size += step.Inserted.Length - step.Removed.Length;
    }
    const auto breaksAt = [&store](qint64 position, qint64 length) {
        return store.LineOf(position + length) - store.LineOf(position);
    };
    // Line breaks are compared for the two neighbouring steps only, as the text other steps take
    // out need not be in the store now.
    if (CanUndo() &&
        breaksAt(NextUndo().Position, NextUndo().Inserted.Length) != NextUndo().Inserted.Breaks())
        return QStringLiteral("the text the next undo takes out has other line breaks");
    if (CanRedo() &&
        breaksAt(NextRedo().Position, NextRedo().Removed.Length) != NextRedo().Removed.Breaks())
        return QStringLiteral("the text the next redo takes out has other line breaks");
    return {};
}
