// Fuzz target: the edit control against QPlainTextEdit, the toolkit's own text widget, given the
// same keys, input method events, wheel events, clicks and loads (see fuzz/oracle/run.h for what
// is compared, oracle/decoder.cpp for the input's op-codes, editcontrol-exceptions.txt for where
// the two may differ).
//
// The widgets run on the offscreen platform in one QApplication made on the first input, on the
// harness's clock, so that an input gives the same run each time. Known differences still being
// fixed are left out unless BS_ORACLE_KNOWN=1 asks for every operation to be applied. A
// disagreement reports the line that makes it a case of editcontrol-cases.txt; the replay program
// also runs such a file of cases (a file whose name ends in "-cases.txt"). BS_ORACLE_LOG=FILE
// writes the line of each input's script to FILE, as a case, so that two runs can be compared.
#include "fuzz/fuzzsupport.h"
#include "fuzz/oracle/cases.h"
#include "fuzz/oracle/decoder.h"
#include "fuzz/oracle/run.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void MakeApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_editcontrol";
    static char *argv[] = {name, nullptr};
    // Made once and kept for the whole run, as libFuzzer runs input after input in one process.
    static const QApplication *application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(application);
}

EditOracle::TKnown KnownHandling()
{
    static const EditOracle::TKnown known =
        qgetenv("BS_ORACLE_KNOWN") == "1" ? EditOracle::TKnown::Apply : EditOracle::TKnown::Avoid;
    return known;
}

// The log of the scripts run, when asked for.
std::FILE *ScriptLog()
{
    static std::FILE *const log = [] {
        const QByteArray path = qgetenv("BS_ORACLE_LOG");
        return path.isEmpty() ? nullptr : std::fopen(path.constData(), "w");
    }();
    return log;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    MakeApplication();
    const EditOracle::TScript script = EditOracle::Decode(data, size);
    if (std::FILE *log = ScriptLog()) {
        const QByteArray line = EditOracle::CaseLine(QStringLiteral("input"), script, script.Ops,
                                                     QStringLiteral("agrees"))
                                    .toUtf8();
        std::fprintf(log, "%s\n", line.constData());
        std::fflush(log);
    }
    const EditOracle::TOutcome outcome = EditOracle::Run(script, KnownHandling());
    FUZZ_CHECK(outcome.Agreed, outcome.Report);
    return 0;
}

// The replay program's files of cases: each case run as tst_editcontrol runs it.
extern "C" bool FuzzReplayText(const char *path)
{
    const std::size_t length = std::strlen(path);
    const char suffix[] = "-cases.txt";
    if (length < sizeof suffix - 1 || std::strcmp(path + length - (sizeof suffix - 1), suffix) != 0)
        return false;
    MakeApplication();
    std::vector<EditOracle::TCase> cases;
    QString error;
    FUZZ_CHECK(EditOracle::ReadCases(QString::fromLocal8Bit(path), cases, &error), error);
    int skipped = 0;
    for (const EditOracle::TCase &testCase : cases) {
        const EditOracle::TCaseResult result = EditOracle::Check(testCase);
        FUZZ_CHECK(result.Verdict != EditOracle::TCaseResult::TVerdict::Failed,
                   QStringLiteral("%1:%2: %3\n%4")
                       .arg(QString::fromLocal8Bit(path))
                       .arg(testCase.Line)
                       .arg(testCase.Name, result.Message));
        if (result.Verdict == EditOracle::TCaseResult::TVerdict::Skipped)
            ++skipped;
    }
    std::printf("%s: %zu cases, %d of them known differences still being fixed\n", path,
                cases.size(), skipped);
    return true;
}
