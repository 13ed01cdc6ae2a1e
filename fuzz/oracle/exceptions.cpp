/*
 * Holds filter functions and ties them to the rows of the table of exceptions. Filters() pairs
 * each function's name with a TFilter that says at which hook it runs; ReadExceptions parses the
 * rows, finds each row's filter there by name and copies it into the row. Names and rows must
 * match one to one, so a new filter needs an entry in Filters() and a row in the table.
 * Exceptions() reads the table at its first use and keeps it for the rest of the program, and
 * IsKnown looks up ids in it.
 */
#include "fuzz/oracle/exceptions.h"

#include "core/displaytext.h"
#include "fuzz/oracle/harness.h"
#include "fuzz/oracle/notation.h"
#include "fuzz/oracle/referencefaults.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace EditOracle {

namespace {

// ---- Deliberate differences -----------------------------------------------------------------

bool ShownAsPlaceholder(char32_t c)
{
    // Asks the control's own display code about this one character, so that the filter needs no
    // second list of such characters.
    return !TDisplayText(QString::fromUcs4(&c, 1).toUtf8()).Placeholders().empty();
}

// Goes by code points, not UTF-16 units, so that a surrogate pair is kept or dropped as a whole.
QString WithoutPlaceholders(const QString &text)
{
    QString kept;
    for (const char32_t c : text.toUcs4())
        if (!ShownAsPlaceholder(c))
            kept += QString::fromUcs4(&c, 1);
    return kept;
}

// Drops the whole operation for a Tab key, with or without modifiers; a tab character inside a
// Type operation is not touched.
bool WithoutTabKeys(TOp &op)
{
    return op.Kind != TOp::TKind::Key ||
           (op.Key.key() != Qt::Key_Tab && op.Key.key() != Qt::Key_Backtab);
}

bool WithoutPlaceholderCharacters(TOp &op)
{
    if (op.Kind == TOp::TKind::Type) {
        op.Text = WithoutPlaceholders(op.Text);
        // Typing nothing is no operation, so it is dropped. An input method event goes on even
        // when both its texts end up empty, since it can still end a composition, replace a range
        // or select.
        return !op.Text.isEmpty();
    }
    if (op.Kind == TOp::TKind::InputMethod) {
        op.Text = WithoutPlaceholders(op.Text);
        op.Preedit = WithoutPlaceholders(op.Preedit);
    }
    return true;
}

bool EnterForShiftEnter(const THarness &, TOp &op)
{
    // Only Shift is taken off: Ctrl+Shift+Enter becomes Ctrl+Enter. The result is true in every
    // case because QPlainTextEdit still gets an operation, changed or not.
    if (op.Kind == TOp::TKind::Key &&
        (op.Key.key() == Qt::Key_Return || op.Key.key() == Qt::Key_Enter))
        op.Key = QKeyCombination(op.Key.keyboardModifiers() & ~Qt::ShiftModifier, op.Key.key());
    return true;
}

bool NothingForALoadOfTheSameText(const THarness &harness, TOp &op)
{
    // A false result keeps the load from QPlainTextEdit alone, so its text, undo steps and
    // modified flag stay as they were. The kind is tested first, which spares other operations the
    // cost of building the reference's state.
    return op.Kind != TOp::TKind::Load ||
           (!op.SameText && op.Text != harness.ReferenceState().Text);
}

void ModifiedSinceTheLoad(const THarness &harness, TState &, TState &reference)
{
    // QPlainTextEdit's own flag goes back to false when undo returns to the loaded text; this one
    // stays true from the first change until the reference is loaded again. Only the reference's
    // state is rewritten.
    reference.Modified = harness.ReferenceEverModified();
}

bool DragFromTheReferenceSelection(const THarness &harness, const TOp &op)
{
    // A press on the selection would drag it away (QDrag runs an event loop of its own).
    if (op.Kind != TOp::TKind::Drag)
        return false;
    const QTextCursor cursor = harness.Reference().textCursor();
    // (QPlainTextEdit ends a composition before it looks at the press.)
    const int at = harness.ReferencePositionWithoutComposition(op.At);
    // Both ends count as on the selection: with 3 to 7 selected, a press that finds position 3 or
    // 7 leaves the drag out, one that finds 8 does not.
    return cursor.hasSelection() && at >= cursor.selectionStart() && at <= cursor.selectionEnd();
}

// Lines this long or longer are laid out in blocks and drawn without the optional shaping in the
// control; the check stops before a line reaches it. The text as a whole is kept small too, so
// that a run stays fast.
constexpr qsizetype LongLine = 16 * 1024;
// Counted in UTF-16 units, while LongLine is compared with UTF-8 bytes.
constexpr qsizetype LargestText = 32 * 1024;

bool HasLongLine(const QString &text)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        // UTF-8 needs at most three bytes for a UTF-16 unit, so a stretch of up to 4095 units
        // takes at most 12285 bytes and cannot reach 16384; the conversion is spared for it.
        if ((end < 0 ? text.size() : end) - start >= LongLine / 4)
            return text.mid(start, (end < 0 ? text.size() : end) - start).toUtf8().size() >=
                   LongLine;
        if (end < 0)
            return false;
        start = end + 1;
    }
}

bool TextNearlyLong(const THarness &harness)
{
    const QString text = harness.Reference().document()->toRawText();
    // The cheap test of the size comes first. A text of 32768 units passes it, one of 32769 ends
    // the run.
    return text.size() > LargestText || HasLongLine(text);
}

// ---- Known differences being fixed -----------------------------------------------------------

// A line with a character from another font is laid out in rows of that font's height. One wheel
// event scrolls QPlainTextEdit a page at most, a page being the rows that fit at the end of the
// text, and its last page counts rows; the control counts the rows that fit in its view, and its
// last page pixels.
bool WheelOverRowsOfOtherHeights(const THarness &harness, const TOp &op)
{
    // A drag held below the view scrolls on to the same last page.
    const bool heldBelow =
        op.Kind == TOp::TKind::Drag && op.Hold > 0 &&
        harness.ReferencePoint(op.To).y() >= harness.Reference().viewport()->height();
    // A view 200 pixels high has rows of pixels 0 to 199, so a drag is below it from y = 200 on.
    // Without a hold no timer scrolls the view, and the drag is compared as usual.
    if (op.Kind != TOp::TKind::Wheel && !heldBelow)
        return false;
    // Rounded up to whole pixels to compare with the rows' heights: a spacing of 15.1 is taken as
    // 16. The comparison is exact, so this must stay rounded the way the layout rounds.
    const qreal height = std::ceil(QFontMetricsF(harness.Reference().font()).lineSpacing());
    for (QTextBlock block = harness.Reference().document()->firstBlock(); block.isValid();
         block = block.next()) {
        const QTextLayout *layout = block.layout();
        // A block not yet laid out has no rows to look at; the harness lays out the whole
        // reference after each operation and load, so rows out of view are seen here too.
        for (int k = 0; layout && k < layout->lineCount(); ++k)
            if (layout->lineAt(k).height() != height)
                return true;
    }
    return false;
}

// ---- The filters by name -----------------------------------------------------------------------

TFilter InputFilter(bool (*f)(TOp &))
{
    // Each of these makers sets the hook together with the one function pointer that belongs to
    // it. The other pointers stay null, so whoever runs a filter must choose the pointer by its
    // Hook.
    TFilter filter;
    filter.Hook = TFilter::THook::Input;
    filter.Input = f;
    return filter;
}
TFilter OperationFilter(bool (*f)(const THarness &, const TOp &))
{
    TFilter filter;
    filter.Hook = TFilter::THook::Operation;
    filter.LeavesOut = f;
    return filter;
}
TFilter ReferenceFilter(bool (*f)(const THarness &, TOp &))
{
    TFilter filter;
    filter.Hook = TFilter::THook::Reference;
    filter.ForReference = f;
    return filter;
}
TFilter CompareFilter(void (*f)(const THarness &, TState &, TState &))
{
    TFilter filter;
    filter.Hook = TFilter::THook::Compare;
    filter.Compare = f;
    return filter;
}
TFilter ExplainFilter(bool (*f)(const THarness &, const TState &, const TState &))
{
    TFilter filter;
    filter.Hook = TFilter::THook::Explain;
    filter.Explains = f;
    return filter;
}
TFilter StopFilter(bool (*f)(const THarness &))
{
    TFilter filter;
    filter.Hook = TFilter::THook::Stop;
    filter.Stops = f;
    return filter;
}

// The names are what the table's third field must spell, letter for letter. The order here has no
// effect on a run, since rows are tried in the table's order. The functions not defined above come
// from referencefaults.h.
const std::vector<std::pair<QString, TFilter>> &Filters()
{
    static const std::vector<std::pair<QString, TFilter>> filters = {
        {QStringLiteral("WithoutTabKeys"), InputFilter(WithoutTabKeys)},
        {QStringLiteral("EnterForShiftEnter"), ReferenceFilter(EnterForShiftEnter)},
        {QStringLiteral("WithoutPlaceholderCharacters"), InputFilter(WithoutPlaceholderCharacters)},
        {QStringLiteral("ModifiedSinceTheLoad"), CompareFilter(ModifiedSinceTheLoad)},
        {QStringLiteral("NothingForALoadOfTheSameText"),
         ReferenceFilter(NothingForALoadOfTheSameText)},
        {QStringLiteral("DragFromTheReferenceSelection"),
         OperationFilter(DragFromTheReferenceSelection)},
        {QStringLiteral("TextNearlyLong"), StopFilter(TextNearlyLong)},
        {QStringLiteral("LeftHalfACharacter"), ExplainFilter(LeftHalfACharacter)},
        {QStringLiteral("CaretInsideACharacter"), ExplainFilter(CaretInsideACharacter)},
        {QStringLiteral("ScrolledPastItsRange"), ExplainFilter(ScrolledPastItsRange)},
        {QStringLiteral("CaretOnSecondLineAfterUndo"), ExplainFilter(CaretOnSecondLineAfterUndo)},
        {QStringLiteral("NoWordsOverRightToLeft"), ExplainFilter(NoWordsOverRightToLeft)},
        {QStringLiteral("LeavesTheCaretOutOfView"), ExplainFilter(LeavesTheCaretOutOfView)},
        {QStringLiteral("MisplacesRowsAboveTheView"), ExplainFilter(MisplacesRowsAboveTheView)},
        {QStringLiteral("AimsPastTheEdgeAtRowsDrawnLower"),
         ExplainFilter(AimsPastTheEdgeAtRowsDrawnLower)},
        {QStringLiteral("UndoesADeleteInParts"), ExplainFilter(UndoesADeleteInParts)},
        {QStringLiteral("UndoStepThatChangesNothing"), ExplainFilter(UndoStepThatChangesNothing)},
        {QStringLiteral("CrashesOnCommitWithSelection"),
         OperationFilter(CrashesOnCommitWithSelection)},
        {QStringLiteral("TakesPressForComposition"), OperationFilter(TakesPressForComposition)},
        {QStringLiteral("ExtendsByAHitPastTheComposition"),
         OperationFilter(ExtendsByAHitPastTheComposition)},
        {QStringLiteral("IgnoresShiftClickOnAWordRunningLeft"),
         OperationFilter(IgnoresShiftClickOnAWordRunningLeft)},
        {QStringLiteral("LooksForThePressFromAnotherTop"),
         OperationFilter(LooksForThePressFromAnotherTop)},
        {QStringLiteral("AimsAtTheRowsAsDrawn"), ReferenceFilter(AimsAtTheRowsAsDrawn)},
        {QStringLiteral("WheelOverRowsOfOtherHeights"),
         OperationFilter(WheelOverRowsOfOtherHeights)},
    };
    return filters;
}

// Matches the lower-case words exactly, and leaves kind untouched when it returns false.
bool KindOf(const QString &name, TException::TKind &kind)
{
    if (name == QLatin1String("deliberate"))
        kind = TException::TKind::Deliberate;
    else if (name == QLatin1String("known"))
        kind = TException::TKind::Known;
    else if (name == QLatin1String("fault"))
        kind = TException::TKind::Fault;
    else
        return false;
    return true;
}

} // namespace

QString ExceptionsPath()
{
    // BS_ORACLE_DATA_DIR has to be a string literal from the build, since the compiler joins it
    // with the file's name.
    return QStringLiteral(BS_ORACLE_DATA_DIR "/editcontrol-exceptions.txt");
}

QString CasesPath()
{
    return QStringLiteral(BS_ORACLE_DATA_DIR "/editcontrol-cases.txt");
}

// A row is "ID | KIND | FILTER | REASON" on one line; lines that begin with a blank go on with
// the reason of the row before; "#" begins a comment line.
bool ReadExceptions(const QString &path, std::vector<TException> &rows, QString *error)
{
    // Rows left from an earlier call would count as duplicates and could take up a stray reason
    // line. After a failure rows may hold the part read so far, so use it only when the result is
    // true.
    rows.clear();
    const auto fail = [error, &path](int line, const QString &why) {
        return TableLineError(error, path, line, why);
    };
    QStringList lines;
    if (!ReadTableLines(path, lines, error))
        return false;
    for (int k = 0; k < lines.size(); ++k) {
        const QString &line = lines[k];
        // Tested before the line's first character is read, which an empty line lacks. An indented
        // "#" is a comment as well, so no further line of a reason can begin with that sign.
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#'))
            continue;
        if (line[0].isSpace()) {
            if (rows.empty())
                return fail(k + 1, QStringLiteral("a reason goes on before any row"));
            // Joined by a single space whatever the indentation. The line is not split, so it may
            // contain "|".
            rows.back().Reason += u' ' + line.trimmed();
            continue;
        }
        const QStringList fields = line.split(u'|');
        // A "|" in the reason on the row's first line makes a fifth field and is refused.
        if (fields.size() != 4)
            return fail(k + 1, QStringLiteral("a row has four fields separated by |"));
        TException row;
        row.Id = fields[0].trimmed();
        row.FilterName = fields[2].trimmed();
        row.Reason = fields[3].trimmed();
        if (row.Id.isEmpty())
            return fail(k + 1, QStringLiteral("a row needs an id"));
        if (!KindOf(fields[1].trimmed(), row.Kind))
            return fail(k + 1, QStringLiteral("the kind is deliberate, known or fault"));
        const auto &filters = Filters();
        const auto filter = std::find_if(filters.begin(), filters.end(), [&](const auto &named) {
            return named.first == row.FilterName;
        });
        if (filter == filters.end())
            return fail(k + 1, QStringLiteral("no filter %1").arg(row.FilterName));
        // Ids must differ because cases refer to rows by them, and a filter belongs to one row so
        // that it has one reason and one kind.
        for (const TException &other : rows) {
            if (other.Id == row.Id)
                return fail(k + 1, QStringLiteral("a second row %1").arg(row.Id));
            if (other.FilterName == row.FilterName)
                return fail(k + 1,
                            QStringLiteral("the filter %1 is %2's").arg(row.FilterName, other.Id));
        }
        row.Filter = filter->second;
        rows.push_back(row);
    }
    // Left until the end because a row may have an empty fourth field and give its reason on the
    // lines after it. The message therefore carries the table's last line number and names the row
    // by its id.
    for (const TException &row : rows)
        if (row.Reason.isEmpty())
            return fail(int(lines.size()), QStringLiteral("%1 gives no reason").arg(row.Id));
    // The other direction of the match: a filter whose row was deleted from the table must leave
    // Filters() too, or the table is refused.
    for (const auto &named : Filters()) {
        const QString &name = named.first;
        if (std::none_of(rows.begin(), rows.end(),
                         [&name](const TException &row) { return row.FilterName == name; }))
            return fail(int(lines.size()), QStringLiteral("no row names the filter %1").arg(name));
    }
    return true;
}

const std::vector<TException> &Exceptions()
{
    // The static's initializer runs once, at the first call. A table that fails to read ends the
    // program here, so callers never get a partial one.
    static const std::vector<TException> rows = [] {
        std::vector<TException> read;
        QString error;
        if (!ReadExceptions(ExceptionsPath(), read, &error))
            qFatal("the table of exceptions: %s", qPrintable(error));
        return read;
    }();
    return rows;
}

bool IsKnown(const QString &id)
{
    const std::vector<TException> &rows = Exceptions();
    return std::any_of(rows.begin(), rows.end(), [&id](const TException &row) {
        // An id of a deliberate or fault row gives false, just as one that is not in the table.
        return row.Kind == TException::TKind::Known && row.Id == id;
    });
}

} // namespace EditOracle
