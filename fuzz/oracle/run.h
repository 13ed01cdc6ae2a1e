#pragma once

#include "fuzz/oracle/script.h"

#include <QString>
#include <QStringList>

#include <vector>

// The run of a script on a fresh pair of widgets (see harness.h), with the table of exceptions
// (see exceptions.h) between them: after each operation the two must agree on the text, the
// caret, the anchor of the selection, the modified flag, whether undo is possible and the row at
// the top of the view.
namespace EditOracle {

enum class TKnown
{
    // Operations that meet a known difference still being fixed are left out (the fuzz run).
    Avoid,
    // Every operation is applied (to reproduce and to see which known differences remain).
    Apply
};

struct TOutcome
{
    bool Agreed = true;
    // The operations applied up to and including the one after which the widgets disagreed
    // (operations left out by the exceptions are not among them; the commits of an input method
    // before a key are).
    std::vector<TOp> Applied;
    // Both states and what differs, when they disagree, and the line of the cases file that
    // replays it.
    QString Report;
    // Ids of the known differences whose operations were left out, or that ended the run.
    QStringList Avoided;
    // The id of the exception that ended the run before its last operation while the widgets
    // agreed, if one did.
    QString Stopped;
};

// Needs a QApplication (on any platform; the fuzz target uses offscreen).
TOutcome Run(const TScript &script, TKnown known);

} // namespace EditOracle
