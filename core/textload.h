#pragma once

#include "core/textstore.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

class QString;

// A document file read for the editor: its bytes with their line breaks joined, which the store
// takes as its loaded buffer without copying them.
//
// The line breaks are joined while the file is read, a stretch of the bytes at a time, each
// stretch in place and apart from the others, on a few threads beside the one that reads, so
// that the bytes are joined while they are still in the cache and the work is done by the time
// the last of them comes. Where the file's bytes cannot pass the capacity, those threads also
// read the stretches, each at its own offset. A stretch that loses bytes to the join (a CR
// before an LF) keeps what is left of its old bytes after its joined ones, so the text is a
// piece for each such stretch rather than one. The index of line feeds is counted in the same
// pass.
struct TLoadedText
{
    // The buffer: each stretch's joined bytes, then what is left over of it.
    QByteArray Bytes;
    // The text, in order: the joined bytes of the stretches, those that follow each other in the
    // buffer in one piece.
    std::vector<TTextPiece> Pieces;
    // The line feeds in each whole stretch of TTextBuffer::IndexStep bytes of the buffer, and in
    // all of it.
    std::vector<quint32> StepBreaks;
    qint64 BufferBreaks = 0;
};

// Reads a document file as ReadDocumentFile does (the same failures, the capacity decided from
// its size before reading and then as soon as the bytes read pass it) and joins its line breaks
// as TextBytes::JoinLineBreaks does. stretch is the size of the parts that are joined apart
// (rounded up to TTextBuffer::IndexStep), threads the most threads that join them besides the
// reading one; the defaults suit the machine.
TLoadedText LoadDocumentText(const QString &path, qint64 capacity, qint64 stretch = 0,
                             int threads = -1);

// The same for a file's bytes already in memory, which the join is given readSize bytes at a
// time as a read would give them, with no capacity: for checking the join against
// TextBytes::JoinLineBreaks.
TLoadedText JoinDocumentText(QByteArray bytes, qint64 readSize, qint64 stretch, int threads);
