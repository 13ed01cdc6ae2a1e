#pragma once

#include <QString>

#include <optional>

class TEditLayout;
class TTextStore;
struct TRowRef;

// Where the edit control's view stands, and what scrolling and paging carry from one event to the
// next. The top is one value, moved by SetTop (and, within an edit, by FollowEdit until SetTop
// takes it up); Reset puts everything back as it is for a text just loaded.
//
// What holds after every event (CheckInvariants tells where it does not):
// - the top position is inside the text and is the first position of the top row;
// - the top line is the line of the top position; the top's row in its line is that row's
//   number when the row is in the line's first segment, and -1 when it is in a later one
//   (while text is being composed, the rows may have moved under it: that is not checked);
// - the top's part of a pixel is less than one either way;
// - what the wheel has scrolled and the view has not yet moved is less than a row either way;
// - the caret height kept by paging is none or less than a row above the view.
class TViewState
{
public:
    // The first position of the row at the top of the view; and its line and which row of the
    // line it is, when it is in the line's first segment (-1 otherwise), the numbers by which an
    // edit keeps the view in place, as the toolkit's plain text editor keeps its row at the top.
    qint64 TopPosition() const { return FTopPosition; }
    qint64 TopLine() const { return FTopLine; }
    int TopRowInLine() const { return FTopRowInLine; }
    // The row at the top over the store and its layout. Text being composed in the top line may
    // fill rows that begin at one position of the text (or a row may begin right after it):
    // there the row is found by its number in its line.
    TRowRef TopRow(const TTextStore &store, TEditLayout &layout) const;
    // The one way the top moves: to row, which begins at start. Returns whether the top position
    // moved (the line and row in line are taken anew either way, as an edit may have moved them).
    // fraction is the part of a pixel the view begins below where that editor counts the new
    // top from (see TopFraction).
    bool SetTop(const TRowRef &row, qint64 start, qreal fraction);
    // The toolkit's plain text editor scrolls by whole pixels and keeps the rest of the distance
    // it was asked to go: its view begins this much below the bottom of the glyphs of the row
    // above the top (the top of the line, at a line's first row). Less than a pixel either way.
    qreal TopFraction() const { return FTopFraction; }
    // An edit moves the top position (to start, a row's start) and leaves the line and row it is
    // kept by, and its part of a pixel, until SetTop takes them anew once the edits of an event
    // are done.
    void FollowEdit(qint64 start) { FTopPosition = start; }

    // The part of a row that wheel turns have scrolled and the view has not yet moved.
    float WheelRows = 0;
    // The caret's height on screen that Page Up and Page Down keep while they follow each other
    // (a little above the view where the view begins inside the caret's row), or none when it
    // is to be taken anew.
    std::optional<qreal> PageCaretY;

    // The view at the top of a new text, nothing carried over (a load keeps the wheel's part).
    void Reset() { *this = TViewState(); }

    // For tests: what of the above does not hold over the store and its layout (laying out the
    // top row), or an empty text when all of it does.
    QString CheckInvariants(const TTextStore &store, TEditLayout &layout) const;

private:
    qint64 FTopPosition = 0;
    qint64 FTopLine = 0;
    int FTopRowInLine = 0;
    qreal FTopFraction = 0;
};
