#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>

// What the fuzz targets share: a failure that stops the run with a readable report, a scratch
// directory for files, and the CPU clock for the time budgets.
namespace Fuzz {

// True in the libFuzzer build. Time budgets are checked only there: the corpus replays under
// CTest run on shared, noisy machines and must not fail on speed.
#if defined(BS_LIBFUZZER)
inline constexpr bool UnderFuzzer = true;
#else
inline constexpr bool UnderFuzzer = false;
#endif

// Reports a broken property with what the target saw, then aborts, which libFuzzer turns into a
// saved crash input and a replay into a failed test.
[[noreturn]] void Fail(const char *property, const QString &details);

// The name of the input being replayed, shown by Fail (the replay driver sets it).
void SetInputName(const char *name);

// A directory of its own for this process, on a memory file system where there is one (the
// settings writer syncs every file it writes), removed when the process ends.
const QString &ScratchDirectory();

// Writes bytes to the file, replacing it; a failure here is the machine's fault, not the code's.
void WriteWholeFile(const QString &path, QByteArrayView bytes);
QByteArray ReadWholeFile(const QString &path);
// The names in the scratch directory, sorted.
QStringList ScratchEntries();

// The CPU time this thread has used, in seconds; unlike wall time it does not grow while the
// process waits for a core.
double ThreadCpuSeconds();

// Bytes and text in a form fit for a report: printable ASCII as it is, all else escaped.
QString Show(QByteArrayView bytes);
QString Show(QStringView text);

} // namespace Fuzz

#define FUZZ_CHECK(condition, details)                                                             \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::Fuzz::Fail(#condition, (details));                                                   \
    } while (false)
