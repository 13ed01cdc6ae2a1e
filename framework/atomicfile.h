#pragma once

#include <QByteArrayView>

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
// bits (and its owner and group where the process may) and renamed over it; the directory is
// synced last. A symbolic link is followed to its final target and stays a link.
// CannotCreate: the target is not a regular file, is read-only (no owner write bit, which holds
// for root too, or not writable by this process), sits in a missing directory, or is a link loop.
// WriteFailed: a write, flush or sync stopped short, a full disk included.
// Where the directory is not writable but the file is, the file is written in place once the
// file system is known to have room for all of the bytes.
TWriteOutcome WriteFileAtomically(const QString &path, QByteArrayView bytes);
