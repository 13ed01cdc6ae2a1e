#pragma once

#include <QByteArray>
#include <optional>

// Where a path leads: the directory that holds the file it finally names, open, and that file's
// name in it. The path is walked one name at a time from the root (or the current directory),
// each step relative to the descriptor of the step before, so the file that is later opened,
// created or replaced through Directory() and Name() lies in the directory that was checked:
// nothing renamed or linked in meanwhile can redirect it.
//
// A symbolic link is followed only where the kernel's protected-links rule lets this process
// follow it, whether or not the system enforces that rule: a link in a sticky, world-writable
// directory (such as /tmp) is followed only when it belongs to this process's user or to the
// directory's owner. Otherwise, like a link loop (more than 40 links), a missing directory on the
// way or a name on the way that is no directory, the walk fails (errno says why). The last name
// need not exist; a link there is followed, so Name() is never a link the walk found.
class TResolvedPath
{
public:
    static std::optional<TResolvedPath> Resolve(const QByteArray &path);

    TResolvedPath(TResolvedPath &&other) noexcept;
    TResolvedPath &operator=(TResolvedPath &&other) noexcept;
    TResolvedPath(const TResolvedPath &) = delete;
    TResolvedPath &operator=(const TResolvedPath &) = delete;
    ~TResolvedPath();

    // A descriptor of the directory (O_PATH), for the *at() system calls.
    int Directory() const { return FDirectory; }
    const QByteArray &Name() const { return FName; }

private:
    TResolvedPath(int directory, QByteArray name) : FDirectory(directory), FName(std::move(name)) {}

    int FDirectory = -1;
    QByteArray FName;
};
