#include "core/textoffsets.h"

#include "core/displaytext.h"
#include "core/textstore.h"
#include "core/utf8.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 Stretch = 64 * 1024;
// How far before the position looked up the near point is put: edits at the caret, and a dozen
// Backspaces before it, leave it standing.
constexpr qsizetype NearBytes = 16;

// The accessible text of bytes: what the screen shows of each line (TShownItem), with "\n" for
// each line break; with positions, the byte at which each unit's character or placeholder
// begins, and the end.
// What the bytes at p show, a line break included (p < end).
TShownItem ReadItem(const uchar *p, const uchar *end)
{
    return *p == '\n' ? TShownItem{1, U'\n', TShownItem::Character} : TShownItem::Read(p, end);
}

QString Decode(QByteArrayView bytes, std::vector<qsizetype> *positions)
{
    QString text;
    text.reserve(bytes.size());
    const auto *begin = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = begin + bytes.size();
    for (const uchar *p = begin; p < end;) {
        const qsizetype at = p - begin;
        const TShownItem item = ReadItem(p, end);
        if (item.IsPlaceholder())
            text += item.Label();
        else if (item.Length == 1)
            text += QChar(*p);
        else
            text += QString::fromUcs4(&item.Value, 1);
        if (positions)
            positions->resize(size_t(text.size()), at);
        p += item.Length;
    }
    if (positions)
        positions->push_back(bytes.size());
    return text;
}

// The units that a word of eight ASCII bytes reads as: one a byte, two for each control
// character but the tab and the line break, and for DEL (their placeholders' digits). Without a
// branch: source text has a line break or a tab in one word of four or five.
int AsciiUnits(quint64 word)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    // Every byte is below 0x80, so adding to it carries into no other byte: adding 0x60 sets the
    // high bit of those at 0x20 or above, adding 0x7F that of those that are not zero.
    const auto zeros = [](quint64 bytes) { return ~(bytes + 0x7F * ones) & highs; };
    const quint64 controls = ~(word + 0x60 * ones) & highs;
    const quint64 plain = zeros(word ^ ('\t' * ones)) | zeros(word ^ ('\n' * ones));
    const quint64 twice = ((controls & ~plain) | zeros(word ^ (0x7F * ones))) >> 7;
    // The sum of the bytes, each 0 or 1, gathers in the top byte.
    return 8 + int((twice * ones) >> 56);
}

} // namespace

qint64 TTextOffsets::UnitCount(QByteArrayView bytes)
{
    // As Decode counts. Stretches of ASCII, most of a source file, are counted eight bytes at a
    // time without decoding them.
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *const end = p + bytes.size();
    qint64 units = 0;
    while (p < end) {
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                units += AsciiUnits(word);
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            units += IsPlainByte(*p) || *p == '\n' ? 1 : 2;
            ++p;
            continue;
        }
        const TShownItem item = TShownItem::Read(p, end);
        units += item.ShownUnits();
        p += item.Length;
    }
    return units;
}

TTextOffsets::TTextOffsets(const TTextStore &store) : FStore(store)
{
}

QString TTextOffsets::Text(QByteArrayView bytes)
{
    return Decode(bytes, nullptr);
}

qint64 TTextOffsets::StretchEnd(qint64 from) const
{
    // A stretch never ends inside a character, and always holds one.
    const qint64 end = std::min(from + Stretch, FStore.Size());
    const auto byteAt = [this](qint64 k) { return FStore.At(k); };
    const qint64 whole = Utf8::KeepCharacterWhole(byteAt, from + 1, FStore.Size(), end);
    return whole > from ? whole : end;
}

const TTextOffsets::TCheckpoint &TTextOffsets::CheckpointBefore(qint64 position, qint64 offset)
{
    // The last checkpoint at or before the position (or the offset), made where missing.
    const auto reaches = [&](const TCheckpoint &point) {
        return position >= 0 ? point.Position >= position : point.Offset >= offset;
    };
    while (!reaches(FCheckpoints.back()) && FCheckpoints.back().Position < FStore.Size()) {
        const TCheckpoint last = FCheckpoints.back();
        const qint64 end = StretchEnd(last.Position);
        FCheckpoints.push_back(
            {end, last.Offset + UnitCount(FStore.Bytes(last.Position, end - last.Position))});
    }
    // Both positions and offsets grow along the checkpoints.
    const auto after = position >= 0
                           ? std::upper_bound(FCheckpoints.begin(), FCheckpoints.end(), position,
                                              [](qint64 at, const TCheckpoint &point) {
                                                  return at < point.Position;
                                              })
                           : std::upper_bound(FCheckpoints.begin(), FCheckpoints.end(), offset,
                                              [](qint64 at, const TCheckpoint &point) {
                                                  return at < point.Offset;
                                              });
    return *std::prev(after);
}

qint64 TTextOffsets::OffsetOf(qint64 position)
{
    position = std::clamp<qint64>(position, 0, FStore.Size());
    // Near the last look-up, counting from there needs no checkpoint beyond the position (an
    // edit drops those after it, and making one counts a whole stretch).
    TCheckpoint from = FNear;
    if (from.Position > position || position - from.Position > Stretch) {
        from = CheckpointBefore(position, -1);
        if (FNear.Position > from.Position && FNear.Position <= position)
            from = FNear;
    }
    const QByteArray bytes = FStore.Bytes(from.Position, position - from.Position);
    // The bytes are counted in two parts, split where a character begins (any byte but a
    // continuation byte: no character or placeholder holds one after its first byte) a little
    // before the position, which becomes the near point.
    for (qsizetype split = bytes.size() - NearBytes;
         split > 0 && split > bytes.size() - 2 * NearBytes; --split) {
        if ((uchar(bytes[split]) & 0xC0) != 0x80) {
            const QByteArrayView view(bytes);
            FNear = {from.Position + split, from.Offset + UnitCount(view.first(split))};
            return FNear.Offset + UnitCount(view.sliced(split));
        }
    }
    return from.Offset + UnitCount(bytes);
}

qint64 TTextOffsets::PositionOf(qint64 offset)
{
    offset = std::max<qint64>(offset, 0);
    const TCheckpoint point = CheckpointBefore(-1, offset);
    const qint64 end = StretchEnd(point.Position);
    std::vector<qsizetype> positions;
    Decode(FStore.Bytes(point.Position, end - point.Position), &positions);
    const qint64 unit = std::min<qint64>(offset - point.Offset, qint64(positions.size()) - 1);
    return point.Position + positions[size_t(unit)];
}

QString TTextOffsets::TextBetween(qint64 from, qint64 to) const
{
    return Text(FStore.Bytes(from, to - from));
}

std::pair<qint64, qint64> TTextOffsets::CharacterAt(qint64 offset)
{
    const qint64 position = PositionOf(offset);
    const qint64 start = OffsetOf(position);
    if (position >= FStore.Size())
        return {start, start};
    const QByteArray bytes = FStore.Bytes(position, std::min<qint64>(4, FStore.Size() - position));
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    return {start, start + ReadItem(p, p + bytes.size()).ShownUnits()};
}

qint64 TTextOffsets::Length()
{
    return OffsetOf(FStore.Size());
}

void TTextOffsets::Changed(qint64 position)
{
    // Checkpoints before the changed position stay, but for those whose last bytes may now
    // begin a character with the changed ones; the first one is always kept.
    const auto after =
        std::upper_bound(FCheckpoints.begin() + 1, FCheckpoints.end(), position - 4,
                         [](qint64 at, const TCheckpoint &point) { return at < point.Position; });
    FCheckpoints.erase(after, FCheckpoints.end());
    if (FNear.Position > position - 4)
        FNear = {0, 0};
}
