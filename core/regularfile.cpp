#include "core/regularfile.h"

#include "core/descriptor.h"
#include "core/resolvedpath.h"
#include "core/systempath.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Buffer size for a file that reports no size; it grows as needed.
constexpr qsizetype FirstChunk = 64 * 1024;
// The most one read asks for, so that a check sees the bytes while they are still in the cache
// and can stop a large file early.
constexpr qsizetype ReadChunk = 4 * 1024 * 1024;

TRegularFile Failed(int error)
{
    return {error == ENOENT || error == ENOTDIR ? TReadState::Missing : TReadState::Unreadable, {}};
}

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

TRegularFile Refused(TReadState state)
{
    return {state, {}};
}

// Calls the sink's Settle, when it was given bytes since the last call, on the way out of the
// read, however it ends.
class TSettleOnExit
{
public:
    explicit TSettleOnExit(TReadSink &sink) : FSink(sink) {}
    TSettleOnExit(const TSettleOnExit &) = delete;
    TSettleOnExit &operator=(const TSettleOnExit &) = delete;
    ~TSettleOnExit() { Settle(); }
    void Taken() { FPending = true; }
    void Settle()
    {
        if (std::exchange(FPending, false))
            FSink.Settle();
    }

private:
    TReadSink &FSink;
    bool FPending = false;
};

// A sink that shows the bytes to a check and changes nothing.
class TCheckSink final : public TReadSink
{
public:
    explicit TCheckSink(const std::function<bool(QByteArrayView)> &check) : FCheck(check) {}
    bool Take(char *buffer, qsizetype from, qsizetype length) override
    {
        return !FCheck || FCheck(QByteArrayView(buffer + from, length));
    }
    void Settle() override {}

private:
    const std::function<bool(QByteArrayView)> &FCheck;
};

} // namespace

TRegularFile ReadRegularFile(const QString &path, qint64 limit,
                             const std::function<bool(QByteArrayView)> &check)
{
    TCheckSink sink(check);
    return ReadRegularFile(path, limit, sink);
}

TRegularFile ReadRegularFile(const QString &path, qint64 limit, TReadSink &sink)
{
    const std::optional<QByteArray> systemPath = SystemPath(path);
    if (!systemPath)
        return Refused(TReadState::Missing);
    const std::optional<TResolvedPath> place = TResolvedPath::Resolve(*systemPath);
    if (!place)
        return Failed(errno);
    const int directory = place->Directory();
    const char *name = place->Name().constData();
    // A look at the kind of file first, so that no device is ever opened; the descriptor is
    // checked again below in case the name changed hands in between.
    struct stat info;
    if (::fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Failed(errno);
    if (!S_ISREG(info.st_mode))
        return Refused(TReadState::NotRegular);
    if (info.st_size > limit)
        return Refused(TReadState::TooLarge);

    // Non-blocking, so that a FIFO put in the file's place cannot make the open wait for a
    // writer; no link is followed, so it is the file just looked at or none.
    const TDescriptor file(
        ::openat(directory, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (file.Get() < 0)
        return Failed(errno);
    if (::fstat(file.Get(), &info) != 0)
        return Refused(TReadState::Unreadable);
    if (!S_ISREG(info.st_mode))
        return Refused(TReadState::NotRegular);
    if (info.st_size > limit)
        return Refused(TReadState::TooLarge);
    // A regular file after all: reads may wait for the disk as usual. One that reports no size
    // may be a kernel file that waits for data which never comes (/proc/kmsg, trace_pipe), so it
    // stays non-blocking, and one that has nothing to give yet cannot be read.
    if (info.st_size > 0) {
        const int flags = ::fcntl(file.Get(), F_GETFL);
        if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            return Refused(TReadState::Unreadable);
    }

    // One byte more than the size it reports, so that the end is seen without growing the
    // buffer; a file that grows meanwhile, or reports no size, grows it.
    QByteArray bytes(info.st_size > 0 ? qsizetype(info.st_size) + 1 : FirstChunk,
                     Qt::Uninitialized);
    UseLargePages(bytes);
    qsizetype length = 0;
    // Declared after the bytes, so that the sink has settled before they go.
    TSettleOnExit settle(sink);
    if (info.st_size > 0) {
        settle.Taken();
        length = sink.ReadAhead(file.Get(), bytes.data(), qsizetype(info.st_size));
        if (length > 0 && ::lseek(file.Get(), off_t(length), SEEK_SET) != off_t(length))
            return Refused(TReadState::Unreadable);
    }
    for (;;) {
        if (length == bytes.size()) {
            if (length > limit)
                return Refused(TReadState::TooLarge);
            settle.Settle();
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, limit + 1));
        }
        const ssize_t got = ::read(file.Get(), bytes.data() + length,
                                   size_t(std::min(bytes.size() - length, ReadChunk)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Refused(TReadState::Unreadable);
        }
        if (got == 0)
            break;
        settle.Taken();
        if (!sink.Take(bytes.data(), length, got))
            return Refused(TReadState::TooLarge);
        length += got;
    }
    settle.Settle();
    if (length > limit)
        return Refused(TReadState::TooLarge);
    bytes.truncate(length);
    return {TReadState::Read, std::move(bytes)};
}
