#pragma once

#include "core/textbuffer.h"
#include "core/textcapacity.h"
#include "core/textchange.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

class QString;
class TTextSnapshot;
struct TLoadedText;

#include <functional>
#include <memory>
#include <vector>

// One stretch of text held by a buffer of the store, and where it went in (see StreamStart).
struct TTextPiece
{
    quint32 Buffer = 0;
    qint64 Start = 0;
    qint64 Length = 0;
    qint64 Breaks = 0; // line feeds in it
    qint64 Stream = 0;
};

// Text taken out of a store, or a stretch of it, as the pieces that held it. The buffers never
// change, so keeping a span costs a few bytes whatever its length, and putting it back into the
// store it came from copies no text: this is what the editor's undo keeps.
struct TTextSpan
{
    std::vector<TTextPiece> Pieces;
    qint64 Length = 0;

    // The line feeds in it.
    qint64 Breaks() const
    {
        qint64 breaks = 0;
        for (const TTextPiece &piece : Pieces)
            breaks += piece.Breaks;
        return breaks;
    }
    // Joins more on at the end, as the text that follows this one.
    void Append(const TTextSpan &more)
    {
        Pieces.insert(Pieces.end(), more.Pieces.begin(), more.Pieces.end());
        Length += more.Length;
    }
};

// The editor's text: the bytes of a document file as the file holds them, its lines ended by one
// LF each (a file's CR LF, lone CR and lone LF all become one), nothing decoded. A file of 1 GB
// takes a little over 1 GB.
//
// The text is a sequence of pieces of buffers that never change: the file's bytes as loaded,
// and buffers that typed and pasted text is appended to. Text pasted from the store itself goes
// in as the pieces it is made of, without a copy of its bytes. The pieces are kept in a balanced
// tree (a treap) that knows the length and the line feeds of every subtree, so an edit, finding a
// line's start and finding a position's line take time that grows with the logarithm of the
// number of pieces, not with the size of the text.
//
// What holds after every operation (CheckInvariants tells where it does not):
// - every node's totals are its piece's length and line feeds plus those of its two subtrees;
// - no piece is empty, each lies within its buffer, and its count of line feeds is the count of
//   the line feeds in its bytes;
// - the tree is a heap by priority: no child has a higher priority than its parent;
// - the nodes of the tree and the free list are apart, and together they are all the nodes;
// - the loaded buffer (the first) is never written after the load, and only the last buffer
//   grows;
// - the loaded buffer holds the file's text as one piece or as several, with bytes between them
//   that are no part of the text (what the join left over);
// - every piece lies within the stream of everything that went in.
class TTextStore
{
public:
    // The largest text the store takes (see TextCapacity).
    static constexpr qint64 Capacity = TextCapacity::Bytes;

    TTextStore();
    // Takes a document file's bytes, whose line breaks are joined in place.
    explicit TTextStore(QByteArray fileBytes);
    // Takes a document file as read, its line breaks joined already, as its loaded buffer.
    explicit TTextStore(TLoadedText loaded);
    TTextStore(TTextStore &&) noexcept;
    TTextStore &operator=(TTextStore &&) noexcept;
    ~TTextStore();

    // Reads a document file into a store. Fails as ReadDocumentFile does, with the capacity
    // given or that of LoadCapacity().
    static TTextStore FromFile(const QString &path);
    static TTextStore FromFile(const QString &path, qint64 capacity);
    // The size of the largest file a load may take now: the capacity, or less when the memory
    // available would not hold it.
    static qint64 LoadCapacity();

    // Size in bytes, each line break counting one.
    qint64 Size() const;
    qint64 LineCount() const;
    // The size of the file the text makes, each line break two bytes.
    qint64 FileSize() const { return Size() + LineCount() - 1; }
    // The position of the line's first byte, and of its end (its LF, or the end of the text).
    qint64 LineStart(qint64 line) const;
    qint64 LineEnd(qint64 line) const;
    // The line that holds the byte at position (position == Size() is in the last line).
    qint64 LineOf(qint64 position) const;
    // The end of the line with its line break: the position after its LF (the end of the text
    // for the last line), what a triple click selects and a screen reader's paragraph holds.
    qint64 LineEndWithBreak(qint64 line) const
    {
        const qint64 end = LineEnd(line);
        return end < Size() ? end + 1 : end;
    }

    char At(qint64 position) const;
    void Read(qint64 from, qint64 length, char *out) const;
    QByteArray Bytes(qint64 from, qint64 length) const;
    // Calls take with the stretches of contiguous bytes that make up [from, from + length).
    void ForEachRun(qint64 from, qint64 length,
                    const std::function<void(QByteArrayView)> &take) const;
    // The whole text, lines ended by LF.
    QByteArray Text() const;
    // The bytes to save: CR LF between lines, no line break added at the end.
    QByteArray FileBytes() const;
    // The text as it is now, to be read while the store goes on changing (see TTextSnapshot);
    // and the same of [from, from + length) alone, which takes time that grows with the pieces
    // of the range, not with the text.
    TTextSnapshot Snapshot() const;
    TTextSnapshot Snapshot(qint64 from, qint64 length) const;
    // True when the text is bytes (editor bytes: LF between lines), or the other store's text;
    // and when the text at position begins with bytes.
    bool Equals(QByteArrayView bytes) const;
    bool Equals(const TTextStore &other) const;
    bool EqualsAt(qint64 position, QByteArrayView bytes) const;

    // True when extra more bytes would still fit within the capacity.
    bool Fits(qint64 extra) const { return extra <= Capacity - Size(); }
    // Inserts bytes, whose line breaks are joined first; returns how many bytes went in. Fails
    // with "Text exceeds memo capacity" when they would not fit, and then changes nothing.
    qint64 Insert(qint64 position, QByteArrayView bytes);
    // Puts back a span that came from this store.
    void Insert(qint64 position, const TTextSpan &span);
    // Inserts the text of a snapshot; returns its length. A snapshot of this store goes in as its
    // pieces, copying no bytes (see Holds); any other is copied. Either way the text counts as
    // put in at this moment, as inserted bytes do (see StreamStart). Fails with "Text exceeds
    // memo capacity" when it would not fit, before anything is copied, and then changes nothing.
    qint64 Insert(qint64 position, const TTextSnapshot &text);
    // Whether the snapshot was taken of this store, so that its pieces lie in this store's
    // buffers (which only grow): true for every snapshot of the store since it was made or
    // loaded, whatever has been edited since.
    bool Holds(const TTextSnapshot &text) const;
    // Removes [from, from + length) and returns it.
    TTextSpan Remove(qint64 from, qint64 length);
    // The span of [from, from + length), for keeping what an edit inserted.
    TTextSpan Span(qint64 from, qint64 length) const;

    // Replaces [from, from + length) by bytes (whose line breaks are joined first) or by a span
    // that came from this store, and returns the change, its line breaks counted from the
    // pieces taken out and put in; with removed and inserted, the spans of the two. The new text
    // goes in before the old comes out, so that a failure ("Text exceeds memo capacity", no
    // memory) changes nothing.
    TTextChange Replace(qint64 from, qint64 length, QByteArrayView bytes,
                        TTextSpan *removed = nullptr, TTextSpan *inserted = nullptr);
    TTextChange Replace(qint64 from, qint64 length, const TTextSpan &span,
                        TTextSpan *removed = nullptr, TTextSpan *inserted = nullptr);
    // The same with the text of a snapshot, put in as Insert puts it in.
    TTextChange Replace(qint64 from, qint64 length, const TTextSnapshot &text,
                        TTextSpan *removed = nullptr, TTextSpan *inserted = nullptr);

    // How many pieces the text is made of, and the bytes the store's buffers have taken.
    qint64 PieceCount() const;
    qint64 BufferBytes() const;
    // For tests and the fuzzer: what of the structure described above does not hold, or an
    // empty text when all of it does. Walks the whole tree.
    QString CheckInvariants() const;
    // Where a piece's bytes begin and end in the stream of everything that went into the store,
    // in the order it went in (the loaded file first, then each insert, a snapshot's text as one
    // run however many pieces it is made of): two pieces follow each other there when the second
    // was put in right after the first.
    qint64 StreamStart(const TTextPiece &piece) const { return piece.Stream; }
    qint64 StreamEnd(const TTextPiece &piece) const { return piece.Stream + piece.Length; }

private:
    // Replace, with what insert puts in at from + length (returning its length).
    TTextChange ReplaceWith(qint64 from, qint64 length, const std::function<qint64()> &insert,
                            TTextSpan *removed, TTextSpan *inserted);
    struct TNode;
    class TTree;

    qint64 Append(QByteArrayView bytes, TTextPiece &piece);
    // Calls take with the pieces of [from, from + length), cut to the range.
    void ForEachPiece(qint64 from, qint64 length,
                      const std::function<void(const TTextPiece &)> &take) const;

    std::vector<TTextBuffer> FBuffers;
    std::unique_ptr<TTree> FTree;
    // The size of the loaded buffer, which never changes, and of the text that came from it.
    qint64 FLoadedSize = 0;
    qint64 FLoadedText = 0;
    // The end of the stream: how much has gone into the store.
    qint64 FStreamEnd = 0;
    // Which store this is, unique in the process, for telling its own snapshots.
    quint64 FIdentity = 0;
};
