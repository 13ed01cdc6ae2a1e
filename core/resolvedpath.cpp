#include "core/resolvedpath.h"

#include "core/descriptor.h"

#include <QList>

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Links followed before a chain counts as a loop: the kernel's own limit.
constexpr int MaxLinkHops = 40;

int OpenStart(bool absolute)
{
    return ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Puts the names of path in front of the names still to walk.
void PushFront(std::deque<QByteArray> &names, const QByteArray &path)
{
    const QList<QByteArray> parts = path.split('/');
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        if (!part->isEmpty() && *part != ".")
            names.push_front(*part);
        else if (part == parts.crbegin() && parts.size() > 1)
            names.push_front(QByteArrayLiteral(".")); // a trailing slash: this must be a directory
    }
}

// The kernel's protected-links rule (fs.protected_symlinks): in a sticky, world-writable
// directory a link is followed only by its owner or when the directory's owner owns it too.
bool MayFollow(int directory, const struct stat &link)
{
    if (link.st_uid == ::geteuid())
        return true;
    struct stat holder;
    if (::fstat(directory, &holder) != 0)
        return false;
    if ((holder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return holder.st_uid == link.st_uid;
}

std::optional<QByteArray> ReadLinkAt(int directory, const QByteArray &name)
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    for (;;) {
        const ssize_t length =
            ::readlinkat(directory, name.constData(), buffer.data(), size_t(buffer.size()));
        if (length < 0)
            return std::nullopt;
        if (length < buffer.size()) {
            buffer.truncate(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::optional<TResolvedPath> TResolvedPath::Resolve(const QByteArray &path)
{
    if (path.isEmpty() || path.contains('\0')) {
        errno = ENOENT;
        return std::nullopt;
    }
    TDescriptor directory(OpenStart(path.startsWith('/')));
    if (directory.Get() < 0)
        return std::nullopt;
    std::deque<QByteArray> names;
    PushFront(names, path);
    int hops = 0;
    while (!names.empty()) {
        const QByteArray name = std::move(names.front());
        names.pop_front();
        const bool last = names.empty();
        if (name == "." || name == "..") {
            // "." stands only where a trailing slash asked for a directory; either way the path
            // ends in a directory, which is never a file to read or write.
            if (last) {
                errno = EISDIR;
                return std::nullopt;
            }
            if (name == ".")
                continue;
            const int parent = ::openat(directory.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (parent < 0)
                return std::nullopt;
            directory.Reset(parent);
            continue;
        }
        struct stat info;
        if (::fstatat(directory.Get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last)
                return TResolvedPath(directory.Release(), name);
            return std::nullopt;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++hops > MaxLinkHops) {
                errno = ELOOP;
                return std::nullopt;
            }
            if (!MayFollow(directory.Get(), info)) {
                errno = EACCES;
                return std::nullopt;
            }
            const std::optional<QByteArray> target = ReadLinkAt(directory.Get(), name);
            if (!target)
                return std::nullopt;
            if (target->isEmpty()) {
                errno = ENOENT;
                return std::nullopt;
            }
            if (target->startsWith('/')) {
                directory.Reset(OpenStart(true));
                if (directory.Get() < 0)
                    return std::nullopt;
            }
            PushFront(names, *target);
            continue;
        }
        if (last)
            return TResolvedPath(directory.Release(), name);
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return std::nullopt;
        }
        const int next = ::openat(directory.Get(), name.constData(),
                                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // The directory was replaced by a link since it was looked at: look again, counted
            // like a link so that a name that keeps changing cannot hold the walk forever.
            if ((errno == ENOTDIR || errno == ELOOP) && ++hops <= MaxLinkHops) {
                names.push_front(name);
                continue;
            }
            return std::nullopt;
        }
        directory.Reset(next);
    }
    errno = EISDIR; // the path named the starting directory itself
    return std::nullopt;
}

TResolvedPath::TResolvedPath(TResolvedPath &&other) noexcept
    : FDirectory(std::exchange(other.FDirectory, -1)), FName(std::move(other.FName))
{
}

TResolvedPath &TResolvedPath::operator=(TResolvedPath &&other) noexcept
{
    if (this != &other) {
        if (FDirectory >= 0)
            ::close(FDirectory);
        FDirectory = std::exchange(other.FDirectory, -1);
        FName = std::move(other.FName);
    }
    return *this;
}

TResolvedPath::~TResolvedPath()
{
    if (FDirectory >= 0)
        ::close(FDirectory);
}
