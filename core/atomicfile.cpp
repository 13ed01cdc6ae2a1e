#include "core/atomicfile.h"

#include "core/descriptor.h"
#include "core/filesight.h"
#include "core/resolvedpath.h"
#include "core/systempath.h"
#include "core/temporaryfiles.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The part of the target's name that goes into the temporary name, so that the whole stays
// within the 255 bytes a name may have.
constexpr qsizetype MaxNameInTemporary = 200;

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

// Writes the content as it is produced; false when a write failed or the content did not come
// to the size it announced.
bool WriteContent(int fd, const TFileContent &content)
{
    qint64 written = 0;
    const bool taken = content.Produce([&](QByteArrayView piece) {
        if (!WriteAll(fd, piece.data(), piece.size()))
            return false;
        written += piece.size();
        return true;
    });
    if (taken && written != content.Size)
        errno = EIO;
    return taken && written == content.Size;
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
bool SyncDirectory(int directory)
{
    const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true; // a directory the process may search but not read: nothing more to do
    const bool synced = Sync(fd) || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return synced;
}

// Gives the new file the access control list of the file it replaces (reached through its own
// descriptor), or none where that had none (the directory's default list may have given it one),
// so that a save never grants access the old file did not: without its list, the file's group
// would get the list's mask.
bool KeepAccessControlList(int target, int fd)
{
    static constexpr char Attribute[] = "system.posix_acl_access";
    // The descriptor's entry in /proc leads to exactly that file, whatever its name is now.
    const QByteArray source = "/proc/self/fd/" + QByteArray::number(target);
    QByteArray list;
    for (;;) {
        const ssize_t size = ::getxattr(source.constData(), Attribute, nullptr, 0);
        if (size < 0) {
            // Without /proc the list cannot be read; the new file then has none.
            if (errno != ENODATA && errno != ENOTSUP && errno != ENOENT)
                return false;
            return ::fremovexattr(fd, Attribute) == 0 || errno == ENODATA || errno == ENOTSUP;
        }
        list.resize(size);
        const ssize_t got = ::getxattr(source.constData(), Attribute, list.data(), list.size());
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
bool IsAppendOnly(int directory)
{
    const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool appendOnly = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL);
    ::close(fd);
    return appendOnly;
}

quint64 RandomNumber()
{
    quint64 number = 0;
    if (::getrandom(&number, sizeof number, GRND_NONBLOCK) == sizeof number)
        return number;
    // Only the name depends on it, and a name in use is simply tried again.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_nsec) * 6364136223846793005ULL + quint64(::getpid()) +
           quint64(now.tv_sec);
}

// Creates a new, empty file beside the target under a name nobody else uses.
int CreateTemporary(int directory, const QByteArray &name, mode_t mode, QByteArray &temporaryName)
{
    const QByteArray stem = '.' + name.left(MaxNameInTemporary) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryName = stem + QByteArray::number(RandomNumber(), 36);
        const int fd = ::openat(directory, temporaryName.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A new file without a name in a directory (O_TMPFILE), which exists only while a descriptor
// holds it: a save that is killed or fails leaves nothing behind. Fd is open for writing; Path,
// a descriptor that holds the file but cannot write it, is what the file is named through, and
// stays open after Fd is closed (whose close may report a deferred write error).
struct TUnnamedFile
{
    int Fd = -1;
    TDescriptor Path{-1};
    // The file system has no files without a name, or they cannot be named here (no /proc):
    // the save goes through a named temporary file instead.
    bool Unsupported = false;
};

void CreateUnnamed(int directory, mode_t mode, TUnnamedFile &file)
{
    file.Fd = ::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (file.Fd < 0) {
        // EISDIR: a kernel that does not know O_TMPFILE; the others: a file system without it.
        file.Unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        return;
    }
    // A file without a name is given one through its entry in /proc; without /proc it could
    // only be written and lost.
    const QByteArray entry = "/proc/self/fd/" + QByteArray::number(file.Fd);
    file.Path.Reset(::open(entry.constData(), O_PATH | O_CLOEXEC));
    struct stat written, held;
    if (file.Path.Get() < 0 || ::fstat(file.Fd, &written) != 0 ||
        ::fstat(file.Path.Get(), &held) != 0 || written.st_ino != held.st_ino ||
        written.st_dev != held.st_dev) {
        ::close(file.Fd);
        file.Fd = -1;
        file.Unsupported = true;
    }
}

// Giving a finished unnamed file the target's name. A name that exists cannot be replaced by a
// link, so the file is linked to a fresh temporary name and that is renamed over the target.
// Kept to plain system calls and memory prepared beforehand: it may run in a helper process
// that shares this one's memory (see RunNaming).
struct TNaming
{
    char Source[32] = {}; // /proc/self/fd/N of the file's descriptor
    int Directory = -1;
    const char *Temporary = nullptr;
    const char *Name = nullptr;
    int LinkError = 0;
    int RenameError = 0;
    bool Finished = false;
};

void LinkAndRename(TNaming &naming)
{
    if (::linkat(AT_FDCWD, naming.Source, naming.Directory, naming.Temporary, AT_SYMLINK_FOLLOW) !=
        0) {
        naming.LinkError = errno;
    } else if (::renameat(naming.Directory, naming.Temporary, naming.Directory, naming.Name) != 0) {
        naming.RenameError = errno;
        ::unlinkat(naming.Directory, naming.Temporary, 0);
    }
    naming.Finished = true;
}

int RunNaming(void *naming)
{
    LinkAndRename(*static_cast<TNaming *>(naming));
    return 0;
}

constexpr size_t NamingStackSize = 256 * 1024;

// Runs the link and the rename in a helper process that shares this one's memory and
// descriptors, while this thread sleeps until it has ended (as vfork does). A kill of the
// program between the two calls (kill -9, the end of a session) does not end the helper, which
// finishes both, so no temporary name is left behind. The helper takes no signal at all, so
// none of the program's handlers can run in it; none is sent at its end either, so nothing else
// reaps it. Where no helper can be started, the two calls run here, one right after the other.
void Name(TNaming &naming)
{
    void *stack = ::mmap(nullptr, NamingStackSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        LinkAndRename(naming);
        return;
    }
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t helper = ::clone(RunNaming, static_cast<char *>(stack) + NamingStackSize,
                                 CLONE_VM | CLONE_FILES | CLONE_VFORK, &naming);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (helper > 0) {
        int status = 0;
        while (::waitpid(helper, &status, __WALL) < 0 && errno == EINTR) {
        }
    }
    ::munmap(stack, NamingStackSize);
    if (helper <= 0)
        LinkAndRename(naming);
}

// Gives the finished unnamed file the target's name; 0, or the errno of the call that failed.
// A new target is simply linked; an existing one is replaced as described at TNaming.
int NameUnnamed(const TUnnamedFile &file, int directory, const QByteArray &name,
                const struct stat &made, bool exists)
{
    TNaming naming;
    std::snprintf(naming.Source, sizeof naming.Source, "/proc/self/fd/%d", file.Path.Get());
    naming.Directory = directory;
    naming.Name = name.constData();
    if (!exists) {
        if (::linkat(AT_FDCWD, naming.Source, directory, naming.Name, AT_SYMLINK_FOLLOW) == 0)
            return 0;
        // A file of that name appeared meanwhile: it is replaced, as a rename would.
        if (errno != EEXIST)
            return errno;
    }
    const QByteArray stem = '.' + name.left(MaxNameInTemporary) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temporary = stem + QByteArray::number(RandomNumber(), 36);
        naming.Temporary = temporary.constData();
        naming.LinkError = naming.RenameError = 0;
        naming.Finished = false;
        // The program is ending and has given up its saves: none may take its place now. Noted,
        // the name is removed by the end of the program should this process end between the
        // link and the rename without a helper.
        if (!TemporaryFiles::Add(directory, temporary))
            return EIO;
        Name(naming);
        TemporaryFiles::Forget(temporary);
        if (!naming.Finished) {
            // The helper was killed on its own: the target is this file now, or the name it
            // may have been given goes.
            struct stat now;
            if (::fstatat(directory, naming.Name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                now.st_ino == made.st_ino && now.st_dev == made.st_dev)
                return 0;
            ::unlinkat(directory, naming.Temporary, 0);
            return EIO;
        }
        if (naming.LinkError == EEXIST)
            continue;
        return naming.LinkError != 0 ? naming.LinkError : naming.RenameError;
    }
    return EEXIST;
}

// What the place shows now, for the check right before the target is replaced.
std::optional<TFileSight> SightNow(const struct stat &directory, int directoryFd,
                                   const QByteArray &name)
{
    struct stat file;
    if (::fstatat(directoryFd, name.constData(), &file, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return std::nullopt;
        return SightOf(directory, name, nullptr);
    }
    return SightOf(directory, name, &file);
}

// Blocks the file system still needs for size bytes in a file that already holds some.
unsigned long long MissingBlocks(const struct stat &file, const struct statvfs &space,
                                 qsizetype size)
{
    const unsigned long long blockSize =
        std::max<unsigned long long>(space.f_frsize ? space.f_frsize : space.f_bsize, 1);
    const unsigned long long needed = ((unsigned long long)(size) + blockSize - 1) / blockSize;
    // st_blocks counts 512-byte units whatever the file system's block size.
    const unsigned long long held = (unsigned long long)(file.st_blocks) * 512 / blockSize;
    return needed > held ? needed - held : 0;
}

// The text goes over the existing file itself, for a file that is writable where it cannot be
// replaced. Room for all of it is made sure of first, so that a full disk is found before the
// first byte is overwritten. The file is opened through the walked-to directory without
// following a link, so it is the file that was checked.
TWriteOutcome WriteInPlace(const TResolvedPath &place, const struct stat &directory,
                           const TFileContent &content, const TFileSight *expected,
                           TFileSight *written)
{
    const int fd = ::openat(place.Directory(), place.Name().constData(),
                            O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return TWriteOutcome::CannotCreate;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return TWriteOutcome::CannotCreate;
    }
    if (expected && SightOf(directory, place.Name(), &info) != *expected) {
        ::close(fd);
        return TWriteOutcome::Changed;
    }
    // Only the blocks free for every user count: whether blocks reserved for root are usable
    // depends on capabilities and mount options that being root does not tell.
    struct statvfs space;
    if (::fstatvfs(fd, &space) != 0 || space.f_bavail < MissingBlocks(info, space, content.Size)) {
        ::close(fd);
        return TWriteOutcome::WriteFailed;
    }
    // The blocks are taken before anything is overwritten, which also honours quotas that the
    // free-space figure does not show. A file system that cannot do this relies on that figure.
    if (content.Size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(content.Size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        ::close(fd);
        return TWriteOutcome::WriteFailed;
    }
    bool done = WriteContent(fd, content);
    while (done && ::ftruncate(fd, off_t(content.Size)) != 0) {
        if (errno != EINTR)
            done = false;
    }
    done = done && Sync(fd);
    // From the first byte on, the file is this write's, finished or not.
    if (written && ::fstat(fd, &info) == 0)
        *written = SightOf(directory, place.Name(), &info);
    done = Close(fd) && done;
    return done ? TWriteOutcome::Written : TWriteOutcome::WriteFailed;
}

} // namespace

TWriteOutcome WriteFileAtomically(const QString &path, QByteArrayView bytes,
                                  const TFileSight *expected, TFileSight *written)
{
    return WriteFileAtomically(path, TFileContent::Of(bytes), expected, written);
}

TWriteOutcome WriteFileAtomically(const QString &path, const TFileContent &content,
                                  const TFileSight *expected, TFileSight *written)
{
    const std::optional<QByteArray> encoded = SystemPath(path);
    if (!encoded)
        return TWriteOutcome::CannotCreate;
    // A path that no longer leads anywhere, or only through a link that may not be followed,
    // does not show the file expected either.
    const std::optional<TResolvedPath> place = TResolvedPath::Resolve(*encoded);
    if (!place)
        return expected ? TWriteOutcome::Changed : TWriteOutcome::CannotCreate;
    const int directory = place->Directory();
    const QByteArray &name = place->Name();
    struct stat directoryInfo;
    if (::fstat(directory, &directoryInfo) != 0)
        return TWriteOutcome::CannotCreate;

    // The file there now, held by a descriptor that reaches it whatever happens to its name.
    const TDescriptor current(
        ::openat(directory, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat existing;
    const bool exists = current.Get() >= 0;
    if (!exists && errno != ENOENT)
        return TWriteOutcome::CannotCreate;
    if (exists && ::fstat(current.Get(), &existing) != 0)
        return TWriteOutcome::CannotCreate;
    if (expected && SightOf(directoryInfo, name, exists ? &existing : nullptr) != *expected)
        return TWriteOutcome::Changed;
    if (exists) {
        // Not a regular file (a link here appeared after the walk and is not followed).
        if (!S_ISREG(existing.st_mode))
            return TWriteOutcome::CannotCreate;
        // A file without its owner's write bit is read-only for everyone, root included;
        // otherwise the process must itself be allowed to write it.
        if ((existing.st_mode & S_IWUSR) == 0 ||
            ::faccessat(directory, name.constData(), W_OK, AT_EACCESS) != 0)
            return TWriteOutcome::CannotCreate;
    }

    // A temporary file there could be neither renamed nor removed.
    if (IsAppendOnly(directory))
        return exists ? WriteInPlace(*place, directoryInfo, content, expected, written)
                      : TWriteOutcome::CannotCreate;

    // A new file gets the usual 0666 less the umask from the kernel; a replacement starts
    // private and takes the old file's bits below. The text goes into a file without a name where
    // the file system has them, and into a hidden temporary file elsewhere.
    const mode_t mode = exists ? 0600 : 0666;
    // What errno says when the new file could not be made.
    const auto notMade = [&] {
        if (IsWriteError(errno))
            return TWriteOutcome::WriteFailed;
        if (exists && (errno == EACCES || errno == EPERM))
            return WriteInPlace(*place, directoryInfo, content, expected, written);
        return TWriteOutcome::CannotCreate;
    };
    TUnnamedFile unnamed;
    CreateUnnamed(directory, mode, unnamed);
    if (unnamed.Fd < 0 && !unnamed.Unsupported)
        return notMade();
    QByteArray temporary;
    const int fd = unnamed.Fd >= 0 ? unnamed.Fd : CreateTemporary(directory, name, mode, temporary);
    if (fd < 0)
        return notMade();
    const auto removeTemporary = [&] {
        if (temporary.isEmpty())
            return;
        ::unlinkat(directory, temporary.constData(), 0);
        TemporaryFiles::Forget(temporary);
    };
    // The program is ending and has given up its saves: none may start. (A file without a name
    // goes with its descriptors.)
    if (temporary.isEmpty() ? TemporaryFiles::Abandoned()
                            : !TemporaryFiles::Add(directory, temporary)) {
        ::close(fd);
        if (!temporary.isEmpty())
            ::unlinkat(directory, temporary.constData(), 0);
        return TWriteOutcome::WriteFailed;
    }
    const auto discard = [&](TWriteOutcome outcome) {
        ::close(fd);
        removeTemporary();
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
        if (!KeepAccessControlList(current.Get(), fd) ||
            ::fchmod(fd, existing.st_mode & 07777) != 0)
            return discard(TWriteOutcome::CannotCreate);
    }
    struct stat made;
    if (!WriteContent(fd, content) || !Sync(fd) || ::fstat(fd, &made) != 0)
        return discard(TWriteOutcome::WriteFailed);
    if (!Close(fd)) {
        removeTemporary();
        return TWriteOutcome::WriteFailed;
    }
    // The last look, right before the new file takes the target's place: what another program
    // does to the target after it is replaced by this text, which is the one window no rename can
    // close.
    if (expected) {
        const std::optional<TFileSight> now = SightNow(directoryInfo, directory, name);
        if (!now || *now != *expected) {
            removeTemporary();
            return TWriteOutcome::Changed;
        }
    }
    int error = 0;
    if (temporary.isEmpty()) {
        error = NameUnnamed(unnamed, directory, name, made, exists);
    } else if (::renameat(directory, temporary.constData(), directory, name.constData()) != 0) {
        error = errno;
        removeTemporary();
    }
    if (error != 0) {
        if (IsWriteError(error))
            return TWriteOutcome::WriteFailed;
        // Another user's writable file in a sticky directory such as /tmp may be written but
        // not replaced; a file that is a mount point of its own (a bind-mounted file) cannot be
        // renamed over at all.
        if (exists && (error == EPERM || error == EACCES || error == EBUSY || error == EXDEV))
            return WriteInPlace(*place, directoryInfo, content, expected, written);
        return TWriteOutcome::CannotCreate;
    }
    if (!temporary.isEmpty())
        TemporaryFiles::Forget(temporary);
    // The renamed file keeps its inode, size and modification time.
    if (written)
        *written = SightOf(directoryInfo, name, &made);
    // The text is in place by now; a directory that cannot be synced still makes this a failed
    // save, since the rename may not survive a crash.
    return SyncDirectory(directory) ? TWriteOutcome::Written : TWriteOutcome::WriteFailed;
}
