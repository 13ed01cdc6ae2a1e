#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <vector>

// Bytes of editor text that never change once written (they may only grow at the end), with an
// index of their line feeds: for every kilobyte, how many line feeds come before it. The index
// costs four bytes a kilobyte, whatever the length of the lines, and still finds the n-th line
// feed or counts those in a range by looking at no more than two kilobytes of the text.
class TTextBuffer
{
public:
    // The stretch of bytes each entry of the index counts.
    static constexpr qint64 IndexStep = 1024;

    TTextBuffer() = default;
    // Takes the bytes as they are: editor bytes, lines ended by LF.
    explicit TTextBuffer(QByteArray bytes);
    // The same with its index counted already: stepBreaks[c] the line feeds in the c-th stretch
    // of IndexStep bytes, one for every whole stretch, and breaks those in all the bytes.
    TTextBuffer(QByteArray bytes, const std::vector<quint32> &stepBreaks, qint64 breaks);

    qint64 Size() const { return FBytes.size(); }
    // The bytes, to share with a reader on another thread: appending to them while they are
    // shared copies them first, so the reader's bytes stay as they were.
    const QByteArray &Bytes() const { return FBytes; }
    const char *Data() const { return FBytes.constData(); }
    QByteArrayView View(qint64 from, qint64 length) const
    {
        return QByteArrayView(FBytes.constData() + from, length);
    }
    // Room left for appending without moving the bytes.
    qint64 Room() const { return FBytes.capacity() - FBytes.size(); }
    void Reserve(qint64 capacity) { FBytes.reserve(capacity); }
    void Append(QByteArrayView bytes);

    // Line feeds in [from, to).
    qint64 CountBreaks(qint64 from, qint64 to) const
    {
        return BreaksBefore(to) - BreaksBefore(from);
    }
    // The position of the n-th line feed (n >= 1) at or after from; there must be one.
    qint64 FindBreak(qint64 from, qint64 n) const;

private:
    qint64 BreaksBefore(qint64 position) const;

    QByteArray FBytes;
    // FChunkBreaks[c]: the line feeds before byte c * ChunkSize, for every chunk start up to the
    // end of the bytes.
    std::vector<quint32> FChunkBreaks{0};
    qint64 FBreaks = 0;
};

namespace TextBytes {

// Line feeds in the bytes.
qint64 CountLineFeeds(const char *bytes, qint64 length);

// File bytes -> editor bytes, in place: each CR LF, each other CR and each other LF becomes one
// LF (so LF CR is two). Nothing else changes.
void JoinLineBreaks(QByteArray &bytes);
// The same for the length bytes at data, a CR at their end counting as one without an LF;
// returns the length of the joined bytes, which begin at data. What lies beyond them, up to
// length, is left over from the bytes before the join.
qint64 JoinLineBreaks(char *data, qint64 length);

// Editor bytes -> file bytes: each LF becomes CR LF, written to out, which has room for
// length + CountLineFeeds(bytes, length) bytes. Returns the end of what was written.
char *SplitLineBreaks(const char *bytes, qint64 length, char *out);

} // namespace TextBytes
