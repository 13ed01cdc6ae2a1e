#include "core/linesegments.h"

#include "core/textstore.h"

#include <QByteArray>

namespace LineSegments {

qint64 SegmentEnd(const TTextStore &store, qint64 begin, qint64 lineEnd)
{
    if (lineEnd - begin <= SegmentBytes)
        return lineEnd;
    const qint64 full = begin + SegmentBytes;
    const qint64 windowStart = full - BlankWindow;
    const QByteArray window = store.Bytes(windowStart, BlankWindow);
    for (qint64 k = BlankWindow - 1; k >= 0; --k) {
        if (window[k] == ' ' || window[k] == '\t')
            return windowStart + k + 1;
    }
    // No blank: keep a UTF-8 sequence that the cut would split whole, in the next segment. A
    // lead byte up to three bytes back whose sequence reaches past the cut marks one; the
    // bytes in between must all be continuation bytes.
    for (qint64 back = 1; back <= 3; ++back) {
        const auto byte = static_cast<uchar>(window[BlankWindow - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back && (static_cast<uchar>(store.At(full)) & 0xC0) == 0x80)
            return full - back;
        break;
    }
    return full;
}

} // namespace LineSegments
