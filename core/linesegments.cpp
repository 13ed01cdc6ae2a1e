#include "core/linesegments.h"

#include "core/textstore.h"

#include <QByteArray>

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace LineSegments {

namespace {

bool IsBlank(char byte)
{
    return byte == ' ' || byte == '\t';
}

// Moves a cut back before a UTF-8 character that it would split: one whose lead byte stands up
// to three bytes before the cut with only continuation bytes after it.
qint64 KeepCharacterWhole(const QByteArray &bytes, qint64 cut, qint64 floor)
{
    if (cut >= bytes.size() || (static_cast<uchar>(bytes[cut]) & 0xC0) != 0x80)
        return cut;
    for (qint64 back = 1; back <= 3 && cut - back > floor; ++back) {
        const auto byte = static_cast<uchar>(bytes[cut - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? cut - back : cut;
    }
    return cut;
}

} // namespace

qint64 SegmentEnd(const TTextStore &store, qint64 begin, qint64 lineEnd)
{
    // The bytes a segment may take, and a few more to see whether a character goes on.
    const qint64 available = std::min(lineEnd - begin, SegmentBytes + 4);
    const QByteArray bytes = store.Bytes(begin, available);
    const qint64 limit = std::min(available, SegmentBytes);
    // A run is cut at its RunBytes-th byte where no blank comes by then. The bytes are looked at
    // sixteen at a time: this runs on every edit of a long line.
    const char *data = bytes.constData();
    qint64 runStart = 0;
    qint64 afterBlank = 0;
    qint64 k = 0;
    const auto runCut = [&](qint64 nextBlank) -> qint64 {
        // The first byte at which the run from runStart has gone on too long, before nextBlank.
        const qint64 cut = runStart + RunBytes;
        return cut < std::min(nextBlank, limit) ? cut : -1;
    };
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    for (; k + 16 <= limit; k += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + k));
        const unsigned blanks = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, blank), _mm_cmpeq_epi8(chunk, tab))));
        if (blanks == 0)
            continue;
        const qint64 first = k + std::countr_zero(blanks);
        if (const qint64 cut = runCut(first); cut >= 0)
            return begin + KeepCharacterWhole(bytes, cut, runStart);
        runStart = afterBlank = k + (31 - std::countl_zero(blanks)) + 1;
    }
#endif
    for (; k < limit; ++k) {
        if (IsBlank(data[k])) {
            if (const qint64 cut = runCut(k); cut >= 0)
                return begin + KeepCharacterWhole(bytes, cut, runStart);
            runStart = afterBlank = k + 1;
        }
    }
    if (const qint64 cut = runCut(limit); cut >= 0)
        return begin + KeepCharacterWhole(bytes, cut, runStart);
    if (lineEnd - begin <= SegmentBytes)
        return lineEnd;
    if (afterBlank > SegmentBytes - BlankWindow)
        return begin + afterBlank;
    return begin + KeepCharacterWhole(bytes, SegmentBytes, 0);
}

} // namespace LineSegments
