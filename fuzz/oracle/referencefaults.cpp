#include "fuzz/oracle/referencefaults.h"

#include "fuzz/oracle/harness.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QWidget>

namespace EditOracle {

namespace {

bool SplitsPair(const QString &text, int at)
{
    return at > 0 && at < text.size() && text[at].isLowSurrogate() &&
           text[at - 1].isHighSurrogate();
}

bool IsUndoOrRedo(const TOp &op)
{
    return op.Kind == TOp::TKind::Key && op.Key.keyboardModifiers() & Qt::ControlModifier &&
           (op.Key.key() == Qt::Key_Z || op.Key.key() == Qt::Key_Y);
}

// Where the second line starts; the end of a text of one line.
qsizetype SecondLineOf(const QString &text)
{
    const qsizetype firstBreak = text.indexOf(u'\n');
    return firstBreak < 0 ? text.size() : firstBreak + 1;
}

// The position an extending press of the last operation was at (a Shift+click, or a drag's end),
// or -1 when the last operation did not extend the selection.
int ExtendedTo(const THarness &harness)
{
    if (harness.History().empty())
        return -1;
    const TOp &last = harness.History().back();
    const bool extends = (last.Kind == TOp::TKind::Click && last.Clicks == 1 &&
                          last.Modifiers & Qt::ShiftModifier) ||
                         last.Kind == TOp::TKind::Drag;
    if (!extends)
        return -1;
    return harness.ReferencePositionAt(last.Kind == TOp::TKind::Drag ? last.To : last.At);
}

// Whether text is whole with one stretch taken out that begins or ends inside a character of
// whole (between the parts of a grapheme cluster).
bool LacksPartOfACharacter(const QString &whole, const QString &text)
{
    const qsizetype missing = whole.size() - text.size();
    if (missing <= 0)
        return false;
    qsizetype prefix = 0;
    while (prefix < text.size() && text[prefix] == whole[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < text.size() &&
           text[text.size() - 1 - suffix] == whole[whole.size() - 1 - suffix])
        ++suffix;
    if (prefix + suffix < text.size())
        return false; // more than one stretch differs
    // Where a run of equal characters borders the stretch, it could start at any of them.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, whole);
    const auto inside = [&clusters](qsizetype at) {
        clusters.setPosition(at);
        return !clusters.isAtBoundary();
    };
    for (qsizetype from = text.size() - suffix; from <= prefix; ++from)
        if (inside(from) || inside(from + missing))
            return true;
    return false;
}

} // namespace

bool LeftHalfACharacter(const THarness &, const TState &, const TState &reference)
{
    const QString &text = reference.Text;
    for (qsizetype k = 0; k < text.size(); ++k)
        if ((text[k].isHighSurrogate() &&
             (k + 1 == text.size() || !text[k + 1].isLowSurrogate())) ||
            (text[k].isLowSurrogate() && (k == 0 || !text[k - 1].isHighSurrogate())))
            return true;
    return false;
}

bool CaretInsideACharacter(const THarness &, const TState &, const TState &reference)
{
    return SplitsPair(reference.Text, reference.Caret) ||
           SplitsPair(reference.Text, reference.Anchor);
}

bool ScrolledPastItsRange(const THarness &harness, const TState &, const TState &)
{
    return harness.ReferenceScrolledPastItsRange() || harness.ReferenceHeldByAShortRange();
}

bool CaretOnSecondLineAfterUndo(const THarness &harness, const TState &control,
                                const TState &reference)
{
    return !harness.History().empty() && IsUndoOrRedo(harness.History().back()) &&
           control.Text == reference.Text && control.Caret == 0 && control.Anchor == 0 &&
           reference.Anchor == reference.Caret && reference.Caret == SecondLineOf(reference.Text);
}

bool UndoesADeleteInParts(const THarness &harness, const TState &control, const TState &reference)
{
    if (harness.History().empty() ||
        harness.History().back().Key != QKeyCombination(Qt::ControlModifier, Qt::Key_Z))
        return false;
    // Each further undo brings back another part, until the text is the control's.
    QPlainTextEdit &edit = harness.Reference();
    QString text = reference.Text;
    int undone = 0;
    while (text != control.Text && undone < 8 && edit.document()->isUndoAvailable() &&
           LacksPartOfACharacter(control.Text, text)) {
        edit.undo();
        ++undone;
        text = harness.ReferenceState().Text;
    }
    for (int k = 0; k < undone; ++k)
        edit.redo();
    return undone > 0 && text == control.Text;
}

bool UndoStepThatChangesNothing(const THarness &harness, const TState &control,
                                const TState &reference)
{
    if (!reference.CanUndo)
        return false;
    if (control.Text == reference.Text) {
        // The step is left over where the control has none.
        if (control.CanUndo)
            return false;
        harness.Reference().undo();
        return harness.ReferenceState().Text == control.Text;
    }
    // Or an undo met it, changed nothing, and left the control a step ahead: redone, it changes
    // nothing either, and undo past it, and past any more such steps behind it (Enter over a
    // selection that leaves its line empty leaves two), gives the control's text.
    if (harness.History().empty() ||
        harness.History().back().Key != QKeyCombination(Qt::ControlModifier, Qt::Key_Z))
        return false;
    harness.Reference().redo();
    const bool changedNothing = harness.ReferenceState().Text == reference.Text;
    harness.Reference().undo();
    if (!changedNothing)
        return false;
    for (int passed = 0; passed < 8 && harness.Reference().document()->isUndoAvailable();
         ++passed) {
        harness.Reference().undo();
        const QString text = harness.ReferenceState().Text;
        if (text != reference.Text)
            return text == control.Text;
    }
    return false;
}

bool MisplacesRowsAboveTheView(const THarness &harness, const TState &, const TState &)
{
    const std::vector<TOp> &history = harness.History();
    return !history.empty() && history.back().Kind == TOp::TKind::Drag &&
           harness.ReferenceMisplacedRowsAbove();
}

bool AimsPastTheEdgeAtRowsDrawnLower(const THarness &harness, const TState &, const TState &)
{
    const std::vector<TOp> &history = harness.History();
    return !history.empty() && history.back().Kind == TOp::TKind::Drag &&
           harness.ReferenceAimedAtRowsDrawnLower();
}

bool LeavesTheCaretOutOfView(const THarness &harness, const TState &control,
                             const TState &reference)
{
    // After a line break or a paste, all agrees but the view, and QPlainTextEdit's caret is not
    // in its view.
    if (harness.History().empty())
        return false;
    const TOp &op = harness.History().back();
    const int key = op.Key.key();
    const Qt::KeyboardModifiers modifiers = op.Key.keyboardModifiers();
    const bool breaksOrPastes =
        op.Kind == TOp::TKind::Key && (key == Qt::Key_Return || key == Qt::Key_Enter ||
                                       (key == Qt::Key_V && modifiers == Qt::ControlModifier) ||
                                       (key == Qt::Key_Insert && modifiers == Qt::ShiftModifier));
    TState sameView = reference;
    sameView.TopRow = control.TopRow;
    if (!breaksOrPastes || !(sameView == control))
        return false;
    const QPlainTextEdit &edit = harness.Reference();
    return !edit.cursorRect().intersects(edit.viewport()->rect());
}

bool CrashesOnCommitWithSelection(const THarness &harness, const TOp &op)
{
    // It looks for the caret's row before the line is laid out again after the event's edit (the
    // commit, the replaced range, or the selection that new composed text takes the place of),
    // which it is only when it shows whole in a view at the top.
    if (op.Kind != TOp::TKind::InputMethod || !op.Selects)
        return false;
    const bool composesOverSelection =
        harness.Reference().textCursor().hasSelection() && op.Preedit != harness.ReferencePreedit();
    if (op.Text.isEmpty() && op.ReplaceLength <= 0 && !composesOverSelection)
        return false;
    return harness.Reference().verticalScrollBar()->value() > 0 ||
           !harness.ReferenceShowsCaretLineWhole();
}

bool TakesPressForComposition(const THarness &harness, const TOp &op)
{
    // It compares positions alone, and a position on the next line within the composed text's
    // length of the caret passes.
    if (op.Kind != TOp::TKind::Click && op.Kind != TOp::TKind::Drag)
        return false;
    const QTextCursor cursor = harness.Reference().textCursor();
    const QString preedit = harness.ReferencePreedit();
    if (preedit.isEmpty())
        return false;
    const int hit = harness.ReferencePositionAt(op.At);
    const int offset = hit - cursor.position();
    return offset >= 0 && offset <= preedit.size() &&
           harness.ReferenceBlockAt(op.At) != cursor.block().blockNumber();
}

bool ExtendsByAHitPastTheComposition(const THarness &harness, const TOp &op)
{
    // A drag that begins on the text being composed: while the pointer stays on the pressed
    // place the composition stays, and the word or line of an earlier double or triple click
    // grows to the place under the pointer, which it takes with the composed text counted in:
    // past the composition's start a place that far further on (or past the end of the text).
    if (op.Kind != TOp::TKind::Drag)
        return false;
    const QTextCursor cursor = harness.Reference().textCursor();
    const QString preedit = harness.ReferencePreedit();
    if (preedit.isEmpty() || harness.ReferenceBlockAt(op.At) != cursor.block().blockNumber())
        return false;
    const int pressed = harness.ReferencePositionAt(op.At);
    if (pressed - cursor.position() < 0 || pressed - cursor.position() > preedit.size())
        return false;
    for (const QPoint point : {(op.At + op.To) / 2, op.To}) {
        if (harness.ReferencePositionAt(point) == pressed && pressed > cursor.position())
            return true;
    }
    return false;
}

bool LooksForThePressFromAnotherTop(const THarness &harness, const TOp &op)
{
    // It takes the press's point against the view as it was, lays the line out again without the
    // composed text, which can move its top to other rows or the next line, and looks for the
    // point from that top with the offset of the old one.
    if (op.Kind != TOp::TKind::Click && op.Kind != TOp::TKind::Drag)
        return false;
    return harness.ReferenceTopInComposedLine();
}

bool IgnoresShiftClickOnAWordRunningLeft(const THarness &harness, const TOp &op)
{
    if (op.Kind != TOp::TKind::Click || op.Clicks != 1 || op.Modifiers != Qt::ShiftModifier)
        return false;
    // The word of a double click is still there: no press since but Shift+clicks, nor a load
    // (but of the text there, which leaves everything as it is).
    bool afterDoubleClick = false;
    for (auto earlier = harness.History().rbegin(); earlier != harness.History().rend();
         ++earlier) {
        if (earlier->Kind == TOp::TKind::Click && earlier->Clicks == 2) {
            afterDoubleClick = true;
            break;
        }
        if (earlier->Kind == TOp::TKind::Drag ||
            (earlier->Kind == TOp::TKind::Load && !earlier->SameText) ||
            (earlier->Kind == TOp::TKind::Click && earlier->Modifiers != Qt::ShiftModifier))
            break;
    }
    if (!afterDoubleClick)
        return false;
    // It asks for the pointer to be between the word's start and its end, left to right, which
    // it never is where the start is right of the end.
    const QPlainTextEdit &edit = harness.Reference();
    QTextCursor word(edit.document());
    word.setPosition(harness.ReferencePositionAt(op.At));
    word.movePosition(QTextCursor::StartOfWord);
    const int startX = edit.cursorRect(word).x();
    word.movePosition(QTextCursor::EndOfWord);
    return startX > edit.cursorRect(word).x();
}

bool AimsAtTheRowsAsDrawn(const THarness &, TOp &op)
{
    if (op.Kind == TOp::TKind::Drag || (op.Kind == TOp::TKind::Click && op.Clicks > 1))
        op.FollowDrawnRows = true;
    return true;
}

bool NoWordsOverRightToLeft(const THarness &harness, const TState &control, const TState &reference)
{
    // It looks for the pointer between the word's start and end from left to right, which over a
    // right-to-left word it never is.
    const int at = ExtendedTo(harness);
    if (at < 0 || control.Text != reference.Text || control.Caret == reference.Caret)
        return false;
    QTextCursor word(harness.Reference().document());
    word.setPosition(at);
    word.movePosition(QTextCursor::StartOfWord);
    const int start = word.position();
    word.movePosition(QTextCursor::EndOfWord);
    const int end = word.position();
    const QTextBlock block = word.block();
    const QTextLine line = block.layout()->lineForTextPosition(start - block.position());
    return (control.Caret == start || control.Caret == end) && line.isValid() &&
           line.cursorToX(start - block.position()) > line.cursorToX(end - block.position());
}

} // namespace EditOracle
