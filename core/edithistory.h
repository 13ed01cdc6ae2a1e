#pragma once

#include "core/textstore.h"

#include <vector>

// What kind of user edit a step is, for the grouping of steps.
enum class TEditKind
{
    Typing,    // text put in at the caret (typed, pasted, composed), over the selection or not
    Backspace, // text removed before the caret
    Delete,    // text removed after the caret
    LineBreak, // Enter
    Other      // anything else: cutting, deleting a selection
};

// One undoable step: at Position, Removed was taken out of the text and Inserted put in.
struct TEditStep
{
    qint64 Position = 0;
    TTextSpan Removed;
    TTextSpan Inserted;
    TEditKind Kind = TEditKind::Other;
    // The selection before the step, which undo brings back.
    qint64 AnchorBefore = 0;
    qint64 CaretBefore = 0;
};

// The change an undo or redo made to the text, for those who show it.
struct TTextChange
{
    qint64 Position = 0;
    qint64 RemovedLength = 0;
    qint64 RemovedBreaks = 0;
    qint64 InsertedLength = 0;
    qint64 InsertedBreaks = 0;
    // The selection to show afterwards.
    qint64 Anchor = 0;
    qint64 Caret = 0;
};

// The undo and redo history of the editor. It keeps spans of the store, never copies of text,
// so undoing the removal of a whole large file costs no memory.
//
// Steps are grouped as the text widget of the toolkit groups them. An edit joins the step before
// it when both are of one kind and the text they touch runs on both in the document and in the
// order the store took it in: text put in where the last text put in ended, with nothing put in
// anywhere between (typing, pastes, typing after typing over a selection); a removal that ends
// where the last removal began (Backspace after Backspace), or one at the same place (Delete after
// Delete), of text that was put in as one run after the text the last removal took (typed in one
// go, or loaded). A line break is a step of its own. Moving the caret away and back does not end a
// step, and neither does undo or redo: typing on where the text was before an undo joins the step
// that put it there, as long as nothing was put in between.
class TEditHistory
{
public:
    // Records an edit that has been made to the store.
    void Record(TEditStep step, const TTextStore &store);
    void Clear();

    bool CanUndo() const { return FDone > 0; }
    bool CanRedo() const { return FDone < FSteps.size(); }
    TTextChange Undo(TTextStore &store);
    TTextChange Redo(TTextStore &store);
    // The step that Undo or Redo would apply next.
    const TEditStep &NextUndo() const { return FSteps[FDone - 1]; }
    const TEditStep &NextRedo() const { return FSteps[FDone]; }

private:
    bool Merge(const TEditStep &step, const TTextStore &store);

    std::vector<TEditStep> FSteps;
    size_t FDone = 0;
};
