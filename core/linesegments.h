#pragma once

#include <QtGlobal>

class TTextStore;

// Where the editor cuts a long line into blocks that it lays out each on its own, so that laying
// out or editing a line of any length costs no more than laying out a block (and, within a block,
// a few rows: see TEditLayout). Every block starts a new row on screen.
namespace LineSegments {

// A line longer than this is cut.
inline constexpr qint64 SegmentBytes = 64 * 1024;
// A cut goes after the last blank or tab in the last this many bytes of a full block.
inline constexpr qint64 BlankWindow = 2 * 1024;

// The end of the block that begins at begin, in a line that ends at lineEnd: lineEnd when the
// rest of the line fits, and otherwise SegmentBytes on, moved back to just after the last blank
// or tab in the last BlankWindow bytes where there is one; a cut never splits a UTF-8 character.
qint64 SegmentEnd(const TTextStore &store, qint64 begin, qint64 lineEnd);

} // namespace LineSegments
