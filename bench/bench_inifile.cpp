// Reading and rewriting a settings file of about 200 MB: every call reads the whole file, so a
// call should cost one pass over it, however its lines are laid out.
#include "core/inifile.h"
#include "settings/settingsfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// 200 << 20 is 209,715,200 bytes, which still fits in an int before it is widened to qsizetype.
constexpr qsizetype TargetSize = 200 << 20;

struct TFixture
{
    QTemporaryDir Dir;
    QString ManyLines;
    QString OneLine;

    // Writes both files in full, so no benchmark pays for generating text inside its own file
    // calls.
    TFixture()
    {
        ManyLines = Dir.filePath(QStringLiteral("lines.ini"));
        OneLine = Dir.filePath(QStringLiteral("oneline.ini"));

        QByteArray lines;
        lines.reserve(TargetSize + 256);
        // The size is tested only between sections, so the last one is complete and the text ends
        // somewhat past TargetSize.
        for (int section = 0; lines.size() < TargetSize; ++section) {
            lines += "[Section " + QByteArray::number(section) + "]\r\n";
            for (int key = 0; key < 100; ++key)
                lines += "Key " + QByteArray::number(key) + " = some value of moderate length\r\n";
        }
        // These sections come last so that a lookup in them has to get past all the generated ones
        // first.
        lines += "[Display]\r\nFont Name=Courier\r\nFont Size=10\r\n[AutoSave]\r\nSave=1\r\n";
        Write(ManyLines, lines);

        // One line without a line end: nothing to split, one huge value.
        Write(OneLine, "[Display]\r\nFont Name=" + QByteArray(TargetSize, 'v'));
    }

    // A short write counts as a failure too. The file closes on return, which flushes it before a
    // benchmark opens it.
    static void Write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the benchmark file");
    }
};

// Built on the first call and shared by all benchmarks; the temporary directory goes when the
// static is destroyed at exit.
TFixture &Fixture()
{
    static TFixture fixture;
    return fixture;
}

void ReadKeyAtTheEnd(benchmark::State &state)
{
    const TIniFile file(Fixture().ManyLines);
    for (auto _ : state)
        benchmark::DoNotOptimize(file.ReadString("Display", "Font Size", "ERROR"));
    state.SetBytesProcessed(state.iterations() * QFile(file.FileName()).size());
}

// No section matches, so nothing can end the search early and the default is returned.
void ReadMissingKey(benchmark::State &state)
{
    const TIniFile file(Fixture().ManyLines);
    for (auto _ : state)
        benchmark::DoNotOptimize(file.ReadString("Missing", "Key", "ERROR"));
    state.SetBytesProcessed(state.iterations() * QFile(file.FileName()).size());
}

void ReadHugeValue(benchmark::State &state)
{
    const TIniFile file(Fixture().OneLine);
    for (auto _ : state)
        benchmark::DoNotOptimize(file.ReadString("Display", "Font Name", "ERROR"));
    state.SetBytesProcessed(state.iterations() * QFile(file.FileName()).size());
}

void LoadSixSettings(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadSettings(Fixture().ManyLines));
}

// The value changes with each write: from 10 in the fixture to 8, 9 and 10 over the three
// iterations. This alters the shared file, so it is registered after the readers.
void ReplaceKeyAtTheEnd(benchmark::State &state)
{
    TIniFile file(Fixture().ManyLines);
    int size = 8;
    for (auto _ : state)
        file.WriteInteger("Display", "Font Size", size++);
    state.SetBytesProcessed(state.iterations() * QFile(file.FileName()).size());
}

} // namespace

// Fixed counts stop the library from choosing its own number of these slow passes.
BENCHMARK(ReadKeyAtTheEnd)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ReadMissingKey)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ReadHugeValue)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LoadSixSettings)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ReplaceKeyAtTheEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
