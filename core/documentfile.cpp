#include "core/documentfile.h"

#include "core/atomicfile.h"
#include "core/descriptor.h"
#include "core/failure.h"
#include "core/resolvedpath.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Buffer size for a file that reports no size; it grows as needed.
constexpr qsizetype FirstChunk = 64 * 1024;

[[noreturn]] void FailToOpen(const QString &path)
{
    throw EFailure(FormatMessage("Cannot open file %s", path));
}

[[noreturn]] void FailTooLarge()
{
    throw EFailure(QStringLiteral("Text exceeds memo capacity"));
}

} // namespace

QByteArray ReadDocumentFile(const QString &path)
{
    const std::optional<QByteArray> systemPath = SystemPath(path);
    if (!systemPath)
        FailToOpen(path);
    const std::optional<TResolvedPath> place = TResolvedPath::Resolve(*systemPath);
    if (!place)
        FailToOpen(path);
    const int directory = place->Directory();
    const char *name = place->Name().constData();
    // A look at the kind of file first, so that no device is ever opened; the descriptor is
    // checked again below in case the name changed hands in between.
    struct stat info;
    if (::fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        FailToOpen(path);
    if (info.st_size > MemoCapacity)
        FailTooLarge();

    // Non-blocking, so that a FIFO put in the file's place cannot make the open wait for a
    // writer; no link is followed, so it is the file just looked at or none.
    const TDescriptor file(
        ::openat(directory, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        FailToOpen(path);
    if (info.st_size > MemoCapacity)
        FailTooLarge();
    // A regular file after all: reads may wait for the disk as usual. One that reports no size
    // may be a kernel file that waits for data which never comes (/proc/kmsg, trace_pipe), so it
    // stays non-blocking, and one that has nothing to give yet cannot be opened.
    if (info.st_size > 0) {
        const int flags = ::fcntl(file.Get(), F_GETFL);
        if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            FailToOpen(path);
    }

    // One byte more than the size it reports, so that the end is seen without growing the
    // buffer; a file that grows meanwhile, or reports no size, grows it.
    QByteArray bytes(info.st_size > 0 ? qsizetype(info.st_size) + 1 : FirstChunk,
                     Qt::Uninitialized);
    qsizetype length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (length > MemoCapacity)
                FailTooLarge();
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, MemoCapacity + 1));
        }
        const ssize_t got =
            ::read(file.Get(), bytes.data() + length, size_t(bytes.size() - length));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            FailToOpen(path);
        }
        if (got == 0)
            break;
        length += got;
    }
    if (length > MemoCapacity)
        FailTooLarge();
    bytes.truncate(length);
    if (SizeWithCrLfBreaks(bytes) > MemoCapacity)
        FailTooLarge();
    return bytes;
}

qint64 SizeWithCrLfBreaks(QByteArrayView bytes)
{
    const char *const begin = bytes.data();
    const char *const end = begin + bytes.size();
    const auto find = [end](const char *from, char byte) {
        return static_cast<const char *>(std::memchr(from, byte, size_t(end - from)));
    };
    // Each CR LF stays; every other LF and every other CR becomes a pair. Two passes of memchr
    // run far faster than one loop over the bytes.
    qint64 size = bytes.size();
    for (const char *lf = begin; lf < end && (lf = find(lf, '\n')); ++lf) {
        if (lf == begin || lf[-1] != '\r')
            ++size;
    }
    for (const char *cr = begin; cr < end && (cr = find(cr, '\r')); ++cr) {
        if (cr + 1 == end || cr[1] != '\n')
            ++size;
    }
    return size;
}

namespace {

// True for a write done, false for a target that changed; throws for a failure.
bool Reported(TWriteOutcome outcome, const QString &path)
{
    switch (outcome) {
    case TWriteOutcome::Written:
        return true;
    case TWriteOutcome::Changed:
        return false;
    case TWriteOutcome::CannotCreate:
        throw EFailure(FormatMessage("Cannot create file %s", path));
    case TWriteOutcome::WriteFailed:
        break;
    }
    throw EFailure(QStringLiteral("Stream write error"));
}

} // namespace

void WriteDocumentFile(const QString &path, QByteArrayView bytes, TFileSight *written)
{
    Reported(WriteFileAtomically(path, bytes, nullptr, written), path);
}

bool WriteDocumentFileIfUnchanged(const QString &path, QByteArrayView bytes,
                                  const TFileSight &expected, TFileSight *written)
{
    return Reported(WriteFileAtomically(path, bytes, &expected, written), path);
}
