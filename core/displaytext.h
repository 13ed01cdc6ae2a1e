#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

// The length of the valid UTF-8 sequence at p (lead byte 0x80 or above) and its character, or 0
// when it is not one: a stray continuation byte, an overlong form, an encoded surrogate, a
// value above U+10FFFF, or a sequence cut short.
int DecodeUtf8Sequence(const uchar *p, const uchar *end, char32_t &character);

// True for the bytes the editor shows as themselves: printable ASCII and the tab.
inline bool IsPlainByte(uchar byte)
{
    return (byte >= 0x20 && byte < 0x7F) || byte == '\t';
}

// A byte that the editor shows as a placeholder: its value as two hex digits in a frame.
struct TPlaceholder
{
    int Unit; // where its digits stand in the display text
    unsigned char Byte;
};

// What the editor shows for a stretch of a line's bytes, and how positions in the shown text
// and in the bytes correspond.
//
// Valid UTF-8 is shown as its characters and a tab as a tab. Every byte that is not part of
// valid UTF-8, a zero byte, every other control character, and the bytes of the line and
// paragraph separators, of the noncharacters and of the private use characters of the last
// plane (which no common font draws), is shown as a placeholder of two
// units (its hex digits, "E9", "00"), so that every byte the editor holds is visible; the caret
// steps over a placeholder in one step, and deleting it removes exactly its byte.
class TDisplayText
{
public:
    static constexpr int PlaceholderUnits = 2;

    explicit TDisplayText(QByteArrayView bytes);

    const QString &Text() const { return FText; }
    qsizetype ByteCount() const { return FByteCount; }
    const std::vector<TPlaceholder> &Placeholders() const { return FPlaceholders; }
    // True when some character is written right to left (Hebrew, Arabic, a right-to-left mark).
    bool HasRightToLeft() const { return FRightToLeft; }
    // True when some character would not look the same drawn without the optional shaping
    // (Devanagari, Thai, Arabic, emoji...); placeholders are drawn by the editor and need none.
    bool NeedsShaping() const { return FNeedsShaping; }

    // The unit at which the character holding byte begins (byte == ByteCount() gives the end).
    int UnitOf(qsizetype byte) const
    {
        return FUnitOfByte.empty() ? int(byte) : FUnitOfByte[size_t(byte)];
    }
    // The first byte of the character or placeholder that holds unit.
    qsizetype ByteOf(int unit) const
    {
        return FByteOfUnit.empty() ? unit : FByteOfUnit[size_t(unit)];
    }
    // True when unit is where a character or placeholder begins, or the end.
    bool IsBoundary(int unit) const
    {
        return FByteOfUnit.empty() || unit == FText.size() ||
               (FUnitOfByte[size_t(FByteOfUnit[size_t(unit)])] == unit);
    }
    // The start of the character or placeholder before byte, and after it.
    qsizetype PreviousCharacter(qsizetype byte) const;
    qsizetype NextCharacter(qsizetype byte) const;

private:
    QString FText;
    qsizetype FByteCount = 0;
    // Empty when each byte is one unit (plain ASCII without placeholders).
    std::vector<int> FUnitOfByte;
    std::vector<qsizetype> FByteOfUnit;
    std::vector<TPlaceholder> FPlaceholders;
    bool FRightToLeft = false;
    bool FNeedsShaping = false;
};
