#pragma once

#include <QtGlobal>

class TTextStore;

// Where the editor cuts a long line into segments that it lays out each on its own, so that
// laying out or editing a line of any length costs no more than laying out a segment. Every
// segment starts a new row on screen.
namespace LineSegments {

// A line longer than this is cut.
inline constexpr qint64 SegmentBytes = 64 * 1024;
// A cut goes after the last blank or tab in the last this many bytes of a full segment.
inline constexpr qint64 BlankWindow = 4 * 1024;

// The end of the segment that begins at begin, in a line that ends at lineEnd: lineEnd when the
// rest of the line fits. Otherwise the segment takes SegmentBytes bytes, cut back to just after
// the last blank or tab in its last BlankWindow bytes; failing that, cut before a UTF-8
// character that the full length would split.
qint64 SegmentEnd(const TTextStore &store, qint64 begin, qint64 lineEnd);

} // namespace LineSegments
