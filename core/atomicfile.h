#pragma once

#include "core/filecontent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

class QString;
struct TFileSight;

enum class TWriteOutcome
{
    Written,
    CannotCreate,
    WriteFailed,
    // The path no longer leads to the file expected; nothing was written.
    Changed
};

// Replaces the file's content with the content given (produced a piece at a time, never held
// whole) so that a failure leaves the previous file intact.
//
// The bytes go to a new file beside the target, which is synced, given the target's permission
// bits and access control list (and its owner and group where the process may) and only then
// takes the target's place; the directory is synced last. Where the file system allows it, the
// new file has no name until it is complete (O_TMPFILE): it is linked to the name of a new
// target, or to a fresh temporary name that is at once renamed over an existing one, both calls
// made by a helper process that a kill of the program does not end, so that a save killed at any
// moment leaves no file behind. Elsewhere it is a hidden temporary file, renamed over the target,
// which a killed save cannot remove. A symbolic link is followed to its final target, where the
// protected-links rule allows (see TResolvedPath), and stays a link; the file is then reached
// through the directory that was walked to, never through a name that could be redirected.
// CannotCreate: the target is not a regular file, is read-only (no owner write bit, which holds
// for root too, or not writable by this process), sits in a missing directory, or is a link loop
// or a link that may not be followed; or a new file in a directory that is not writable or is
// append-only.
// WriteFailed: a write, flush, sync, the link or the rename stopped short, a full disk or an I/O
// error.
// Where the directory is not writable or is append-only, or the target cannot be renamed over
// (a file that is itself a mount point), but the file is writable, the file is written in place
// once the file system has room for all of the bytes beyond the blocks the file already holds.
//
// expected: when given, the write goes ahead only while the path still shows that sight. It is
// checked before anything is written and again right before the new file replaces the target
// (or the file is opened to be written in place); otherwise, and when the path can no longer be
// followed at all, nothing is written: Changed.
// written: when given, receives the sight of the target after the write, whenever the target
// may have been changed (also by a write in place that stopped short); otherwise it is left as
// it was.
TWriteOutcome WriteFileAtomically(const QString &path, const TFileContent &content,
                                  const TFileSight *expected = nullptr,
                                  TFileSight *written = nullptr);
TWriteOutcome WriteFileAtomically(const QString &path, QByteArrayView bytes,
                                  const TFileSight *expected = nullptr,
                                  TFileSight *written = nullptr);
