#include "core/atomicfile.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Links followed before a chain counts as a loop: the kernel's own limit.
constexpr int MaxLinkHops = 40;
// The part of the target's name that goes into the temporary name, so that the whole stays
// within the 255 bytes a name may have.
constexpr qsizetype MaxNameInTemporary = 200;

QByteArray DirectoryOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray NameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

std::optional<QByteArray> ReadLink(const QByteArray &path)
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(path.constData(), buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
        if (length < buffer.size()) {
            buffer.truncate(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Follows symbolic links from path to the file they finally name, which need not exist yet.
// Nothing for a loop or a path that cannot be examined.
std::optional<QByteArray> FinalTarget(QByteArray path)
{
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat info;
        if (::lstat(path.constData(), &info) != 0)
            return errno == ENOENT ? std::optional<QByteArray>(path) : std::nullopt;
        if (!S_ISLNK(info.st_mode))
            return path;
        const std::optional<QByteArray> link = ReadLink(path);
        if (!link || link->isEmpty())
            return std::nullopt;
        path = link->startsWith('/') ? *link : DirectoryOf(path) + '/' + *link;
    }
    return std::nullopt;
}

bool WriteAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        // Linux moves at most about 2 GiB per call.
        const size_t chunk = size_t(std::min<qsizetype>(size, qsizetype(1) << 30));
        const ssize_t written = ::write(fd, data, chunk);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool Sync(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// close() may report a deferred write error (network file systems do); on Linux the descriptor
// is gone even when it reports EINTR, so it is never retried.
bool Close(int fd)
{
    return ::close(fd) == 0 || errno == EINTR;
}

// Errors that say the bytes could not be stored, as opposed to the file not being creatable:
// a full disk or quota, or the device failing.
bool IsWriteError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

// Syncs the directory so that the rename itself survives a crash. File systems that cannot sync
// a directory say so with EINVAL or EROFS; that is no failure.
bool SyncDirectory(const QByteArray &directory)
{
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true; // a directory the process may search but not read: nothing more to do
    const bool synced = Sync(fd) || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return synced;
}

// Gives the new file the access control list of the file it replaces, or none where that had
// none (the directory's default list may have given it one), so that a save never grants access
// the old file did not: without its list, the file's group would get the list's mask.
bool KeepAccessControlList(const QByteArray &target, int fd)
{
    static constexpr char Attribute[] = "system.posix_acl_access";
    QByteArray list;
    for (;;) {
        const ssize_t size = ::getxattr(target.constData(), Attribute, nullptr, 0);
        if (size < 0) {
            if (errno != ENODATA && errno != ENOTSUP)
                return false;
            return ::fremovexattr(fd, Attribute) == 0 || errno == ENODATA || errno == ENOTSUP;
        }
        list.resize(size);
        const ssize_t got = ::getxattr(target.constData(), Attribute, list.data(), list.size());
        if (got >= 0) {
            list.truncate(got);
            break;
        }
        if (errno != ERANGE) // ERANGE: the list grew in between
            return false;
    }
    return ::fsetxattr(fd, Attribute, list.constData(), size_t(list.size()), 0) == 0;
}

// Whether the directory is append-only (chattr +a): names can be added to it but never taken
// away. File systems without such flags say no.
bool IsAppendOnly(const QByteArray &directory)
{
    const int fd = ::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool appendOnly = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL);
    ::close(fd);
    return appendOnly;
}

// Creates a new, empty file beside the target under a name nobody else uses.
int CreateTemporary(const QByteArray &directory, const QByteArray &name, mode_t mode,
                    QByteArray &temporaryPath)
{
    const QByteArray stem = directory + "/." + name.left(MaxNameInTemporary) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = stem + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::open(temporaryPath.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The text goes over the existing file itself, for a file that is writable in a directory that
// is not. Room for all of it is made sure of first, so that a full disk is found before the first
// byte is overwritten.
TWriteOutcome WriteInPlace(const QByteArray &target, QByteArrayView bytes)
{
    struct statvfs space;
    if (::statvfs(target.constData(), &space) != 0)
        return TWriteOutcome::WriteFailed;
    // Only the blocks free for every user count: whether blocks reserved for root are usable
    // depends on capabilities and mount options that being root does not tell.
    const unsigned long long freeBlocks = space.f_bavail;
    const unsigned long long blockSize =
        std::max<unsigned long long>(space.f_frsize ? space.f_frsize : space.f_bsize, 1);
    const unsigned long long neededBlocks =
        ((unsigned long long)(bytes.size()) + blockSize - 1) / blockSize;
    if (freeBlocks < neededBlocks)
        return TWriteOutcome::WriteFailed;

    const int fd = ::open(target.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return TWriteOutcome::CannotCreate;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return TWriteOutcome::CannotCreate;
    }
    // The blocks are taken before anything is overwritten, which also honours quotas that the
    // free-space figure does not show. A file system that cannot do this relies on that figure.
    if (!bytes.isEmpty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        ::close(fd);
        return TWriteOutcome::WriteFailed;
    }
    bool written = WriteAll(fd, bytes.data(), bytes.size());
    while (written && ::ftruncate(fd, bytes.size()) != 0) {
        if (errno != EINTR)
            written = false;
    }
    written = written && Sync(fd);
    written = Close(fd) && written;
    return written ? TWriteOutcome::Written : TWriteOutcome::WriteFailed;
}

} // namespace

std::optional<QByteArray> SystemPath(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)) || !QStringView(path).isValidUtf16())
        return std::nullopt;
    return QFile::encodeName(path);
}

TWriteOutcome WriteFileAtomically(const QString &path, QByteArrayView bytes)
{
    const std::optional<QByteArray> encoded = SystemPath(path);
    if (!encoded)
        return TWriteOutcome::CannotCreate;
    const std::optional<QByteArray> target = FinalTarget(*encoded);
    if (!target)
        return TWriteOutcome::CannotCreate;
    const QByteArray directory = DirectoryOf(*target);
    const QByteArray name = NameOf(*target);
    if (name.isEmpty())
        return TWriteOutcome::CannotCreate;

    struct stat existing;
    bool exists = true;
    if (::stat(target->constData(), &existing) != 0) {
        if (errno != ENOENT)
            return TWriteOutcome::CannotCreate;
        exists = false;
    }
    if (exists) {
        if (!S_ISREG(existing.st_mode))
            return TWriteOutcome::CannotCreate;
        // A file without its owner's write bit is read-only for everyone, root included;
        // otherwise the process must itself be allowed to write it.
        if ((existing.st_mode & S_IWUSR) == 0 ||
            ::faccessat(AT_FDCWD, target->constData(), W_OK, AT_EACCESS) != 0)
            return TWriteOutcome::CannotCreate;
    }

    // A temporary file there could be neither renamed nor removed.
    if (IsAppendOnly(directory))
        return exists ? WriteInPlace(*target, bytes) : TWriteOutcome::CannotCreate;

    // A new file gets the usual 0666 less the umask from the kernel; a replacement starts
    // private and takes the old file's bits below.
    QByteArray temporaryPath;
    const int fd = CreateTemporary(directory, name, exists ? 0600 : 0666, temporaryPath);
    if (fd < 0) {
        if (IsWriteError(errno))
            return TWriteOutcome::WriteFailed;
        if (exists && (errno == EACCES || errno == EPERM))
            return WriteInPlace(*target, bytes);
        return TWriteOutcome::CannotCreate;
    }

    const auto discard = [&](TWriteOutcome outcome) {
        ::close(fd);
        ::unlink(temporaryPath.constData());
        return outcome;
    };

    if (exists) {
        // Owner first: changing it clears set-user-ID bits that the mode below restores. A
        // process that may not give the file away still tries to keep the group.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 &&
            ::fchown(fd, uid_t(-1), existing.st_gid) != 0) {
            // Kept as this process's: the old owner cannot be restored without privilege.
        }
        // The mode last: on a file with an access control list it sets the list's mask, which
        // is what the old file's group bits hold.
        if (!KeepAccessControlList(*target, fd) || ::fchmod(fd, existing.st_mode & 07777) != 0)
            return discard(TWriteOutcome::CannotCreate);
    }
    if (!WriteAll(fd, bytes.data(), bytes.size()) || !Sync(fd))
        return discard(TWriteOutcome::WriteFailed);
    if (!Close(fd)) {
        ::unlink(temporaryPath.constData());
        return TWriteOutcome::WriteFailed;
    }
    if (::rename(temporaryPath.constData(), target->constData()) != 0) {
        const int error = errno;
        ::unlink(temporaryPath.constData());
        if (IsWriteError(error))
            return TWriteOutcome::WriteFailed;
        // Another user's writable file in a sticky directory such as /tmp may be written but
        // not replaced.
        if (error == EPERM || error == EACCES)
            return WriteInPlace(*target, bytes);
        return TWriteOutcome::CannotCreate;
    }
    // The text is in place by now; a directory that cannot be synced still makes this a failed
    // save, since the rename may not survive a crash.
    return SyncDirectory(directory) ? TWriteOutcome::Written : TWriteOutcome::WriteFailed;
}
