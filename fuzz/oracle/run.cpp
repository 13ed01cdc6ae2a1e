/*
 * Plays a script against the control and a QPlainTextEdit held by one harness, and ends at the
 * first step after which they disagree. The rows of the exception table take part at fixed stages,
 * chosen by their hook: some see an operation before it is split into steps, some leave a step out
 * or change what QPlainTextEdit is given, some see the two states before they are compared, and
 * some explain a difference or end the run. The steps applied so far are kept in the outcome, and
 * a failure's report writes them out as a case.
 */
#include "fuzz/oracle/run.h"

#include "editor/editcontrol.h"
#include "fuzz/oracle/cases.h"
#include "fuzz/oracle/exceptions.h"
#include "fuzz/oracle/harness.h"
#include "fuzz/oracle/notation.h"

namespace EditOracle {

TOutcome Run(const TScript &script, TKnown known)
{
    using THook = TFilter::THook;
    TOutcome outcome;
    THarness harness(script.Text, script.Width);
    const std::vector<TException> &rows = Exceptions();
    // The rows that take part at the hook: known differences only while they are avoided.
    const auto takesPart = [known](const TException &row, THook hook) {
        return row.Filter.Hook == hook &&
               (row.Kind != TException::TKind::Known || known == TKnown::Avoid);
    };
    // Rows of other kinds leave no trace here, and a known difference met several times is listed
    // once.
    const auto note = [&outcome](const TException &row) {
        if (row.Kind == TException::TKind::Known && !outcome.Avoided.contains(row.Id))
            outcome.Avoided << row.Id;
    };
    // False when the widgets disagree, or when they differ as an exception explains (the run
    // ends there, agreed).
    const auto compare = [&](const char *when) {
        // Comes before the exceptions are consulted, so no row can explain away a broken
        // invariant.
        if (const QString broken = harness.Control().CheckInvariants(); !broken.isEmpty()) {
            outcome.Agreed = false;
            outcome.Report =
                QStringLiteral("%1 (%2 on a text of width %3 from %4): an invariant of the "
                               "control does not hold: %5\nas a case:\n%6")
                    .arg(QLatin1String(when), Format(outcome.Applied))
                    .arg(script.Width)
                    .arg(ShowText(script.Text), broken,
                         CaseLine(QStringLiteral("found"), script, outcome.Applied,
                                  QStringLiteral("agrees")));
            return false;
        }
        // Taken once: the Explain rows may undo or redo in QPlainTextEdit to find out, and the
        // report still shows the states from before that.
        TState control = harness.ControlState();
        TState reference = harness.ReferenceState();
        for (const TException &row : rows)
            if (takesPart(row, THook::Compare))
                row.Filter.Compare(harness, control, reference);
        // A drag of the selection counts as a disagreement even where the states are equal, and no
        // row is asked to explain it.
        const bool dragged = harness.ControlBeganDrag();
        if (control == reference && !dragged)
            return true;
        if (!dragged) {
            // The first row that explains wins, so the table's order matters: a filter that
            // changes the undo stack has to come after those that rely on it.
            for (const TException &row : rows) {
                if (takesPart(row, THook::Explain) &&
                    row.Filter.Explains(harness, control, reference)) {
                    note(row);
                    outcome.Stopped = row.Id;
                    // Agreed is not cleared here; false only ends the run, and Stopped names the
                    // row.
                    return false;
                }
            }
        }
        QString report =
            control.Text == reference.Text
                ? QStringLiteral("the text (in both): %1\nthe control:     %2\n"
                                 "QPlainTextEdit:  %3")
                      .arg(ShowText(control.Text), control.ShowPlaces(), reference.ShowPlaces())
                : QStringLiteral("the control:     text %1, %2\n"
                                 "QPlainTextEdit:  text %3, %4")
                      .arg(ShowText(control.Text), control.ShowPlaces(), ShowText(reference.Text),
                           reference.ShowPlaces());
        if (dragged)
            report += QStringLiteral("\nthe control began to drag the selection away");
        outcome.Agreed = false;
        outcome.Report =
            QStringLiteral("%1 (%2 on a text of width %3 from %4):\n%5\nas a case:\n%6")
                .arg(QLatin1String(when), Format(outcome.Applied))
                .arg(script.Width)
                .arg(ShowText(script.Text), report,
                     CaseLine(QStringLiteral("found"), script, outcome.Applied,
                              QStringLiteral("agrees")));
        return false;
    };
    if (!compare("at the start"))
        return outcome;
    // A copy, since the Input rows and the input method may change the operation while the script
    // stays as it was.
    for (TOp op : script.Ops) {
        bool left = false;
        for (const TException &row : rows)
            if (!left && takesPart(row, THook::Input) && !row.Filter.Input(op))
                left = true;
        if (left)
            continue;
        if (op.Kind == TOp::TKind::InputMethod)
            op = harness.AsInputMethodSends(op);
        // With "ab" being composed, key:Left becomes two steps, a commit of "ab" and then the key,
        // each applied and compared by itself. Clicks, drags and wheel turns get no such commit.
        std::vector<TOp> steps;
        if (op.Kind == TOp::TKind::Type || op.Kind == TOp::TKind::Key ||
            op.Kind == TOp::TKind::Load) {
            // Keys go to the input method while it composes; it commits the text before it lets
            // a key through that it does not take itself, or when the focus leaves for the dialog
            // that opens a file.
            const QString preedit = harness.ReferencePreedit();
            if (!preedit.isEmpty()) {
                TOp commit;
                commit.Kind = TOp::TKind::InputMethod;
                commit.Text = preedit;
                steps.push_back(commit);
            }
        }
        steps.push_back(op);
        for (const TOp &step : steps) {
            const TException *leftOutBy = nullptr;
            for (const TException &row : rows)
                if (!leftOutBy && takesPart(row, THook::Operation) &&
                    row.Filter.LeavesOut(harness, step))
                    leftOutBy = &row;
            // Drops the steps after it too: were the commit left out and the key still sent, the
            // key would arrive in the middle of a composition.
            if (leftOutBy) {
                note(*leftOutBy);
                break;
            }
            // The control gets the step itself; the rows change only this copy, one after another,
            // until one of them returns false and a null pointer is passed instead.
            TOp forReference = step;
            bool toReference = true;
            for (const TException &row : rows)
                if (toReference && takesPart(row, THook::Reference))
                    toReference = row.Filter.ForReference(harness, forReference);
            harness.Apply(step, toReference ? &forReference : nullptr);
            // Recorded before comparing, so that a report includes the step that failed.
            outcome.Applied.push_back(step);
            if (!compare("after"))
                return outcome;
        }
        for (const TException &row : rows) {
            if (takesPart(row, THook::Stop) && row.Filter.Stops(harness)) {
                outcome.Stopped = row.Id;
                return outcome;
            }
        }
    }
    return outcome;
}

} // namespace EditOracle
