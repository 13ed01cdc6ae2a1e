#pragma once

#include <QtGlobal>

// Bytes that a change of two replacements in one step keeps between them: Length bytes that were
// at From before the change are at To after it (From -1: none).
struct TKeptBytes
{
    qint64 From = -1;
    qint64 To = -1;
    qint64 Length = 0;
};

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
    // A change that is two replacements made in one step keeps the bytes between them; places go
    // as the two replacements, one after the other, take them.
    TKeptBytes Kept;

    qint64 RemovedEnd() const { return Position + RemovedLength; }
    qint64 InsertedEnd() const { return Position + InsertedLength; }
    // The first of the two replacements of a change that keeps bytes between them, and the
    // second, in the text the first leaves (as places go; their line breaks are not counted).
    TTextChange First() const
    {
        TTextChange part;
        part.Position = Position;
        part.RemovedLength = Kept.From - Position;
        part.InsertedLength = Kept.To - Position;
        part.KeepsPlaces = KeepsPlaces;
        return part;
    }
    TTextChange Second() const
    {
        TTextChange part;
        part.Position = Kept.To + Kept.Length;
        part.RemovedLength = RemovedEnd() - (Kept.From + Kept.Length);
        part.InsertedLength = InsertedEnd() - part.Position;
        part.KeepsPlaces = KeepsPlaces;
        return part;
    }
    // Where a position of the text before the change is after it: before the change it stays,
    // after the removed bytes it moves with the text, inside them it goes to the change's start.
    qint64 Moved(qint64 position) const
    {
        if (Kept.From >= 0)
            return Second().Moved(First().Moved(position));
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
        if (Kept.From >= 0)
            return Second().MovedAsCursor(First().MovedAsCursor(position));
        if (position < Position)
            return position;
        if (position > RemovedEnd())
            return position + InsertedLength - RemovedLength;
        return KeepsPlaces ? Position : InsertedEnd();
    }
};
