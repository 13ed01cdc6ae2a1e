// The edit layout's lines: each laid out in segments (the blocks of a long line, chunks of rows
// within a block), kept for the lines near the view and laid out again where the text changes.
#include "editor/editlayout.h"

#include "core/linesegments.h"
#include "core/textstore.h"
#include "core/utf8.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>

namespace {

// Lines whose layouts are kept beyond those on screen, before Trim drops the rest.
constexpr qint64 KeptLines = 256;
constexpr qint64 LinesAround = 64;
constexpr int SegmentsAround = 2;
// Rows of a block are laid out in chunks of about this many bytes, each beginning at a row start,
// so that an edit lays out again only the chunks around it.
constexpr qint64 ChunkBytes = 1024;
// In a block laid out whole, a run longer than this without a blank or tab is a word that no row
// holds, broken wherever a row is full, as a plain edit control breaks it: the toolkit would look
// for other places to break it, at a cost that grows with the square of its length (a block of
// 64 KiB without a blank takes it 0.1 s, against 10 ms).
constexpr qsizetype LongRun = 4 * 1024;

bool HasLongRun(const QString &text)
{
    qsizetype run = 0;
    for (const QChar character : text) {
        run = character == u' ' || character == u'\t' ? 0 : run + 1;
        if (run > LongRun)
            return true;
    }
    return false;
}

// The width that holds a row's text again, without the blanks at its end, in a layout of the
// row's text among more text: its text's width, and the part of its last glyph that reaches past
// its advance (as an f or a y may in a proportional font), since a row is full only once a glyph
// with that part does not fit; and a tenth of a row's height, since shaped among other text
// (kerned with the row above's last character) the row may be a little wider. No character
// that could begin the next row is as narrow as that tenth.
qreal WidthHolding(const QTextLayout &layout, const QFontMetricsF &metrics, const QTextLine &row)
{
    qreal width = row.naturalTextWidth();
    const QString &text = layout.text();
    int last = row.textStart() + row.textLength() - 1;
    while (last >= row.textStart() && last < text.size() && text.at(last).isSpace())
        --last;
    // (A placeholder draws nothing: its frame is drawn within its advance.)
    if (last >= row.textStart() && text.at(last) != TDisplayText::PlaceholderCharacter) {
        // (Measured from the glyph alone: the x of a glyph after a tab, where the row is drawn,
        // can differ from where it was when the row was broken.)
        const int from = last > row.textStart() && text.at(last).isLowSurrogate() ? last - 1 : last;
        const QString glyph = text.mid(from, last + 1 - from);
        width += std::max<qreal>(0, metrics.boundingRect(glyph).right() -
                                        metrics.horizontalAdvance(glyph));
    }
    return width + row.height() / 10;
}

// The placeholders' hex digits are drawn smaller than the text, so that no real run of
// characters looks like them even before the frame is seen.
QFont PlaceholderFont(const QFont &font)
{
    QFont small = font;
    if (font.pointSizeF() > 0)
        small.setPointSizeF(font.pointSizeF() * 0.75);
    else
        small.setPixelSize(std::max(1, font.pixelSize() * 3 / 4));
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return small;
}

} // namespace

// A line is laid out in segments. Blocks (LineSegments) are cut wherever the line is long; within
// a block without right-to-left text, rows are laid out in chunks, each beginning at the start of
// a row that the chunk before found, so that a chunk's rows are the block's rows: the toolkit
// breaks rows greedily, each from its own start. Each segment is a chunk, or a whole block.
struct TEditLayout::TLineEntry
{
    qint64 Length = 0;
    // Where the line begins in the store, while Stamp is the layout's text stamp.
    qint64 Start = 0;
    quint64 Stamp = 0;
    // Where the segments found so far begin in the line, and whether a block begins there.
    std::vector<qint64> Bounds{0};
    std::vector<char> Hard{1};
    std::vector<std::unique_ptr<TSegmentLayout>> Segments = Layouts(1);
    bool Complete = false;
    // The block of the last segment found: its start, its end (-1 until found), and whether it
    // is laid out in chunks, which a block with right-to-left text is not (-1 until known).
    qint64 BlockStart = 0;
    qint64 BlockEnd = -1;
    int Chunked = -1;
    // The chunks that followed an edit, moved by its length: taken back when a row start found
    // anew is where one of them begins. SpareSegments[k] ends where SpareBounds[k + 1] begins.
    std::vector<qint64> SpareBounds;
    Layouts SpareSegments;

    void Truncate(size_t segments)
    {
        Bounds.resize(segments);
        Hard.resize(segments);
        Segments.resize(segments);
        Segments.back().reset();
        Complete = false;
        size_t block = segments - 1;
        while (!Hard[block])
            --block;
        BlockStart = Bounds[block];
        BlockEnd = -1;
    }
};

int TSegmentLayout::FromLayout(int index) const
{
    if (PreeditUnit < 0 || index <= PreeditUnit)
        return index;
    // A place inside the composed text is the place where it is being inserted.
    return std::max(PreeditUnit, index - PreeditLength);
}

TEditLayout::TEditLayout(const TTextStore &store) : FStore(store)
{
}

TEditLayout::~TEditLayout() = default;

void TEditLayout::SetFont(const QFont &font)
{
    FShapedFont = font;
    FFont = font;
    // Lines are shaped as the toolkit shapes text (kerning, ligatures, joining scripts), but
    // the parts of long lines whose text looks the same either way (Latin, Greek, Cyrillic,
    // punctuation) are drawn without the optional shaping, as a plain edit control draws them:
    // shaping is most of the time it takes to lay out a line. Right-to-left text is always
    // shaped, which mirrors its brackets, and so is every script that needs it to show right.
    FFont.setStyleStrategy(QFont::StyleStrategy(FFont.styleStrategy() | QFont::PreferNoShaping));
    FShapedFont.setStyleStrategy(
        QFont::StyleStrategy(FShapedFont.styleStrategy() & ~QFont::PreferNoShaping));
    // Tab stops stand every eight average character widths, as in a plain edit control. In a
    // fixed-pitch font they fall exactly on every eighth column only when measured from a
    // character's own advance: the font's average width figure may be rounded differently.
    const QFontMetricsF metrics(FFont);
    const qreal average = QFontInfo(FFont).fixedPitch()
                              ? metrics.horizontalAdvance(QLatin1Char('x'))
                              : metrics.averageCharWidth();
    FTabStop = 8 * average;
    // A placeholder's frame holds its digits, each as wide as the widest hex digit, with a pixel
    // between them and a little room at the ends.
    FPlaceholderFont = PlaceholderFont(FFont);
    FDigitWidth = 0;
    FLabels.clear();
    Clear();
}

qreal TEditLayout::PlaceholderWidth(int digits) const
{
    // Measured when first needed: the digits' glyphs are loaded in a font of their own, which a
    // text without placeholders never shows.
    if (FDigitWidth == 0) {
        const QFontMetricsF small(FPlaceholderFont);
        for (const QChar digit : QStringLiteral("0123456789ABCDEF"))
            FDigitWidth = std::max(FDigitWidth, small.horizontalAdvance(digit));
        FDigitWidth = std::ceil(FDigitWidth) + 1;
    }
    return digits * FDigitWidth + 3;
}

void TEditLayout::SetWidth(qreal width)
{
    width = std::max<qreal>(width, 1);
    if (width == FWidth)
        return;
    FWidth = width;
    Clear();
}

qreal TEditLayout::RowHeight() const
{
    return QFontMetricsF(FFont).lineSpacing();
}

void TEditLayout::Clear()
{
    ForgetLastEntry();
    FLines.clear();
}

qint64 TEditLayout::LineStart(qint64 line, TLineEntry &entry) const
{
    if (entry.Stamp != FTextStamp) {
        entry.Start = FStore.LineStart(line);
        entry.Stamp = FTextStamp;
    }
    return entry.Start;
}

void TEditLayout::TextChanged(const TTextChange &change)
{
    ++FTextStamp;
    ForgetLastEntry();
    const qint64 line = FStore.LineOf(change.Position);
    // The lines the edit joined or split go; those after it move to their new numbers.
    FLines.erase(FLines.upper_bound(line), FLines.upper_bound(line + change.RemovedBreaks));
    const qint64 shift = change.InsertedBreaks - change.RemovedBreaks;
    if (shift != 0) {
        std::map<qint64, TLineEntry> after;
        for (auto at = FLines.upper_bound(line); at != FLines.end();)
            after.emplace(at->first + shift, std::move(at->second)), at = FLines.erase(at);
        FLines.merge(after);
    }
    {
        // The line starts known before the edit stay known: up to the edit's line they are where
        // they were, after it they moved with the text after the edit.
        const quint64 knownBefore = FTextStamp - 1;
        const qint64 moved = change.InsertedLength - change.RemovedLength;
        for (auto &[number, known] : FLines) {
            if (known.Stamp != knownBefore)
                continue;
            if (number > line)
                known.Start += moved;
            known.Stamp = FTextStamp;
        }
    }
    const auto found = FLines.find(line);
    if (found == FLines.end())
        return;
    TLineEntry &entry = found->second;
    const qint64 oldLength = entry.Length;
    entry.Length = FStore.LineEnd(line) - FStore.LineStart(line);
    if (IsShaped(oldLength) != IsShaped(entry.Length)) {
        // The line is drawn in the other font now: none of its layouts stays.
        FLines.erase(found);
        return;
    }
    entry.SpareBounds.clear();
    entry.SpareSegments.clear();
    const qint64 offset = change.Position - FStore.LineStart(line);
    if (shift != 0 || change.RemovedBreaks != 0) {
        // The line was split or joined: what was found before the edit, far enough not to
        // depend on it, stays.
        size_t kept = 1;
        while (kept < entry.Bounds.size() &&
               entry.Bounds[kept] + LineSegments::SegmentBytes + 4 < offset)
            ++kept;
        entry.Truncate(kept);
        entry.Chunked = -1;
        return;
    }

    // The segment of the edit, and the chunk before it when the edit may change which words
    // fit in that chunk's last row: when it lies in the first row of its chunk.
    size_t edited = size_t(std::upper_bound(entry.Bounds.begin(), entry.Bounds.end(), offset) -
                           entry.Bounds.begin()) -
                    1;
    size_t from = edited;
    if (edited > 0 && !entry.Hard[edited]) {
        const TSegmentLayout *segment = entry.Segments[edited].get();
        const bool pastFirstRow =
            segment && segment->RowCount() > 1 &&
            offset >= entry.Bounds[edited] + segment->Display.ByteOf(segment->FromLayout(
                                                 segment->Layout.lineAt(1).textStart()));
        if (!pastFirstRow)
            from = edited - 1;
    }
    // A block's end is found from the bytes after its start, a segment's length on: the block
    // before the edit's keeps its end only when it is found at the same place again.
    size_t block = from;
    while (!entry.Hard[block])
        --block;
    if (block > 0) {
        size_t before = block - 1;
        while (!entry.Hard[before])
            --before;
        const qint64 start = FStore.LineStart(line);
        if (entry.Bounds[before] + LineSegments::SegmentBytes + 4 > offset &&
            LineSegments::SegmentEnd(FStore, start + entry.Bounds[before], start + entry.Length) -
                    start !=
                entry.Bounds[block])
            from = before;
    }
    // Whether the edit's block is laid out in chunks: known for the last block found, and for
    // one that has chunks. Right-to-left text put into it puts the whole block out of chunks.
    size_t editedBlock = edited;
    while (!entry.Hard[editedBlock])
        --editedBlock;
    const bool hasChunks = editedBlock + 1 < entry.Bounds.size() && !entry.Hard[editedBlock + 1];
    bool chunked =
        hasChunks || (entry.Bounds[editedBlock] == entry.BlockStart && entry.Chunked == 1);
    // A large insert is taken to hold right-to-left text rather than read to find out.
    const bool insertedRightToLeft =
        change.InsertedLength > 4096 ||
        TDisplayText(FStore.Bytes(change.Position, change.InsertedLength)).HasRightToLeft();
    if (chunked && insertedRightToLeft) {
        from = std::min(from, editedBlock);
        chunked = false;
    }
    // The chunks after the edit, up to the next block, may be wanted again.
    const qint64 delta = change.InsertedLength - change.RemovedLength;
    Layouts spares;
    for (size_t k = edited + 1; chunked && k < entry.Bounds.size() && !entry.Hard[k]; ++k) {
        if (entry.Bounds[k] < offset + change.RemovedLength)
            continue;
        entry.SpareBounds.push_back(entry.Bounds[k] + delta);
        spares.push_back(std::move(entry.Segments[k]));
    }
    // The last one ends where no row start is known any more.
    if (!spares.empty())
        spares.pop_back();
    entry.SpareSegments = std::move(spares);
    entry.Truncate(from + 1);
    // The block of the last segment kept: laid out in chunks when some of them are kept.
    size_t kept = from;
    while (!entry.Hard[kept])
        --kept;
    entry.Chunked = kept < from || (kept == editedBlock && chunked) ? 1 : -1;
}

void TEditLayout::Trim(const TRowRef &first, const TRowRef &last)
{
    ForgetLastEntry();
    // Segments of long lines hold a good deal each: only those near the screen stay.
    for (auto &[line, entry] : FLines) {
        if (entry.Segments.size() <= 1)
            continue;
        const int keepFrom = line < first.Line    ? int(entry.Segments.size())
                             : line == first.Line ? first.Segment - SegmentsAround
                                                  : 0;
        const int keepTo = line > last.Line    ? -1
                           : line == last.Line ? last.Segment + SegmentsAround
                                               : int(entry.Segments.size());
        for (int k = 0; k < int(entry.Segments.size()); ++k)
            if (k < keepFrom || k > keepTo)
                entry.Segments[size_t(k)].reset();
    }
    if (qint64(FLines.size()) <= KeptLines)
        return;
    FLines.erase(FLines.begin(), FLines.lower_bound(first.Line - LinesAround));
    FLines.erase(FLines.upper_bound(last.Line + LinesAround), FLines.end());
}

TEditLayout::TLineEntry &TEditLayout::Entry(qint64 line)
{
    if (FLastEntry && FLastLine == line)
        return *FLastEntry;
    auto found = FLines.find(line);
    if (found == FLines.end()) {
        TLineEntry entry;
        entry.Start = FStore.LineStart(line);
        entry.Stamp = FTextStamp;
        entry.Length = FStore.LineEnd(line) - entry.Start;
        found = FLines.emplace(line, std::move(entry)).first;
    }
    FLastLine = line;
    FLastEntry = &found->second;
    return found->second;
}

bool TEditLayout::FindBound(qint64 line, TLineEntry &entry, size_t segment, qint64 target)
{
    // Finds segment ends one after another until the one asked for is known, or the one that
    // holds target. A block passed over on the way to a target beyond it is one segment, laid
    // out whole when it is shown, so that going to the end of a long line lays out only what
    // is shown there.
    while ((target >= 0 ? entry.Bounds.back() <= target : entry.Bounds.size() <= segment + 1) &&
           !entry.Complete) {
        const qint64 start = FStore.LineStart(line);
        const qint64 begin = entry.Bounds.back();
        if (entry.BlockEnd < 0)
            entry.BlockEnd =
                LineSegments::SegmentEnd(FStore, start + entry.BlockStart, start + entry.Length) -
                start;
        const bool passedOver =
            target >= entry.BlockEnd && begin == entry.BlockStart && entry.BlockEnd < entry.Length;
        if (!passedOver && entry.Chunked < 0 && entry.BlockEnd - begin > ChunkBytes) {
            const TDisplayText block(
                FStore.Bytes(start + entry.BlockStart, entry.BlockEnd - entry.BlockStart));
            entry.Chunked = block.HasRightToLeft() ? 0 : 1;
        }
        qint64 end = entry.BlockEnd;
        bool hard = true;
        if (!passedOver && entry.Chunked == 1 && entry.BlockEnd - begin > ChunkBytes) {
            // A chunk: the rows of the next few kilobytes but the last, which may go on.
            const auto byteAt = [&](qint64 k) { return FStore.At(start + k); };
            const qint64 probeEnd =
                Utf8::KeepCharacterWhole(byteAt, begin + 1, entry.BlockEnd, begin + ChunkBytes);
            auto chunk =
                std::make_unique<TSegmentLayout>(FStore.Bytes(start + begin, probeEnd - begin));
            chunk->Begin = start + begin;
            chunk->End = start + probeEnd;
            LayOut(*chunk, false, false, IsShaped(entry.Length));
            hard = false;
            end = probeEnd;
            if (chunk->Layout.lineCount() > 1) {
                const QTextLine last = chunk->Layout.lineAt(chunk->Layout.lineCount() - 1);
                end = chunk->PositionOf(last.textStart()) - start;
                chunk->Rows = chunk->Layout.lineCount() - 1;
                chunk->Height = last.y();
            }
            chunk->End = start + end;
            if (!entry.Segments.back())
                entry.Segments.back() = std::move(chunk);
        }
        if (end >= entry.Length) {
            entry.Complete = true;
            break;
        }
        entry.Bounds.push_back(end);
        entry.Hard.push_back(hard);
        entry.Segments.emplace_back();
        if (hard) {
            entry.BlockStart = end;
            entry.BlockEnd = -1;
            entry.Chunked = -1;
            entry.SpareBounds.clear();
            entry.SpareSegments.clear();
        } else {
            TakeSpares(entry);
        }
    }
    return segment < entry.Bounds.size();
}

void TEditLayout::TakeSpares(TLineEntry &entry)
{
    if (entry.SpareBounds.empty())
        return;
    const qint64 begin = entry.Bounds.back();
    const auto at = std::lower_bound(entry.SpareBounds.begin(), entry.SpareBounds.end(), begin);
    const size_t first = size_t(at - entry.SpareBounds.begin());
    if (at == entry.SpareBounds.end() || *at != begin) {
        // No chunk begins here; those before here will never be met.
        const size_t dropped = std::min(first, entry.SpareSegments.size());
        entry.SpareBounds.erase(entry.SpareBounds.begin(), at);
        entry.SpareSegments.erase(entry.SpareSegments.begin(),
                                  entry.SpareSegments.begin() + qsizetype(dropped));
        return;
    }
    // The rows from here on are those found before the edit, as far as the block goes on past
    // all the text a chunk was laid out from, as it did then: the edit may have moved the
    // block's end.
    for (size_t k = first; k < entry.SpareBounds.size(); ++k) {
        if (k > first) {
            entry.Bounds.push_back(entry.SpareBounds[k]);
            entry.Hard.push_back(false);
            entry.Segments.emplace_back();
        }
        if (k >= entry.SpareSegments.size() || entry.BlockEnd - entry.SpareBounds[k] <= ChunkBytes)
            break;
        entry.Segments.back() = std::move(entry.SpareSegments[k]);
    }
    entry.SpareBounds.clear();
    entry.SpareSegments.clear();
}

qint64 TEditLayout::SegmentEndOffset(qint64 line, TLineEntry &entry, size_t segment)
{
    FindBound(line, entry, segment);
    return segment + 1 < entry.Bounds.size() ? entry.Bounds[segment + 1] : entry.Length;
}

std::pair<qint64, qint64> TEditLayout::BlockAround(qint64 line, int segment)
{
    TLineEntry &entry = Entry(line);
    size_t first = size_t(segment);
    while (first > 0 && !entry.Hard[first])
        --first;
    // (Its end found as the block's bounds are found, without laying out the chunks after.)
    const qint64 start = LineStart(line, entry);
    const qint64 begin = start + entry.Bounds[first];
    return {begin, LineSegments::SegmentEnd(FStore, begin, start + entry.Length)};
}

int TEditLayout::SegmentCount(qint64 line)
{
    TLineEntry &entry = Entry(line);
    FindBound(line, entry, 0, entry.Length);
    return int(entry.Bounds.size());
}

bool TEditLayout::HasNextSegment(qint64 line, int segment)
{
    TLineEntry &entry = Entry(line);
    return FindBound(line, entry, size_t(segment) + 1);
}

TSegmentLayout &TEditLayout::Segment(qint64 line, int segment)
{
    TLineEntry &entry = Entry(line);
    const qint64 start = LineStart(line, entry);
    const qint64 begin = start + entry.Bounds[size_t(segment)];
    const qint64 end = start + SegmentEndOffset(line, entry, size_t(segment));
    std::unique_ptr<TSegmentLayout> &laidOut = entry.Segments[size_t(segment)];
    if (!laidOut) {
        const QByteArray bytes = FStore.Bytes(begin, end - begin);
        laidOut = std::make_unique<TSegmentLayout>(bytes);
        laidOut->Begin = begin;
        laidOut->End = end;
        const size_t next = size_t(segment) + 1;
        const bool whole =
            entry.Hard[size_t(segment)] && (next >= entry.Bounds.size() || entry.Hard[next]);
        const bool endsLine = end == start + entry.Length;
        // A block that the view passed over, shown now, has the rows it has in chunks.
        if (whole && end - begin > ChunkBytes && !laidOut->Display.HasRightToLeft())
            LayOutAsChunks(*laidOut, bytes, endsLine, IsShaped(entry.Length));
        else
            LayOut(*laidOut, endsLine, whole, IsShaped(entry.Length));
    }
    // Edits in earlier lines move a kept layout's text without changing it.
    laidOut->Begin = begin;
    laidOut->End = end;
    laidOut->EndsInRow =
        size_t(segment) + 1 < entry.Bounds.size() && !entry.Hard[size_t(segment) + 1];
    return *laidOut;
}

bool TEditLayout::IsShaped(qint64 lineLength)
{
    return lineLength < ShapedLineBytes;
}

void TEditLayout::LayOut(TSegmentLayout &segment, bool endsLine, bool whole, bool shaped,
                         const std::vector<qreal> *rowWidths,
                         const QList<std::pair<int, int>> *unshapedUnits) const
{
    const TDisplayText &display = segment.Display;
    QTextLayout &layout = segment.Layout;
    QTextOption option;
    // A chunk is short enough for any text; rows of given widths are broken wherever they are
    // full, which gives back the rows those widths were measured from.
    const bool breakAnywhere = rowWidths || (whole && HasLongRun(display.Text()));
    option.setWrapMode(breakAnywhere ? QTextOption::WrapAnywhere
                                     : QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Text being composed at the end of a segment belongs to the next one, unless the line ends.
    const bool composing =
        !FPreeditText.isEmpty() && FPreeditPosition >= segment.Begin &&
        (FPreeditPosition < segment.End || (endsLine && FPreeditPosition == segment.End));
    option.setTabStopDistance(FTabStop);
    // Text being composed takes part in the line's direction, as it does in the toolkit's text
    // widgets: composing a right-to-left character at the start of a line orders it that way.
    const auto rightToLeftPreedit = [this] {
        return std::any_of(FPreeditText.begin(), FPreeditText.end(), [](QChar c) {
            return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
        });
    };
    if (display.HasRightToLeft() || (composing && rightToLeftPreedit())) {
        // A line that begins in a right-to-left script is ordered right to left, and drawn
        // from the left edge like every other line, as the toolkit's plain text editor draws it.
        const bool rightToLeft =
            composing ? QString(display.Text())
                            .insert(display.UnitOf(FPreeditPosition - segment.Begin), FPreeditText)
                            .isRightToLeft()
                      : display.Text().isRightToLeft();
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment(Qt::AlignAbsolute | Qt::AlignLeft);
        layout.setFont(FShapedFont);
    } else {
        option.setTextDirection(Qt::LeftToRight);
        layout.setFont(shaped || display.NeedsShaping() ? FShapedFont : FFont);
    }
    layout.setText(display.Text());
    layout.setTextOption(option);

    segment.PreeditUnit = -1;
    segment.PreeditLength = 0;
    QList<QTextLayout::FormatRange> formats;
    if (unshapedUnits && layout.font().styleStrategy() == FShapedFont.styleStrategy()) {
        QTextCharFormat unshaped;
        unshaped.setFontStyleStrategy(FFont.styleStrategy());
        for (const auto &[from, to] : *unshapedUnits)
            formats.append({from, to - from, unshaped});
    }
    if (composing) {
        segment.PreeditUnit = display.UnitOf(FPreeditPosition - segment.Begin);
        segment.PreeditLength = int(FPreeditText.size());
        layout.setPreeditArea(segment.PreeditUnit, FPreeditText);
        for (QTextLayout::FormatRange range : FPreeditFormats) {
            range.start += segment.PreeditUnit;
            formats.append(range);
        }
    } else {
        layout.setPreeditArea(-1, QString());
    }
    // Each placeholder is one unit that draws nothing, given the width of its frame, on which
    // DrawPlaceholders draws; runs of placeholders of as many digits share one format. The unit
    // is shaped (unshaped, it would have no width), in the text's font alone, so that it takes
    // no other font's height.
    const std::vector<TPlaceholder> &placeholders = display.Placeholders();
    for (size_t k = 0; k < placeholders.size();) {
        const int digits = placeholders[k].Item.ShownUnits();
        size_t run = k + 1;
        while (run < placeholders.size() && placeholders[run].Item.ShownUnits() == digits &&
               placeholders[run].Unit == placeholders[run - 1].Unit + 1)
            ++run;
        QTextCharFormat frame;
        frame.setFontStyleStrategy(QFont::NoFontMerging);
        frame.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        frame.setFontLetterSpacing(PlaceholderWidth(digits));
        const int first = placeholders[k].Unit;
        const int end = placeholders[run - 1].Unit + 1;
        // Composed text standing among them is not framed.
        const int split =
            segment.PreeditUnit > first && segment.PreeditUnit < end ? segment.PreeditUnit : first;
        if (split > first)
            formats.append({first, split - first, frame});
        formats.append({segment.CharacterIndex(split), end - split, frame});
        k = run;
    }
    layout.setFormats(formats);
    layout.setCacheEnabled(true);

    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        const size_t row = size_t(line.lineNumber());
        line.setLineWidth(rowWidths && row < rowWidths->size() ? (*rowWidths)[row] : FWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    segment.Height = y;
    segment.Rows = layout.lineCount();
}

void TEditLayout::LayOutAsChunks(TSegmentLayout &segment, QByteArrayView bytes, bool endsLine,
                                 bool shaped) const
{
    // The rows the block's chunks have, chunk after chunk as FindBound lays them out, each
    // measured: the width that holds its text, without the blanks at its end; and the units of
    // the chunks drawn without the optional shaping (chunks are shaped each as its own text
    // needs), which the block keeps so.
    std::vector<qreal> widths;
    QList<std::pair<int, int>> unshaped;
    int unit = 0;
    qint64 begin = 0;
    for (;;) {
        const bool last = bytes.size() - begin <= ChunkBytes;
        qint64 probeEnd = bytes.size();
        if (!last) {
            const auto byteAt = [&bytes](qint64 k) { return bytes[k]; };
            probeEnd =
                Utf8::KeepCharacterWhole(byteAt, begin + 1, bytes.size(), begin + ChunkBytes);
        }
        TSegmentLayout chunk(bytes.sliced(begin, probeEnd - begin));
        chunk.Begin = segment.Begin + begin;
        chunk.End = segment.Begin + probeEnd;
        LayOut(chunk, last && endsLine, false, shaped);
        const int rows = chunk.Layout.lineCount();
        const int kept = last || rows == 1 ? rows : rows - 1;
        const int chunkUnits =
            kept < rows ? chunk.Layout.lineAt(kept).textStart() : int(chunk.Layout.text().size());
        if (!shaped && !chunk.Display.NeedsShaping() && !chunk.Display.HasRightToLeft())
            unshaped.append({unit, unit + chunkUnits});
        unit += chunkUnits;
        const QFontMetricsF metrics(chunk.Layout.font());
        for (int row = 0; row < kept; ++row)
            widths.push_back(WidthHolding(chunk.Layout, metrics, chunk.Layout.lineAt(row)));
        if (last)
            break;
        begin = kept < rows
                    ? chunk.PositionOf(chunk.Layout.lineAt(kept).textStart()) - segment.Begin
                    : probeEnd;
    }
    LayOut(segment, endsLine, true, shaped, &widths, &unshaped);
}

int TEditLayout::SegmentOf(qint64 line, qint64 position)
{
    TLineEntry &entry = Entry(line);
    const qint64 offset = position - FStore.LineStart(line);
    // The last segment that begins at or before the offset.
    FindBound(line, entry, 0, offset);
    const auto after = std::upper_bound(entry.Bounds.begin(), entry.Bounds.end(), offset);
    return int(after - entry.Bounds.begin()) - 1;
}

void TEditLayout::SetPreedit(qint64 position, const QString &text,
                             const QList<QTextLayout::FormatRange> &formats, int cursor)
{
    // The lines that showed the old composed text and will show the new one are laid out anew.
    ForgetLastEntry();
    if (FPreeditPosition >= 0)
        FLines.erase(FStore.LineOf(std::min(FPreeditPosition, FStore.Size())));
    FPreeditText = text;
    FPreeditFormats = formats;
    FPreeditCursor = text.isEmpty() ? -1 : cursor;
    FPreeditPosition = text.isEmpty() ? -1 : position;
    if (FPreeditPosition >= 0)
        FLines.erase(FStore.LineOf(FPreeditPosition));
}

QString TEditLayout::CheckInvariants() const
{
    const auto where = [](qint64 line, const char *what) {
        return QStringLiteral("line %1: ").arg(line) + QLatin1String(what);
    };
    for (const auto &[line, entry] : FLines) {
        if (line < 0 || line >= FStore.LineCount())
            return where(line, "kept, but the text has no such line");
        const qint64 start = FStore.LineStart(line);
        if (entry.Length != FStore.LineEnd(line) - start)
            return where(line, "kept with another length than the line's");
        const size_t count = entry.Bounds.size();
        if (count == 0 || entry.Hard.size() != count || entry.Segments.size() != count)
            return where(line, "its segment starts, kinds and layouts are not as many");
        if (entry.Bounds[0] != 0 || !entry.Hard[0])
            return where(line, "its first segment is not a block at 0");
        size_t block = 0;
        for (size_t k = 1; k < count; ++k) {
            if (entry.Bounds[k] <= entry.Bounds[k - 1] || entry.Bounds[k] >= entry.Length)
                return where(line, "its segment starts do not rise inside the line") +
                       QStringLiteral(" (%1 after %2, of %3)")
                           .arg(entry.Bounds[k])
                           .arg(entry.Bounds[k - 1])
                           .arg(entry.Length);
            if (!entry.Hard[k])
                continue;
            const qint64 end = LineSegments::SegmentEnd(FStore, start + entry.Bounds[block],
                                                        start + entry.Length) -
                               start;
            if (entry.Bounds[k] != end)
                return where(line, "a block does not begin where the block before it ends");
            block = k;
        }
        if (entry.BlockStart != entry.Bounds[block])
            return where(line, "the block of the last segment is not the last block begun");
        const qint64 blockEnd =
            LineSegments::SegmentEnd(FStore, start + entry.BlockStart, start + entry.Length) -
            start;
        if (entry.BlockEnd >= 0 && entry.BlockEnd != blockEnd)
            return where(line, "the end kept for the last block is not where it ends");
        if (entry.Complete && blockEnd != entry.Length)
            return where(line, "all of its segments are found but the last block ends early");
        for (size_t k = 0; k < count; ++k) {
            const TSegmentLayout *segment = entry.Segments[k].get();
            if (!segment || (k + 1 == count && !entry.Complete))
                continue;
            const qint64 end = k + 1 < count ? entry.Bounds[k + 1] : entry.Length;
            // A chunk's layout may hold the next chunk's first row too.
            const qint64 length = end - entry.Bounds[k];
            const bool chunkFollows = k + 1 < count && !entry.Hard[k + 1];
            if (chunkFollows ? segment->Display.ByteCount() < length
                             : segment->Display.ByteCount() != length)
                return where(line, "a segment laid out holds other bytes than its own");
            if (segment->Rows < 0 || segment->Rows > segment->Layout.lineCount())
                return where(line, "a segment shows rows its layout does not have");
        }
        for (size_t k = 1; k < entry.SpareBounds.size(); ++k)
            if (entry.SpareBounds[k] <= entry.SpareBounds[k - 1])
                return where(line, "the chunks kept aside do not begin at rising offsets");
        if (entry.SpareSegments.size() > entry.SpareBounds.size())
            return where(line, "more chunks are kept aside than their starts");
    }
    if (FPreeditText.isEmpty() != (FPreeditPosition < 0) || FPreeditPosition > FStore.Size())
        return QStringLiteral("the text being composed stands outside the text");
    return {};
}
