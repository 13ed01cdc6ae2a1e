#pragma once

#include "core/regularfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

class QString;
struct TFileContent;
struct TFileSight;

// Reads a whole document file. Fails with "Cannot open file %s" when it cannot be opened or read
// or is not a regular file (a directory, FIFO or device is refused without waiting on it), or is
// reached through a link that may not be followed (see TResolvedPath); and with "Text exceeds
// memo capacity" when it is larger than capacity (see TextCapacity; the editor's loads pass
// TTextStore::LoadCapacity()), which is decided from its size before reading, or its line breaks
// made CR LF would take it beyond that, which is decided while reading: the read stops as soon
// as the bytes read so far pass the capacity. A file that reports no size (those under /proc) is
// read to its end, within the same bound and without waiting: one that would wait for data
// cannot be opened.
QByteArray ReadDocumentFile(const QString &path, qint64 capacity);

// Fails as ReadDocumentFile does for a read of path that ended in state (anything but Read).
[[noreturn]] void FailDocumentRead(TReadState state, const QString &path);

// The size of bytes once every line break is CR LF, the size of the file that the editor's
// text made from them gives.
qint64 SizeWithCrLfBreaks(QByteArrayView bytes);

// The same for bytes that come a part at a time: after each Add, Size() is the size of
// everything added so far once its line breaks are CR LF (SizeWithCrLfBreaks of it in one
// piece). It never shrinks as more bytes come, so a text can be refused as soon as it passes.
class TCrLfSize
{
public:
    // Takes the bytes that follow those added before.
    void Add(QByteArrayView bytes);
    // The same for bytes counted already: their size with CR LF breaks (a CR at their end
    // counted as a line break of its own), and whether they begin with an LF and end with a CR.
    void Add(qint64 crLfSize, bool startsWithLf, bool endsWithCr);
    qint64 Size() const { return FSize; }

private:
    qint64 FSize = 0;
    // The bytes so far end with a CR, counted as a line break of its own until an LF follows.
    bool FEndsWithCr = false;
};

// Saves a document through WriteFileAtomically, failing with "Cannot create file %s" or
// "Stream write error". written receives the target's sight whenever the write may have changed
// it, also when it then fails.
void WriteDocumentFile(const QString &path, const TFileContent &content,
                       TFileSight *written = nullptr);
void WriteDocumentFile(const QString &path, QByteArrayView bytes, TFileSight *written = nullptr);

// The same, but only while the path still shows the sight expected (see WriteFileAtomically);
// false, with nothing written, when it does not. written receives the target's sight whenever
// the write may have changed it, also when it then fails.
bool WriteDocumentFileIfUnchanged(const QString &path, const TFileContent &content,
                                  const TFileSight &expected, TFileSight *written);
bool WriteDocumentFileIfUnchanged(const QString &path, QByteArrayView bytes,
                                  const TFileSight &expected, TFileSight *written);
