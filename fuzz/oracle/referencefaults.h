#pragma once

// QPlainTextEdit's own faults (Qt 6.4), which the control does not copy: the filters of the
// table's rows of kind "fault" (see exceptions.h).
namespace EditOracle {

class THarness;
struct TOp;
struct TState;

// The states differ because QPlainTextEdit:
// left half a character in the text (Delete after Indic or Thai text);
bool LeftHalfACharacter(const THarness &harness, const TState &control, const TState &reference);
// put its caret inside a character (a boundary inside a surrogate pair);
bool CaretInsideACharacter(const THarness &harness, const TState &control, const TState &reference);
// scrolled past the end of its text (a range left longer after text was removed), or kept its
// view short of the end (a range left shorter after rows grew taller);
bool ScrolledPastItsRange(const THarness &harness, const TState &control, const TState &reference);
// put its caret on the second line (the end of a text of one line) after undo or redo of text
// pasted at the very start;
bool CaretOnSecondLineAfterUndo(const THarness &harness, const TState &control,
                                const TState &reference);
// did not extend a selection by words, after a double click, over a right-to-left word;
bool NoWordsOverRightToLeft(const THarness &harness, const TState &control,
                            const TState &reference);
// left its caret above the view after a line break or a paste over a selection that reached
// into the line at the top;
bool LeavesTheCaretOutOfView(const THarness &harness, const TState &control,
                             const TState &reference);
// looked for a point of a drag above its view in the wrong place (going up a line at a time by
// the height of the line below);
bool MisplacesRowsAboveTheView(const THarness &harness, const TState &control,
                               const TState &reference);
// found another row at a point of a drag past an edge of its view than the row drawn there
// would be in the control, its rows drawn a pixel lower after it scrolled down;
bool AimsPastTheEdgeAtRowsDrawnLower(const THarness &harness, const TState &control,
                                     const TState &reference);
// undid a Delete in parts, one for each run of the text it removed that went in apart (a mark
// typed after its letter, the halves of a flag typed one by one), so that one undo brings back a
// part of a character. It undoes the other parts to see, and redoes them after;
bool UndoesADeleteInParts(const THarness &harness, const TState &control, const TState &reference);
// kept an undo step that changes nothing, or two (Enter in an empty line, or over a selection
// that leaves its line empty, undone). It undoes those steps to see, so it is tried last.
bool UndoStepThatChangesNothing(const THarness &harness, const TState &control,
                                const TState &reference);

// Operations left out because QPlainTextEdit:
// crashes on them: an input method event that commits or replaces text, or composes over a
// selection, and sets the selection, in a view scrolled down;
bool CrashesOnCommitWithSelection(const THarness &harness, const TOp &op);
// takes the press for one on the text being composed: a press on the next line within the
// composed text's length of the caret;
bool TakesPressForComposition(const THarness &harness, const TOp &op);
// takes the place under the pointer with the composed text counted in: a drag that begins on
// the text being composed and stays on the pressed place, past the composition's start;
bool ExtendsByAHitPastTheComposition(const THarness &harness, const TOp &op);
// ignores it: Shift+click after a double click, on a word that runs from right to left;
// looks for it rows away from where it was: a press that ends a composition while the top of
// the view is a later row of the line being composed.
bool IgnoresShiftClickOnAWordRunningLeft(const THarness &harness, const TOp &op);
bool LooksForThePressFromAnotherTop(const THarness &harness, const TOp &op);

// What QPlainTextEdit is given in place of the operation because it draws its rows a pixel lower
// after it scrolled down to a later row of a line than after it scrolled up to the same row: what
// follows a press that scrolled its view (a drag's moves, the further clicks of a double or
// triple click) is aimed at its rows as drawn.
bool AimsAtTheRowsAsDrawn(const THarness &harness, TOp &op);

} // namespace EditOracle
