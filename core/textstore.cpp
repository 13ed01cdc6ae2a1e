/*
 * Holds the text as a tree of pieces that point into a list of buffers, so edits rearrange pieces
 * and leave the bytes where they lie. A load fills the first buffer; inserted bytes pass through
 * Append into later ones and become a piece, which Insert places by splitting the tree at a
 * position and merging it again. Reading goes the other way: ForEachPiece walks the tree and cuts
 * pieces to the range, ForEachRun turns them into views of the buffers, and the copying and
 * comparing methods build on that. Line look-ups walk down the tree by its subtree totals. Each
 * piece also carries its place in the stream, counted by FStreamEnd, which has to move on with
 * whatever newly goes in.
 */
#include "core/textstore.h"

#include "core/documentfile.h"
#include "core/failure.h"
#include "core/textcapacity.h"
#include "core/textload.h"
#include "core/textsnapshot.h"
#include "core/textstoretree.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Typed and pasted text goes into buffers of at least this size.
constexpr qint64 AppendBufferSize = 64 * 1024;
// Memory a load leaves to the rest of the program and the system.
constexpr qint64 MemoryReserve = 64 * 1024 * 1024;

// A number for each store made in the process, never given twice.
quint64 NextStoreIdentity()
{
    // The first store gets 1, so the 0 in a default-made TTextSnapshot matches no store in Holds.
    // The counter is atomic because stores may be made on several threads.
    static std::atomic<quint64> last{0};
    return ++last;
}

// The memory the system could give without swapping (MemAvailable), or -1 when unknown.
qint64 SystemAvailableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    // A blank line would still hold its line feed, so an empty result means the end of the file or
    // a read error.
    for (QByteArray line = meminfo.readLine(); !line.isEmpty(); line = meminfo.readLine()) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        bool ok = false;
        // The label is 13 characters long. "MemAvailable:  2048 kB" leaves "2048 kB" after
        // trimming, the first field is 2048, and the result is 2097152 bytes.
        const qint64 kib = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? kib * 1024 : -1;
    }
    return -1;
}

// The address space the process may still take under its limit (ulimit -v), or -1 when it
// has no limit or its size is unknown.
qint64 AddressSpaceLeft()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // The first field of statm is the total size of the process in pages: 1000 pages of 4096 bytes
    // make 4096000 bytes in use.
    const qint64 pages = statm.readLine().split(' ').value(0).toLongLong(&ok);
    if (!ok)
        return -1;
    const qint64 used = pages * sysconf(_SC_PAGESIZE);
    // Held at 0 when usage is already past the limit, since a negative result would read as
    // "unknown" to AvailableMemory.
    return std::max<qint64>(qint64(limit.rlim_cur) - used, 0);
}

// The memory a load may take: what the system could give, within the process's own limit;
// -1 when neither is known.
qint64 AvailableMemory()
{
    const qint64 system = SystemAvailableMemory();
    const qint64 process = AddressSpaceLeft();
    // An unknown value is -1, so the larger of the two is the known one, or -1 when both are
    // unknown. Taking the minimum here would let "unknown" win over a real figure.
    if (system < 0 || process < 0)
        return std::max(system, process);
    return std::min(system, process);
}

} // namespace

// ---- The store -------------------------------------------------------------------------------

TTextStore::TTextStore() : TTextStore(QByteArray())
{
}

TTextStore::TTextStore(QByteArray fileBytes)
    : FTree(std::make_unique<TTree>()), FIdentity(NextStoreIdentity())
{
    // Has to come before the buffer is made: the size and the line feed count below are those of
    // the joined text.
    TextBytes::JoinLineBreaks(fileBytes);
    FBuffers.emplace_back(std::move(fileBytes));
    const TTextBuffer &loaded = FBuffers.front();
    FLoadedSize = loaded.Size();
    FLoadedText = FLoadedSize;
    FStreamEnd = FLoadedSize;
    // An empty text gets no node at all, because a piece may not be empty. The tree then stays
    // without a root, and the look-ups below fall through their loops.
    if (loaded.Size() > 0)
        FTree->Root = FTree->New({0, 0, loaded.Size(), loaded.CountBreaks(0, loaded.Size()), 0});
}

TTextStore::TTextStore(TLoadedText loaded)
    : FTree(std::make_unique<TTree>()), FIdentity(NextStoreIdentity())
{
    // The buffer may hold bytes between the pieces that are not text, so two sizes are kept. With
    // 100 bytes in the buffer and pieces of 60 and 30, FLoadedSize is 100, FLoadedText is 90, and
    // the next insert starts at 90 in the stream.
    FBuffers.emplace_back(std::move(loaded.Bytes), loaded.StepBreaks, loaded.BufferBreaks);
    FLoadedSize = FBuffers.front().Size();
    // The pieces' places in the stream are those of their text, which went in as one run.
    for (const TTextPiece &piece : loaded.Pieces)
        FLoadedText += piece.Length;
    FStreamEnd = FLoadedText;
    FTree->Root = FTree->Build(loaded.Pieces);
}

// These are defaulted here and not in the header because unique_ptr needs the complete TTree to
// destroy it. The identity moves along with the buffers, so snapshots taken before a move still
// match the store moved to. A store moved from has no tree left: it may be assigned to or
// destroyed, but not read.
TTextStore::TTextStore(TTextStore &&) noexcept = default;
TTextStore &TTextStore::operator=(TTextStore &&) noexcept = default;
TTextStore::~TTextStore() = default;

TTextStore TTextStore::FromFile(const QString &path)
{
    return FromFile(path, LoadCapacity());
}

TTextStore TTextStore::FromFile(const QString &path, qint64 capacity)
{
    return TTextStore(LoadDocumentText(path, capacity));
}

qint64 TTextStore::LoadCapacity()
{
    const qint64 available = AvailableMemory();
    if (available < 0)
        return Capacity;
    // The loaded bytes are the store; its index of line feeds takes under one percent more.
    return std::clamp<qint64>((available - MemoryReserve) / 101 * 100, 0, Capacity);
}

qint64 TTextStore::Size() const
{
    return FTree->Length(FTree->Root);
}

qint64 TTextStore::LineCount() const
{
    // Line feeds separate lines, so an empty text has one line, and a text that ends in a line
    // feed has an empty last line.
    return FTree->Breaks(FTree->Root) + 1;
}

qint64 TTextStore::LineStart(qint64 line) const
{
    if (line <= 0)
        return 0;
    // The position just after the line-th line feed.
    qint64 wanted = line;
    qint64 offset = 0;
    int t = FTree->Root;
    while (t >= 0) {
        const TNode &node = FTree->Nodes[size_t(t)];
        const qint64 leftBreaks = FTree->Breaks(node.Left);
        if (wanted <= leftBreaks) {
            t = node.Left;
            continue;
        }
        wanted -= leftBreaks;
        offset += FTree->Length(node.Left);
        if (wanted <= node.Piece.Breaks) {
            const TTextPiece &piece = node.Piece;
            // FindBreak answers with a place in the buffer, so the piece's start is taken off
            // again. With 40 bytes of text before a piece that starts at 100 in its buffer, and
            // the line feed at 107, the line starts at 40 + 107 - 100 + 1 = 48.
            return offset + FBuffers[piece.Buffer].FindBreak(piece.Start, wanted) - piece.Start + 1;
        }
        wanted -= node.Piece.Breaks;
        offset += node.Piece.Length;
        t = node.Right;
    }
    // Reached when the text has fewer line feeds than asked for: a line past the last one starts
    // at the end of the text.
    return Size();
}

qint64 TTextStore::LineEnd(qint64 line) const
{
    if (line + 1 >= LineCount())
        return Size();
    return LineStart(line + 1) - 1;
}

qint64 TTextStore::LineOf(qint64 position) const
{
    // The line feeds before position.
    qint64 breaks = 0;
    int t = FTree->Root;
    while (t >= 0) {
        const TNode &node = FTree->Nodes[size_t(t)];
        const qint64 leftLength = FTree->Length(node.Left);
        if (position <= leftLength) {
            t = node.Left;
            continue;
        }
        breaks += FTree->Breaks(node.Left);
        position -= leftLength;
        if (position <= node.Piece.Length) {
            const TTextPiece &piece = node.Piece;
            return breaks + FBuffers[piece.Buffer].CountBreaks(piece.Start, piece.Start + position);
        }
        breaks += node.Piece.Breaks;
        position -= node.Piece.Length;
        t = node.Right;
    }
    return breaks;
}

void TTextStore::ForEachPiece(qint64 from, qint64 length,
                              const std::function<void(const TTextPiece &)> &take) const
{
    // Walks down to the first piece in range, then on in order, visiting only the nodes that
    // hold part of the range.
    const qint64 to = from + length;
    // A node whose left subtree is being visited first. Nodes hold no position of their own, so
    // the offset where the subtree begins is kept to work out the piece's place again on the way
    // back.
    struct TFrame
    {
        int Node;
        qint64 Offset; // of the subtree
    };
    std::vector<TFrame> stack;
    int t = FTree->Root;
    qint64 offset = 0;
    while (t >= 0 || !stack.empty()) {
        while (t >= 0) {
            const TNode &node = FTree->Nodes[size_t(t)];
            const qint64 pieceStart = offset + FTree->Length(node.Left);
            if (from >= pieceStart + node.Piece.Length) {
                // Nothing of the range in this node or its left subtree.
                offset = pieceStart + node.Piece.Length;
                t = node.Right;
                continue;
            }
            stack.push_back({t, offset});
            t = node.Left;
        }
        if (stack.empty())
            return;
        const TFrame frame = stack.back();
        stack.pop_back();
        const TNode &node = FTree->Nodes[size_t(frame.Node)];
        const qint64 pieceStart = frame.Offset + FTree->Length(node.Left);
        // Pieces come in text order, so the first one that begins at or past the end of the range
        // ends the walk.
        if (pieceStart >= to)
            return;
        const qint64 begin = std::max(from, pieceStart);
        const qint64 end = std::min(to, pieceStart + node.Piece.Length);
        if (end > begin) {
            // Works on a copy, so the tree keeps the whole piece. A piece with Start 100 and
            // Stream 500 that begins at text position 20, read for positions 30 to 40, is handed
            // over with Start 110, Stream 510 and Length 10.
            TTextPiece part = node.Piece;
            part.Start += begin - pieceStart;
            part.Stream += begin - pieceStart;
            part.Length = end - begin;
            // The node's own count holds for the whole piece only. A cut piece has its bytes
            // counted again; an uncut one needs no reading.
            if (part.Length != node.Piece.Length)
                part.Breaks =
                    FBuffers[part.Buffer].CountBreaks(part.Start, part.Start + part.Length);
            // The callback must not edit the store: node still refers into the tree's node list
            // and is read again after the call.
            take(part);
        }
        offset = pieceStart + node.Piece.Length;
        t = node.Right;
    }
}

void TTextStore::ForEachRun(qint64 from, qint64 length,
                            const std::function<void(QByteArrayView)> &take) const
{
    ForEachPiece(from, length, [&](const TTextPiece &piece) {
        take(FBuffers[piece.Buffer].View(piece.Start, piece.Length));
    });
}

char TTextStore::At(qint64 position) const
{
    // Stays 0 when position is the end of the text, since no run is delivered then.
    char byte = 0;
    Read(position, 1, &byte);
    return byte;
}

void TTextStore::Read(qint64 from, qint64 length, char *out) const
{
    // The pointer is captured by reference, so each run is written right after the one before it.
    // The caller provides room for length bytes.
    ForEachRun(from, length, [&out](QByteArrayView run) {
        std::memcpy(out, run.data(), size_t(run.size()));
        out += run.size();
    });
}

QByteArray TTextStore::Bytes(qint64 from, qint64 length) const
{
    // The bytes start out unset and only the part of the range that lies within the text is
    // filled, so callers keep the range inside the text.
    QByteArray bytes(length, Qt::Uninitialized);
    Read(from, length, bytes.data());
    return bytes;
}

QByteArray TTextStore::Text() const
{
    return Bytes(0, Size());
}

QByteArray TTextStore::FileBytes() const
{
    // Each line feed becomes two bytes, so the file needs one byte more for each: "a\nb" takes 3
    // bytes here and 4 in the file. The runs below fill the array exactly.
    QByteArray bytes(Size() + LineCount() - 1, Qt::Uninitialized);
    char *out = bytes.data();
    ForEachRun(0, Size(), [&out](QByteArrayView run) {
        out = TextBytes::SplitLineBreaks(run.data(), run.size(), out);
    });
    return bytes;
}

TTextSnapshot TTextStore::Snapshot() const
{
    return Snapshot(0, Size());
}

TTextSnapshot TTextStore::Snapshot(qint64 from, qint64 length) const
{
    TTextSnapshot snapshot;
    snapshot.FStore = FIdentity;
    // Maps a store buffer to its index in the snapshot, -1 until a piece uses it. Pieces in
    // buffers 0, 3 and 0 give a snapshot of two buffers, pieces numbered 0, 1 and 0, and
    // FStoreBuffers holding 0 and 3.
    std::vector<int> local(FBuffers.size(), -1);
    ForEachPiece(from, length, [&](const TTextPiece &piece) {
        int &index = local[piece.Buffer];
        if (index < 0) {
            index = int(snapshot.FBuffers.size());
            snapshot.FBuffers.push_back(FBuffers[piece.Buffer].Bytes());
            snapshot.FStoreBuffers.push_back(piece.Buffer);
        }
        TTextPiece own = piece;
        own.Buffer = quint32(index);
        snapshot.FPieces.push_back(own);
        snapshot.FSize += piece.Length;
        snapshot.FBreaks += piece.Breaks;
    });
    return snapshot;
}

bool TTextStore::Equals(QByteArrayView bytes) const
{
    return bytes.size() == Size() && EqualsAt(0, bytes);
}

bool TTextStore::Equals(const TTextStore &other) const
{
    if (other.Size() != Size())
        return false;
    qint64 at = 0;
    bool same = true;
    other.ForEachRun(0, other.Size(), [&](QByteArrayView run) {
        // The two stores may cut the same text into different pieces, so each run of the other is
        // compared by position. The walk cannot be stopped early, but after a difference no more
        // bytes are compared.
        same = same && EqualsAt(at, run);
        at += run.size();
    });
    return same;
}

bool TTextStore::EqualsAt(qint64 position, QByteArrayView bytes) const
{
    // Needed because ForEachRun cuts a range that passes the end: without this test, bytes that
    // merely begin with the rest of the text would count as equal.
    if (position + bytes.size() > Size())
        return false;
    qint64 at = 0;
    bool same = true;
    ForEachRun(position, bytes.size(), [&](QByteArrayView run) {
        same = same && std::memcmp(run.data(), bytes.data() + at, size_t(run.size())) == 0;
        at += run.size();
    });
    return same;
}

qint64 TTextStore::Append(QByteArrayView bytes, TTextPiece &piece)
{
    // Joins the line breaks on the way into the buffer, so that the store never holds a CR.
    QByteArray joined;
    // The view is pointed at joined, which is declared outside this block so that it lives until
    // the bytes are copied into the buffer.
    if (bytes.contains('\r')) {
        joined = bytes.toByteArray();
        TextBytes::JoinLineBreaks(joined);
        bytes = joined;
    }
    // The first buffer is the loaded one and takes no more bytes, even when it is empty. An insert
    // goes whole into one buffer, so that it makes one piece: with 10 bytes of room left, 20 bytes
    // start a new buffer.
    if (FBuffers.size() == 1 || FBuffers.back().Room() < bytes.size()) {
        TTextBuffer buffer;
        buffer.Reserve(std::max(AppendBufferSize, qint64(bytes.size())));
        FBuffers.push_back(std::move(buffer));
    }
    TTextBuffer &buffer = FBuffers.back();
    piece.Buffer = quint32(FBuffers.size() - 1);
    piece.Start = buffer.Size();
    buffer.Append(bytes);
    piece.Length = bytes.size();
    piece.Breaks = buffer.CountBreaks(piece.Start, piece.Start + piece.Length);
    piece.Stream = FStreamEnd;
    FStreamEnd += piece.Length;
    return piece.Length;
}

qint64 TTextStore::Insert(qint64 position, QByteArrayView bytes)
{
    Q_ASSERT(position >= 0 && position <= Size());
    // Tested before Append, so that a refusal leaves the buffers and the stream as they were.
    if (!Fits(bytes.size()))
        TextCapacity::Refuse();
    if (bytes.isEmpty())
        return 0;
    TTextPiece piece;
    Append(bytes, piece);
    // Typing appends to the piece typed just before, where it ends at the same place.
    if (!FTree->Extend(FTree->Root, position, piece)) {
        int left, right;
        // Splitting at 5 in a text of 12 bytes leaves [0, 5) on the left and [5, 12) on the right;
        // the new piece is merged in between.
        FTree->Split(FTree->Root, position, left, right, FBuffers);
        FTree->Root = FTree->Merge(FTree->Merge(left, FTree->New(piece)), right);
    }
    // The length after joining, which can be less than what was passed in: "a\r\nb" returns 3.
    // Callers have to count positions with this number.
    return piece.Length;
}

void TTextStore::Insert(qint64 position, const TTextSpan &span)
{
    Q_ASSERT(position >= 0 && position <= Size());
    if (span.Length == 0)
        return;
    if (!Fits(span.Length))
        TextCapacity::Refuse();
    int left, right;
    FTree->Split(FTree->Root, position, left, right, FBuffers);
    // The pieces go in with the stream places they already have and FStreamEnd stays put, so text
    // put back by an undo keeps its original place in the stream.
    FTree->Root = FTree->Merge(FTree->Merge(left, FTree->Build(span.Pieces)), right);
}

bool TTextStore::Holds(const TTextSnapshot &text) const
{
    // The identity alone is enough, because buffers are added to the list and not taken out while
    // the store lives, so the indexes in FStoreBuffers keep their meaning.
    return text.FStore == FIdentity;
}

qint64 TTextStore::Insert(qint64 position, const TTextSnapshot &text)
{
    Q_ASSERT(position >= 0 && position <= Size());
    if (!Fits(text.Size()))
        TextCapacity::Refuse();
    // The text counts as put in now, one run of the stream, as appended bytes would: undo groups
    // typing that follows it, and removals within it, as it groups them after a paste of bytes.
    TTextSpan span;
    span.Pieces.reserve(text.FPieces.size());
    span.Length = text.Size();
    if (Holds(text)) {
        // Each piece is copied, as the snapshot stays unchanged, then moved to the store's
        // numbering and a new place in the stream. With FStreamEnd at 200, pieces of 10 and 5
        // bytes get 200 and 210, and the stream ends at 215.
        for (TTextPiece piece : text.FPieces) {
            piece.Buffer = text.FStoreBuffers[piece.Buffer];
            piece.Stream = FStreamEnd;
            FStreamEnd += piece.Length;
            span.Pieces.push_back(piece);
        }
    } else {
        // The text of another store (another editor's, or one that a load has replaced since):
        // its bytes.
        text.ForEachRun([&](QByteArrayView run) {
            TTextPiece piece;
            Append(run, piece);
            span.Pieces.push_back(piece);
        });
    }
    Insert(position, span);
    return span.Length;
}

TTextSpan TTextStore::Remove(qint64 from, qint64 length)
{
    Q_ASSERT(from >= 0 && from <= Size() && length <= Size() - from);
    TTextSpan span;
    if (length <= 0)
        return span;
    int left, middle, right;
    // Two cuts take out the range. For 4 bytes from position 3 of 10, the first leaves [0, 3) and
    // [3, 10), and the second cuts the latter into [3, 7) and [7, 10). Its length counts from the
    // start of middle, not of the text.
    FTree->Split(FTree->Root, from, left, middle, FBuffers);
    int rest;
    FTree->Split(middle, length, middle, rest, FBuffers);
    right = rest;
    FTree->InOrder(middle, true, [&span](const TTextPiece &piece) {
        span.Pieces.push_back(piece);
        span.Length += piece.Length;
    });
    // The middle is left out of the merge. Its bytes stay in the buffers, which is what lets the
    // returned span be inserted again.
    FTree->Root = FTree->Merge(left, right);
    return span;
}

TTextChange TTextStore::Replace(qint64 from, qint64 length, QByteArrayView bytes,
                                TTextSpan *removed, TTextSpan *inserted)
{
    return ReplaceWith(
        from, length, [&] { return Insert(from + length, bytes); }, removed, inserted);
}

TTextChange TTextStore::Replace(qint64 from, qint64 length, const TTextSpan &span,
                                TTextSpan *removed, TTextSpan *inserted)
{
    return ReplaceWith(
        from, length,
        [&] {
            Insert(from + length, span);
            return span.Length;
        },
        removed, inserted);
}

TTextChange TTextStore::Replace(qint64 from, qint64 length, const TTextSnapshot &text,
                                TTextSpan *removed, TTextSpan *inserted)
{
    return ReplaceWith(
        from, length, [&] { return Insert(from + length, text); }, removed, inserted);
}

TTextChange TTextStore::ReplaceWith(qint64 from, qint64 length,
                                    const std::function<qint64()> &insert, TTextSpan *removed,
                                    TTextSpan *inserted)
{
    TTextChange change;
    change.Position = from;
    // Inserting behind the old text leaves its positions valid for Remove. To replace 3 bytes at
    // 10 by 5, the new ones go to [13, 18), then [10, 13) is removed and they end up at [10, 15).
    change.InsertedLength = insert();
    // Taken before Remove, while the new text still lies behind the old. It uses the length that
    // insert returned, since joined line breaks can make that shorter than the input.
    TTextSpan in = Span(from + length, change.InsertedLength);
    TTextSpan out = Remove(from, length);
    change.RemovedLength = out.Length;
    change.RemovedBreaks = out.Breaks();
    change.InsertedBreaks = in.Breaks();
    if (removed)
        *removed = std::move(out);
    if (inserted)
        *inserted = std::move(in);
    return change;
}

TTextSpan TTextStore::Span(qint64 from, qint64 length) const
{
    TTextSpan span;
    ForEachPiece(from, length, [&span](const TTextPiece &piece) {
        span.Pieces.push_back(piece);
        span.Length += piece.Length;
    });
    return span;
}

qint64 TTextStore::PieceCount() const
{
    qint64 count = 0;
    FTree->InOrder(FTree->Root, false, [&count](const TTextPiece &) { ++count; });
    return count;
}

qint64 TTextStore::BufferBytes() const
{
    qint64 bytes = 0;
    // Reserved room counts as well as written bytes, and so do bytes whose text has been removed,
    // since the buffers keep them.
    for (const TTextBuffer &buffer : FBuffers)
        bytes += buffer.Size() + buffer.Room();
    return bytes;
}

QString TTextStore::CheckInvariants() const
{
    const auto fail = [](const char *what, qint64 node) {
        return QStringLiteral("%1 (node %2)").arg(QLatin1String(what)).arg(node);
    };
    const std::vector<TNode> &nodes = FTree->Nodes;
    // One set of marks serves both the free list and the tree walk, so a node that is in both, or
    // is reached twice, is caught at its second visit. This also ends the walk if the links form a
    // loop.
    std::vector<bool> seen(nodes.size(), false);
    for (const int index : FTree->Free) {
        if (index < 0 || size_t(index) >= nodes.size() || seen[size_t(index)])
            return fail("a free node out of range or freed twice", index);
        seen[size_t(index)] = true;
    }
    size_t reached = 0;
    std::vector<int> stack;
    if (FTree->Root >= 0)
        stack.push_back(FTree->Root);
    while (!stack.empty()) {
        const int t = stack.back();
        stack.pop_back();
        if (t < 0 || size_t(t) >= nodes.size() || seen[size_t(t)])
            return fail("a node out of range, reached twice or also free", t);
        seen[size_t(t)] = true;
        ++reached;
        const TNode &node = nodes[size_t(t)];
        const TTextPiece &piece = node.Piece;
        if (piece.Length <= 0)
            return fail("an empty piece", t);
        if (piece.Buffer >= FBuffers.size() || piece.Start < 0 ||
            piece.Start + piece.Length > FBuffers[piece.Buffer].Size())
            return fail("a piece outside its buffer", t);
        if (piece.Breaks !=
            FBuffers[piece.Buffer].CountBreaks(piece.Start, piece.Start + piece.Length))
            return fail("a piece's count of line feeds", t);
        if (piece.Stream < 0 || piece.Stream + piece.Length > FStreamEnd)
            return fail("a piece outside the stream", t);
        if (node.TotalLength != FTree->Length(node.Left) + piece.Length + FTree->Length(node.Right))
            return fail("a subtree's length", t);
        if (node.TotalBreaks != FTree->Breaks(node.Left) + piece.Breaks + FTree->Breaks(node.Right))
            return fail("a subtree's line feeds", t);
        for (const int child : {node.Left, node.Right}) {
            if (child < 0)
                continue;
            // An index past the nodes is not reported here but when it is popped, so that the
            // priority is read from valid nodes only. Equal priorities are allowed.
            if (size_t(child) < nodes.size() && nodes[size_t(child)].Priority > node.Priority)
                return fail("a child above its parent in priority", child);
            stack.push_back(child);
        }
    }
    // The marks above rule out counting a node twice, so comparing the sums is enough: of 7 nodes,
    // 5 in the tree and 2 free leave none lost.
    if (reached + FTree->Free.size() != nodes.size())
        return QStringLiteral("nodes neither in the tree nor free");
    if (FBuffers.front().Size() != FLoadedSize)
        return QStringLiteral("the loaded buffer was written");
    // Starts from the loaded text and not the buffer's size, as bytes left between the loaded
    // pieces never entered the stream.
    qint64 written = FLoadedText;
    for (size_t buffer = 1; buffer < FBuffers.size(); ++buffer)
        written += FBuffers[buffer].Size();
    // The stream may be longer than the bytes written, because a snapshot of this store goes in
    // without a copy. With 100 bytes loaded, 20 typed and 30 pasted from the store itself, written
    // is 120 and FStreamEnd 150.
    if (FStreamEnd < written)
        return QStringLiteral("bytes in the buffers that are not in the stream");
    return QString();
}
