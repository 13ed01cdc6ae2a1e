#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

class QString;
class TResolvedPath;
struct stat;

// A file as a path showed it at one moment: which directory and name the path led to (through
// any links), and whether a file was there and which one, with its size and modification time.
// Two sights are equal only when the path led to the same place and found the same file, of the
// same size, last modified at the same nanosecond: a file changed in place, replaced, removed, or
// a link that now leads elsewhere all make them differ.
struct TFileSight
{
    quint64 DirectoryDevice = 0;
    quint64 DirectoryInode = 0;
    QByteArray Name;
    bool Exists = false;
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = 0;
    qint64 ModifiedNs = 0;

    bool operator==(const TFileSight &other) const = default;
};

// The sight of name in the directory described by directory: file describes the file there, or
// is null when there is none.
TFileSight SightOf(const struct stat &directory, const QByteArray &name, const struct stat *file);

// What the resolved place holds now; nothing when it cannot be looked at.
std::optional<TFileSight> LookAt(const TResolvedPath &place);

// Where the path leads now (links followed as TResolvedPath allows) and what is there; nothing
// when the path cannot be followed or looked at.
std::optional<TFileSight> LookAtFile(const QString &path);
