#pragma once

#include "core/textchange.h"
#include "core/textstore.h"

#include <QString>

#include <vector>

// What kind of user edit a step is, for the grouping of steps.
enum class TEditKind
{
    Typing,  // a key's text put in at the caret with nothing selected
    Removal, // one character taken out by Backspace or Delete with nothing selected
    Block,   // anything else: typing over a selection, a line break, a paste, a drop, a cut, a
             // deleted selection or word, composed text, a whole new text
    Sealed   // a block that typing never joins: an input method's commit of nothing, which
             // removes text (and may put back text it kept)
};

// One undoable step: at Position, Removed was taken out of the text and Inserted put in.
struct TEditStep
{
    qint64 Position = 0;
    TTextSpan Removed;
    TTextSpan Inserted;
    TEditKind Kind = TEditKind::Block;
    // Where in Inserted typing may go on from, < 0 for its end: the end of the text put in last,
    // where text the step kept from before follows it (an input method's commit before the
    // selection it replaced).
    qint64 JoinOffset = -1;
    // Whether typing may go on from the step: it put text in before the join point, and the last
    // of it is not a line break; and where in the store's stream the text that may join must
    // begin (the end of what the step put in). Set when the step is recorded.
    bool EndsInText = false;
    qint64 JoinStream = -1;
    // Where undo leaves the caret, when not after the text it brought back (< 0): where the caret
    // was before an input method's commit that began away from it.
    qint64 UndoCaret = -1;
    // Where redo leaves the caret, when not after the text it put in (< 0): after the committed
    // text of an input method's commit that kept text between it and the selection it replaced.
    qint64 RedoCaret = -1;
    // Whether the toolkit's cursor stood at the start of what the step removed (Delete,
    // Ctrl+Backspace, a selection made leftwards): undo then puts it back after places at its
    // start (see TTextChange::KeepsPlaces).
    bool RemovedFromStart = false;
};

// The undo and redo history of the editor. It keeps spans of the store, never copies of text,
// so undoing the removal of a whole large file costs no memory.
//
// Steps are grouped as the text widget of the toolkit groups them. Text typed where the text of
// the step before ended joins that step, when nothing was put in anywhere between (the two run on
// both in the document and in the order the store took them in) and the step before ended with
// text: typing, typing over a selection, a paste or composed text, but not a line break (where a
// step keeps text of before after what it put in, it ends where what it put in ends). A
// character removed by Backspace or Delete joins the removal before it when the two touch and the
// text they took went in as one run (typed in one go, or loaded); a removed line break is a step
// of its own. Every other edit is a step of its own, and nothing joins a step across the point
// where the text was last marked unchanged (a load or a save). Moving the caret away and back
// does not end a step, and neither does undo or redo.
//
// What holds after every operation, over the store the steps were made in (CheckInvariants
// tells where it does not):
// - the steps done are at most all of them, and the mark of the unchanged text is one of the
//   steps' places or none;
// - each span's length is the sum of its pieces' lengths, and the join point lies in what the
//   step put in;
// - undoing the steps done one after another and redoing the others one after another each
//   finds what it takes out inside the text; the next step to undo and the next to redo find
//   there as many line breaks as they take out.
class TEditHistory
{
public:
    // Records an edit that has been made to the store.
    void Record(TEditStep step, const TTextStore &store);
    void Clear();
    // The text as it is now is the text as saved: the next edit starts a step of its own.
    void MarkUnchanged() { FUnchanged = FDone; }

    bool CanUndo() const { return FDone > 0; }
    bool CanRedo() const { return FDone < FSteps.size(); }
    // Undo or redo the next step in the store, and the change it made (after which the caret
    // goes to the end of what went in: undo leaves it after the text it brought back).
    TTextChange Undo(TTextStore &store);
    TTextChange Redo(TTextStore &store);
    // The step that Undo or Redo would apply next.
    const TEditStep &NextUndo() const { return FSteps[FDone - 1]; }
    const TEditStep &NextRedo() const { return FSteps[FDone]; }

    // For tests: what of the above does not hold over store, or an empty text when all of it
    // does. Takes time that grows with the steps and their pieces, not with the text.
    QString CheckInvariants(const TTextStore &store) const;

private:
    bool Merge(const TEditStep &step, const TTextStore &store);

    std::vector<TEditStep> FSteps;
    size_t FDone = 0;
    // The number of steps done when the text was last marked unchanged; none once that state
    // can no longer be reached by undo and redo.
    static constexpr size_t Unreachable = size_t(-1);
    size_t FUnchanged = 0;
};
