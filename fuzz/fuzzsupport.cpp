/*
 * Support for the fuzz targets: reporting a broken property, scratch files, CPU timing and
 * printable dumps of bytes and text. Failures in the scratch helpers go through Fail, which ends
 * the process, so callers get no error value to check. The scratch directory is made once, on the
 * first call that needs it, and shared by the whole process.
 */
#include "fuzz/fuzzsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace Fuzz {

namespace {

// Borrowed, not copied: the string given to SetInputName must stay alive until the process ends or
// another name is set.
const char *InputName = nullptr;

QString ScratchParent()
{
    // A set TMPDIR wins without a check here; if it cannot be used, making the directory in it
    // fails and ScratchDirectory reports that.
    const QByteArray fromEnvironment = qgetenv("TMPDIR");
    if (!fromEnvironment.isEmpty())
        return QFile::decodeName(fromEnvironment);
    const QFileInfo shared(QStringLiteral("/dev/shm"));
    if (shared.isDir() && shared.isWritable())
        return shared.filePath();
    return QDir::tempPath();
}

} // namespace

void Fail(const char *property, const QString &details)
{
    std::fprintf(stderr, "\n*** fuzz property broken: %s\n", property);
    if (InputName)
        std::fprintf(stderr, "*** input: %s\n", InputName);
    std::fprintf(stderr, "%s\n", details.toLocal8Bit().constData());
    // abort flushes no streams and runs no destructors, so the report is pushed out first, and a
    // scratch directory already made stays on disk.
    std::fflush(stderr);
    std::abort();
}

void SetInputName(const char *name)
{
    InputName = name;
}

const QString &ScratchDirectory()
{
    // Made on first use and removed by its destructor when the process exits.
    static const std::unique_ptr<QTemporaryDir> directory = [] {
        auto made = std::make_unique<QTemporaryDir>(ScratchParent() +
                                                    QStringLiteral("/brackenscribe-fuzz-XXXXXX"));
        if (!made->isValid())
            Fail("scratch directory", made->errorString());
        return made;
    }();
    static const QString path = directory->path();
    return path;
}

void WriteWholeFile(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), bytes.size()) != bytes.size())
        Fail("writing a scratch file", path + QStringLiteral(": ") + file.errorString());
}

QByteArray ReadWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail("reading a scratch file", path + QStringLiteral(": ") + file.errorString());
    return file.readAll();
}

QStringList ScratchEntries()
{
    // Hidden and System also list dot files, sockets and broken links, so leftovers of those kinds
    // show up too.
    return QDir(ScratchDirectory())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

double ThreadCpuSeconds()
{
    // Counts only the calling thread's CPU time, so waiting and other threads do not add to a
    // difference of two readings.
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

QString Show(QByteArrayView bytes)
{
    QString shown = QStringLiteral("\"");
    for (const char byte : bytes) {
        // Where char is signed, byte 0xE9 would be negative; unsigned, it prints as \xe9.
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7F && value != '\\' && value != '"')
            shown += QChar(value);
        else
            shown += QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
    }
    return shown + QStringLiteral("\" (%1 bytes)").arg(bytes.size());
}

QString Show(QStringView text)
{
    QString shown = QStringLiteral("u\"");
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit >= 0x20 && unit < 0x7F && unit != '\\' && unit != '"')
            shown += character;
        else
            shown += QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
    }
    return shown + QStringLiteral("\" (%1 units)").arg(text.size());
}

} // namespace Fuzz
