#pragma once

#include <QtGlobal>

// A change of the editor's text, as everything that follows the text takes it (the layout, the
// view, the reader's offsets, undo): at Position, RemovedLength bytes that held RemovedBreaks
// line breaks were replaced by InsertedLength bytes that hold InsertedBreaks.
struct TTextChange
{
    qint64 Position = 0;
    qint64 RemovedLength = 0;
    qint64 RemovedBreaks = 0;
    qint64 InsertedLength = 0;
    qint64 InsertedBreaks = 0;
    // Whether text put in at a place held as a cursor holds one leaves the place before it: so
    // the toolkit's undo puts back text that was removed with its cursor at the start (Delete,
    // Ctrl+Backspace, a selection made leftwards); other text goes in before such a place.
    bool KeepsPlaces = false;

    qint64 RemovedEnd() const { return Position + RemovedLength; }
    qint64 InsertedEnd() const { return Position + InsertedLength; }
    // Where a position of the text before the change is after it: before the change it stays,
    // after the removed bytes it moves with the text, inside them it goes to the change's start.
    qint64 Moved(qint64 position) const
    {
        if (position <= Position)
            return position;
        if (position >= RemovedEnd())
            return position + InsertedLength - RemovedLength;
        return Position;
    }
    // Where a place held as the toolkit's text cursors hold one goes: as Moved, but text put in
    // right at it goes before it, and a place inside the removed bytes goes after what went in
    // (unless the change keeps places, when both stay at its start).
    qint64 MovedAsCursor(qint64 position) const
    {
        if (position < Position)
            return position;
        if (position > RemovedEnd())
            return position + InsertedLength - RemovedLength;
        return KeepsPlaces ? Position : InsertedEnd();
    }
};
