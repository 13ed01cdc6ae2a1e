/*
 * Reads case lines into scripts with an expectation, writes a script back as such a line, and
 * judges a case by running it. Reading ends at the first line that breaks a rule and reports its
 * number. Judging runs the script once with TKnown::Apply; a second run, with TKnown::Avoid, comes
 * only for a case whose known difference still has its row and still shows.
 */
#include "fuzz/oracle/cases.h"

#include "fuzz/oracle/decoder.h"
#include "fuzz/oracle/exceptions.h"
#include "fuzz/oracle/notation.h"
#include "fuzz/oracle/run.h"

#include <QStringList>

namespace EditOracle {

// After a false return the list still holds the cases accepted before the bad line, so callers
// must go by the result and not by what the list contains.
bool ReadCases(const QString &path, std::vector<TCase> &cases, QString *error)
{
    cases.clear();
    const auto fail = [error, &path](int line, const QString &why) {
        return TableLineError(error, path, line, why);
    };
    QStringList lines;
    if (!ReadTableLines(path, lines, error))
        return false;
    for (int k = 0; k < lines.size(); ++k) {
        const QString line = lines[k].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = SplitUnescaped(line, u'|');
        if (fields.size() != 5)
            return fail(k + 1, QStringLiteral("a case has five fields separated by |"));
        TCase read;
        read.Line = k + 1;
        read.Name = fields[0].trimmed();
        const QString text = fields[1].trimmed();
        if (text.startsWith(u'@')) {
            // The name is kept beside the text it stands for, so that CaseLine can write the short
            // "@" form again instead of the whole escaped text.
            read.Script.TextName = text.mid(1);
            const QString *named = StartingText(read.Script.TextName);
            if (!named)
                return fail(k + 1, QStringLiteral("no starting text %1").arg(text));
            read.Script.Text = *named;
        } else if (!Unescape(text, read.Script.Text)) {
            return fail(k + 1, QStringLiteral("cannot read the text %1").arg(text));
        }
        bool ok = false;
        read.Script.Width = fields[2].trimmed().toInt(&ok);
        if (!ok || read.Script.Width <= 0)
            return fail(k + 1, QStringLiteral("the width is a number"));
        QString why;
        if (!Parse(fields[3].trimmed(), read.Script.Ops, &why))
            return fail(k + 1, why);
        read.Expected = fields[4].trimmed();
        if (read.Expected != QLatin1String("agrees") &&
            !read.Expected.startsWith(QLatin1String("known:")) &&
            !read.Expected.startsWith(QLatin1String("stops:")))
            return fail(k + 1, QStringLiteral("expected is agrees, known:ID or stops:ID"));
        if (read.Name.isEmpty())
            return fail(k + 1, QStringLiteral("a case needs a name"));
        // Only earlier lines are in the list yet, so of two cases with one name the later is
        // reported.
        for (const TCase &other : cases)
            if (other.Name == read.Name)
                return fail(k + 1, QStringLiteral("a second case named %1").arg(read.Name));
        cases.push_back(read);
    }
    return true;
}

QString CaseLine(const QString &name, const TScript &script, const std::vector<TOp> &ops,
                 const QString &expected)
{
    const QString text = script.TextName.isEmpty() ? Escape(script.Text) : u'@' + script.TextName;
    return QStringLiteral("%1 | %2 | %3 | %4 | %5")
        .arg(name, text)
        .arg(script.Width)
        .arg(Format(ops), expected);
}

TCaseResult Check(const TCase &testCase)
{
    TCaseResult result;
    const auto failed = [&result](const QString &message) {
        result.Verdict = TCaseResult::TVerdict::Failed;
        result.Message = message;
        return result;
    };
    const TOutcome outcome = Run(testCase.Script, TKnown::Apply);
    const QString &expected = testCase.Expected;
    if (expected.startsWith(QLatin1String("stops:"))) {
        if (!outcome.Agreed)
            return failed(outcome.Report);
        // The prefix is six characters long: "stops:ID" leaves "ID". A run that agreed but stopped
        // at another exception fails too.
        if (outcome.Stopped != expected.mid(6))
            return failed(QStringLiteral("the run ended at \"%1\", not at %2")
                              .arg(outcome.Stopped, expected.mid(6)));
        return result;
    }
    // Any other case has to reach its end: agreement up to an early stop says nothing about the
    // operations after it.
    if (!outcome.Stopped.isEmpty())
        return failed(QStringLiteral("the run ended early at ") + outcome.Stopped);
    const QString known =
        expected.startsWith(QLatin1String("known:")) ? expected.mid(6) : QString();
    if (!known.isEmpty() && IsKnown(known)) {
        // While the row is there, agreement counts as a failure, so that a row no longer needed is
        // noticed and removed.
        if (outcome.Agreed)
            return failed(QStringLiteral("the control agrees now: delete the known difference ") +
                          known);
        // Differing is not enough for a skip. With known differences avoided the run must agree,
        // and this ID must be among those caught; otherwise the row does not account for what the
        // first run saw.
        const TOutcome avoided = Run(testCase.Script, TKnown::Avoid);
        if (!avoided.Agreed)
            return failed(avoided.Report);
        if (!avoided.Avoided.contains(known))
            return failed(QStringLiteral("the row %1 does not catch it; caught: %2")
                              .arg(known, avoided.Avoided.join(u' ')));
        result.Verdict = TCaseResult::TVerdict::Skipped;
        result.Message = QStringLiteral("known difference being fixed: ") + outcome.Report;
        return result;
    }
    if (!outcome.Agreed)
        return failed(outcome.Report);
    return result;
}

} // namespace EditOracle
