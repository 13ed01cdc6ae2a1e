#include "core/textoffsets.h"

#include "core/displaytext.h"
#include "core/textstore.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 Stretch = 64 * 1024;

bool IsContinuation(char byte)
{
    return (static_cast<uchar>(byte) & 0xC0) == 0x80;
}

// The accessible text of bytes; with positions, the byte at which each unit's character
// begins, and the end.
QString Decode(QByteArrayView bytes, std::vector<qsizetype> *positions)
{
    QString text;
    text.reserve(bytes.size());
    const auto *begin = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = begin + bytes.size();
    for (const uchar *p = begin; p < end;) {
        const qsizetype at = p - begin;
        char32_t character = 0;
        const int length = *p == '\n' || IsPlainByte(*p) ? 1
                           : *p >= 0x80                  ? DecodeUtf8Sequence(p, end, character)
                                                         : 0;
        if (length == 1) {
            text += QChar(*p);
        } else if (length > 1) {
            text += QString::fromUcs4(&character, 1);
        } else {
            text += QChar(QChar::ReplacementCharacter);
        }
        if (positions)
            positions->resize(size_t(text.size()), at);
        p += std::max(length, 1);
    }
    if (positions)
        positions->push_back(bytes.size());
    return text;
}

} // namespace

qint64 TTextOffsets::UnitCount(QByteArrayView bytes)
{
    // As Decode counts: a byte below 0x80 is one unit, a valid sequence one (two for a
    // character beyond U+FFFF), and every byte of an invalid one a unit of its own. Stretches of
    // ASCII, most of a source file, are counted eight bytes at a time.
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *const end = p + bytes.size();
    qint64 units = 0;
    while (p < end) {
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                units += 8;
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            ++units;
            ++p;
            continue;
        }
        char32_t character = 0;
        const int length = DecodeUtf8Sequence(p, end, character);
        units += length == 4 ? 2 : 1;
        p += std::max(length, 1);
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
    qint64 end = std::min(from + Stretch, FStore.Size());
    // A character's continuation bytes stay with their lead byte; after three of them no
    // character goes on, and a cut there splits only bytes that are shown one by one.
    for (int back = 0;
         back < 3 && end < FStore.Size() && end > from + 1 && IsContinuation(FStore.At(end));
         ++back)
        --end;
    return end;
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
    const auto after =
        std::find_if(FCheckpoints.begin(), FCheckpoints.end(), [&](const TCheckpoint &point) {
            return position >= 0 ? point.Position > position : point.Offset > offset;
        });
    return *std::prev(after);
}

qint64 TTextOffsets::OffsetOf(qint64 position)
{
    position = std::clamp<qint64>(position, 0, FStore.Size());
    const TCheckpoint point = CheckpointBefore(position, -1);
    return point.Offset + UnitCount(FStore.Bytes(point.Position, position - point.Position));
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
}
