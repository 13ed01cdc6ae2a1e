#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <functional>

class QString;

// The largest file the program reads, a document or the settings file: a larger one is refused
// from its size before a byte of it is read, so no file can make a read take gigabytes.
constexpr qint64 FileSizeLimit = 256LL * 1024 * 1024;

enum class TReadState
{
    Read,
    Missing,    // nothing of that name, or a folder on the way is missing
    NotRegular, // a directory, FIFO, device or socket
    Unreadable, // not permitted, a link that may not be followed, an I/O error, data not ready
    TooLarge    // more than the limit asked for
};

struct TRegularFile
{
    TReadState State = TReadState::Missing;
    QByteArray Bytes; // the whole file when State is Read
};

// What sees the bytes of a file while ReadRegularFile reads them, in the buffer that holds the
// whole file, and may change them there: the changed bytes are those the read gives.
class TReadSink
{
public:
    virtual ~TReadSink() = default;
    // May read the first size bytes of the file (the size it reports) itself, each at its
    // offset of descriptor and into its place in buffer, before the reads in order begin.
    // Returns how many of the first bytes it read and took, as if Take had been given them; none
    // to leave them all to the reads.
    virtual qsizetype ReadAhead(int /*descriptor*/, char * /*buffer*/, qsizetype /*size*/)
    {
        return 0;
    }
    // The bytes [from, from + length) of buffer have just come, after all those before them.
    // Returns false to stop the read there (TooLarge). The bytes given may be changed, also on
    // other threads, until Settle.
    virtual bool Take(char *buffer, qsizetype from, qsizetype length) = 0;
    // Returns once nothing changes the buffer any more: called before the buffer moves (for a
    // file that grows while it is read) and before the read ends, however it ends, when Take was
    // called since the last time.
    virtual void Settle() = 0;
};

// Reads a whole regular file of at most limit bytes. The path is walked as TResolvedPath walks
// it (links only where the kernel's protected-links rule allows them) and the file opened
// without following a link and without blocking, so no FIFO or device of that name can make the
// program wait; its kind and size are checked before and after it is opened. A file that reports
// no size (those under /proc) is read to its end within the limit and without waiting: one that
// would wait for data is Unreadable. A path that no file can have (see SystemPath) is Missing.
// check, when given, sees the bytes as they come, a few megabytes at a time and in order;
// returning false stops the read there (TooLarge), so that a file can be refused for what it
// holds as soon as that is known, without reading the rest.
TRegularFile ReadRegularFile(const QString &path, qint64 limit = FileSizeLimit,
                             const std::function<bool(QByteArrayView)> &check = {});
// The same with a sink in place of check.
TRegularFile ReadRegularFile(const QString &path, qint64 limit, TReadSink &sink);
