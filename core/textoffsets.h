#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

class TTextStore;

// The editor's text as assistive technology reads it: what the screen shows, line by line, with
// one unit for each line break ("\n"). A placeholder reads as the hex digits that its frame shows
// ("E9" for a byte that is not text, "202E" for a character named by its code point), found by
// the same decoder as the screen's (TShownItem). Offsets in that text and positions in the store's
// bytes are found from checkpoints every 64 KiB, kept until the text changes before them: reading
// near a place decodes at most 64 KiB. The first reading near the end of a large text counts the
// units of all the text before it, without decoding it (ASCII eight bytes at a time, control
// characters counted within the eight: about 0.6 s for 1 GiB of source on the machine of the
// benchmarks, against some 15 s to decode it). Assistive technology counts in int: in a text of
// 2 GiB the last units cannot be reached.
class TTextOffsets
{
public:
    explicit TTextOffsets(const TTextStore &store);

    // The text of bytes that hold whole characters, and its length, counted without making it.
    static QString Text(QByteArrayView bytes);
    static qint64 UnitCount(QByteArrayView bytes);

    // The offset of a position (where a character begins), and the position of an offset.
    qint64 OffsetOf(qint64 position);
    qint64 PositionOf(qint64 offset);
    // The text between two positions.
    QString TextBetween(qint64 from, qint64 to) const;
    // The offsets where the character or placeholder that holds offset begins and ends: a
    // placeholder's digits are one character to the reader, as it is one to the caret.
    std::pair<qint64, qint64> CharacterAt(qint64 offset);
    // The length of the whole text.
    qint64 Length();

    // The text changed at position: checkpoints after it are dropped.
    void Changed(qint64 position);

private:
    struct TCheckpoint
    {
        qint64 Position;
        qint64 Offset;
    };
    // The end of the stretch of text that begins at from, no longer than 64 KiB, moved back so
    // that it does not cut a character.
    qint64 StretchEnd(qint64 from) const;
    // Extends the checkpoints until one lies beyond position or offset (whichever is given).
    const TCheckpoint &CheckpointBefore(qint64 position, qint64 offset);

    const TTextStore &FStore;
    std::vector<TCheckpoint> FCheckpoints{{0, 0}};
    // Where the last offset was counted from, at a character some bytes before the position
    // asked for, kept while the text before it stays: the next look-up nearby (the caret, after
    // an edit there) counts only the bytes from there.
    TCheckpoint FNear{0, 0};
};
