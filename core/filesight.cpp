/*
 * Describes what a path leads to by combining the identity of its directory with that of the file
 * in it. LookAtFile resolves the path and hands the place to LookAt, which queries both and has
 * SightOf fill in the result. A missing file still gives a sight, while a failed query gives
 * nothing.
 */
#include "core/filesight.h"

#include "core/resolvedpath.h"
#include "core/systempath.h"

#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

TFileSight SightOf(const struct stat &directory, const QByteArray &name, const struct stat *file)
{
    TFileSight sight;
    sight.DirectoryDevice = directory.st_dev;
    sight.DirectoryInode = directory.st_ino;
    sight.Name = name;
    // Without a file the remaining fields stay zero, so two sights of the same empty place compare
    // equal.
    if (file) {
        sight.Exists = true;
        sight.Device = file->st_dev;
        sight.Inode = file->st_ino;
        sight.Size = file->st_size;
        sight.ModifiedNs = qint64(file->st_mtim.tv_sec) * 1000000000 + file->st_mtim.tv_nsec;
    }
    return sight;
}

std::optional<TFileSight> LookAt(const TResolvedPath &place)
{
    struct stat directory;
    if (::fstat(place.Directory(), &directory) != 0)
        return std::nullopt;
    struct stat file;
    // The name is looked up from the open directory, so both records concern the same one even if
    // it is renamed meanwhile. A link found there is described itself, not followed.
    if (::fstatat(place.Directory(), place.Name().constData(), &file, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return std::nullopt;
        return SightOf(directory, place.Name(), nullptr);
    }
    return SightOf(directory, place.Name(), &file);
}

std::optional<TFileSight> LookAtFile(const QString &path)
{
    const std::optional<QByteArray> encoded = SystemPath(path);
    if (!encoded)
        return std::nullopt;
    const std::optional<TResolvedPath> place = TResolvedPath::Resolve(*encoded);
    if (!place)
        return std::nullopt;
    return LookAt(*place);
}
