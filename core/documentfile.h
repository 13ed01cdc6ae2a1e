#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

class QString;

// The editor's capacity: a larger file is refused before it is read.
constexpr qint64 MemoCapacity = 256LL * 1024 * 1024;

// Reads a whole document file. Fails with "Cannot open file %s" when it cannot be opened or read
// or is not a regular file (a directory, FIFO or device is refused without waiting on it), and
// with "Text exceeds memo capacity" when it is larger than capacity, which is decided from
// its size before reading. A file that reports no size (those under /proc) is read to its end,
// within the same bound and without waiting: one that would wait for data cannot be opened.
QByteArray ReadDocumentFile(const QString &path, qint64 capacity = MemoCapacity);

// Saves a document through WriteFileAtomically, failing with "Cannot create file %s" or
// "Stream write error".
void WriteDocumentFile(const QString &path, QByteArrayView bytes);
