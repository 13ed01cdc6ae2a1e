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
qint64 KeepCharacterWhole(const QByteArray &bytes, qint64 cut)
{
    if (cut >= bytes.size() || (static_cast<uchar>(bytes[cut]) & 0xC0) != 0x80)
        return cut;
    for (qint64 back = 1; back <= 3 && cut - back > 0; ++back) {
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
    if (lineEnd - begin <= SegmentBytes)
        return lineEnd;
    // Only the last stretch of the block is looked at, and a few bytes after it, to see whether a
    // character goes on: this runs on every edit of a long line.
    const qint64 windowStart = begin + SegmentBytes - BlankWindow;
    const QByteArray window =
        store.Bytes(windowStart, std::min(lineEnd - windowStart, BlankWindow + 4));
    for (qint64 k = BlankWindow - 1; k >= 0; --k)
        if (IsBlank(window[k]))
            return windowStart + k + 1;
    return windowStart + KeepCharacterWhole(window, BlankWindow);
}

} // namespace LineSegments
