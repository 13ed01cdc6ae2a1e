// Fuzz target: the edit control against QPlainTextEdit, the toolkit's own text widget, given the
// same keys, input method events, wheel events and clicks (see editoracle.h for what is compared
// and editoracle.cpp for the input's op-codes, the deliberate differences and the known ones).
//
// The widgets run on the offscreen platform in one QApplication made on the first input. Known
// differences still being fixed are left out unless BS_ORACLE_KNOWN=1 asks for every operation
// to be applied.
#include "fuzz/editoracle.h"
#include "fuzz/fuzzsupport.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    MakeApplication();
    const EditOracle::TScript script = EditOracle::Decode(data, size);
    const EditOracle::TOutcome outcome = EditOracle::Run(script, KnownHandling());
    FUZZ_CHECK(outcome.Agreed, outcome.Report);
    return 0;
}
