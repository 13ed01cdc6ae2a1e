#include "core/linesegments.h"

#include "core/textstore.h"
#include "core/utf8.h"

#include <QByteArray>

#include <algorithm>

namespace LineSegments {

namespace {

bool IsBlank(char byte)
{
    return byte == ' ' || byte == '\t';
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
    const auto byteAt = [&window](qint64 k) { return window[k]; };
    return windowStart + Utf8::KeepCharacterWhole(byteAt, 1, window.size(), BlankWindow);
}

} // namespace LineSegments
