#pragma once

#include <QString>

#include <vector>

// Where the control and QPlainTextEdit may differ, and how the check allows for it: the table
// fuzz/editcontrol-exceptions.txt, one row each, with its reason beside the name of its filter.
// The filters are the functions of exceptions.cpp and referencefaults.cpp; the table names them,
// and each is named by one row.
namespace EditOracle {

class THarness;
struct TOp;
struct TState;

// Where a filter takes part in a run, and what it does there. Rows of one hook are tried in the
// table's order.
struct TFilter
{
    enum class THook
    {
        // What is left of the user's operation before it is given (false: nothing).
        Input,
        // Whether the operation, as the widgets stand, is left out.
        Operation,
        // What QPlainTextEdit is given in place of the operation (false: nothing).
        Reference,
        // The two states made comparable before they are compared.
        Compare,
        // Whether the states differ as the row says: the run ends there, agreed.
        Explain,
        // Whether the run ends after the operation.
        Stop
    };
    THook Hook = THook::Input;
    bool (*Input)(TOp &op) = nullptr;
    bool (*LeavesOut)(const THarness &harness, const TOp &op) = nullptr;
    bool (*ForReference)(const THarness &harness, TOp &op) = nullptr;
    void (*Compare)(const THarness &harness, TState &control, TState &reference) = nullptr;
    bool (*Explains)(const THarness &harness, const TState &control,
                     const TState &reference) = nullptr;
    bool (*Stops)(const THarness &harness) = nullptr;
};

struct TException
{
    enum class TKind
    {
        // The control is meant to behave otherwise, for the reason given.
        Deliberate,
        // A difference being fixed in the control: the fuzz run leaves out what meets it, and
        // its cases (expected "known:ID") must agree once the row is deleted.
        Known,
        // A fault of QPlainTextEdit's that the control does not copy.
        Fault
    };
    QString Id;
    TKind Kind = TKind::Deliberate;
    QString FilterName;
    QString Reason;
    TFilter Filter;
};

// The table, read once from the source tree (a table that does not read stops the program with
// its message).
const std::vector<TException> &Exceptions();
// Reads a table: false with a message (its line) when a row is malformed, names a filter that
// does not exist or one that another row names, or a filter is named by no row.
bool ReadExceptions(const QString &path, std::vector<TException> &rows, QString *error);
// Whether the id is a row of the known differences.
bool IsKnown(const QString &id);
// The file of the table, and of the cases (see cases.h), in the source tree.
QString ExceptionsPath();
QString CasesPath();

} // namespace EditOracle
