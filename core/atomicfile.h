#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

class QString;

enum class TWriteOutcome
{
    Written,
    CannotCreate,
    WriteFailed
};

// Replaces the file's content with bytes so that a failure leaves the previous file intact.
//
// The bytes go to a new file beside the target, which is synced, given the target's permission
// bits and access control list (and its owner and group where the process may) and renamed over
// it; the directory is synced last. A symbolic link is followed to its final target and stays a
// link.
// CannotCreate: the target is not a regular file, is read-only (no owner write bit, which holds
// for root too, or not writable by this process), sits in a missing directory, or is a link loop;
// or a new file in a directory that is not writable or is append-only.
// WriteFailed: a write, flush, sync or the rename stopped short, a full disk or an I/O error.
// Where the directory is not writable or is append-only but the file is writable, the file is
// written in place once the file system has given it room for all of the bytes.
TWriteOutcome WriteFileAtomically(const QString &path, QByteArrayView bytes);

// The path in the form the system calls take, or nothing for a path that no file can have and
// that would otherwise name another one: an empty path, one holding a zero character (the
// system would cut it there) or half of a surrogate pair (it would become U+FFFD).
std::optional<QByteArray> SystemPath(const QString &path);
