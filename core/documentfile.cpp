#include "core/documentfile.h"

#include "core/atomicfile.h"
#include "core/failure.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor on every way out of ReadDocumentFile.
class TDescriptor
{
public:
    explicit TDescriptor(int fd) : FFd(fd) {}
    ~TDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// Buffer size for a file that reports no size; it grows as needed.
constexpr qsizetype FirstChunk = 64 * 1024;

// Asks for the buffer of a large file to be backed by large pages where the system offers them
// on request: reading into it then costs one page fault every 2 MiB instead of every 4 KiB,
// which is most of the time a load of tens of megabytes takes besides the copy itself.
void UseLargePages(QByteArray &bytes)
{
    constexpr quintptr LargePage = 2 * 1024 * 1024;
    if (bytes.size() < qsizetype(4 * LargePage))
        return;
    const auto start = (quintptr(bytes.data()) + LargePage - 1) & ~(LargePage - 1);
    const auto end = (quintptr(bytes.data()) + quintptr(bytes.size())) & ~(LargePage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

[[noreturn]] void FailToOpen(const QString &path)
{
    throw EFailure(FormatMessage("Cannot open file %s", path));
}

[[noreturn]] void FailTooLarge()
{
    throw EFailure(QStringLiteral("Text exceeds memo capacity"));
}

} // namespace

QByteArray ReadDocumentFile(const QString &path, qint64 capacity)
{
    const std::optional<QByteArray> systemPath = SystemPath(path);
    if (!systemPath)
        FailToOpen(path);
    const QByteArray &name = *systemPath;
    // A look at the kind of file first, so that no device is ever opened; the descriptor is
    // checked again below in case the name changed hands in between.
    struct stat info;
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        FailToOpen(path);
    if (info.st_size > capacity)
        FailTooLarge();

    // Non-blocking, so that a FIFO put in the file's place cannot make the open wait for a writer.
    const TDescriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        FailToOpen(path);
    if (info.st_size > capacity)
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
    UseLargePages(bytes);
    qsizetype length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (length > capacity)
                FailTooLarge();
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, capacity + 1));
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
    if (length > capacity)
        FailTooLarge();
    bytes.truncate(length);
    return bytes;
}

void WriteDocumentFile(const QString &path, QByteArrayView bytes)
{
    switch (WriteFileAtomically(path, bytes)) {
    case TWriteOutcome::Written:
        return;
    case TWriteOutcome::CannotCreate:
        throw EFailure(FormatMessage("Cannot create file %s", path));
    case TWriteOutcome::WriteFailed:
        throw EFailure(QStringLiteral("Stream write error"));
    }
}
