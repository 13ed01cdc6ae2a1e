#include "core/linesegments.h"

#include "core/textstore.h"

#include <QByteArray>

#include <algorithm>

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
    qint64 runStart = 0;
    qint64 afterBlank = 0;
    for (qint64 k = 0; k < limit; ++k) {
        if (IsBlank(bytes[k])) {
            runStart = afterBlank = k + 1;
        } else if (k - runStart >= RunBytes) {
            return begin + KeepCharacterWhole(bytes, k, runStart);
        }
    }
    if (lineEnd - begin <= SegmentBytes)
        return lineEnd;
    if (afterBlank > SegmentBytes - BlankWindow)
        return begin + afterBlank;
    return begin + KeepCharacterWhole(bytes, SegmentBytes, 0);
}

} // namespace LineSegments
