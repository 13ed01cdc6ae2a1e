#pragma once

#include "fuzz/oracle/script.h"

#include <QString>

#include <vector>

// The cases of the check, one a line in fuzz/editcontrol-cases.txt:
//   NAME | TEXT | WIDTH | OPERATIONS | EXPECTED
// TEXT is "@NAME", a starting text of the decoder's, or a text in the notation's escapes (empty for
// none); OPERATIONS are in the notation (see notation.h); EXPECTED is "agrees", "known:ID" (a
// known difference of the table of exceptions: while its row is there, the case is skipped once
// it is seen to differ and to be caught by the row; once the row is gone it must agree) or
// "stops:ID" (the run ends, agreed, where the exception ID says, as with QPlainTextEdit's faults).
// "#" begins a comment line. A run that disagrees reports its line, so that a find becomes a case.
namespace EditOracle {

struct TCase
{
    QString Name;
    TScript Script;
    QString Expected;
    int Line = 0;
};

bool ReadCases(const QString &path, std::vector<TCase> &cases, QString *error);
// The line of a case: the script's text with the given operations.
QString CaseLine(const QString &name, const TScript &script, const std::vector<TOp> &ops,
                 const QString &expected);

struct TCaseResult
{
    enum class TVerdict
    {
        Passed,
        Failed,
        // A known difference still being fixed: seen to differ, and caught by its row.
        Skipped
    };
    TVerdict Verdict = TVerdict::Passed;
    QString Message;
};
// Runs the case and compares what happened with what it expects.
TCaseResult Check(const TCase &testCase);

} // namespace EditOracle
