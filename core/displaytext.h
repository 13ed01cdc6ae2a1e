#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

// True for the bytes the editor shows as themselves: printable ASCII and the tab.
inline bool IsPlainByte(uchar byte)
{
    return (byte >= 0x20 && byte < 0x7F) || byte == '\t';
}

// True for the characters that the editor names by their code point instead of drawing them,
// since they draw nothing, reorder the text around them, or would not show as a character of
// the row: the C1 control characters; the direction controls (U+202A to U+202E, U+2066 to
// U+2069) and marks (U+200E, U+200F, U+061C); the characters that draw nothing and that no word
// needs (U+00AD, U+034F, U+115F, U+1160, U+17B4, U+17B5, U+180E, U+200B, U+2060 to U+2064,
// U+3164, U+FEFF, U+FFA0, the tags U+E0000 to U+E007F); the line and paragraph separators; the
// noncharacters; and the private use characters of the last plane, which no common font draws.
// The joiners U+200C and U+200D and the variation selectors, which scripts and emoji need,
// are characters like any other.
bool IsNamedByCodePoint(char32_t character);

// One thing that a line's bytes show, read from where it begins: a character as itself, or a
// placeholder that names what it stands for in hex digits within a frame. A placeholder stands
// for one byte ("E9", "00": a byte that is not part of valid UTF-8, or an ASCII control
// character other than the tab) or for one character named by its code point ("202E", "FEFF",
// "E0041": see IsNamedByCodePoint).
//
// This is the one decoder of the editor's bytes: the screen, the printed picture and what
// assistive technology reads all show what it finds.
struct TShownItem
{
    enum TKind : unsigned char
    {
        Character, // shown as itself
        Byte,      // a placeholder of the byte's two hex digits
        CodePoint, // a placeholder of the character's code point, four to six hex digits
    };

    int Length = 1;     // bytes
    char32_t Value = 0; // the character, or the byte
    TKind Kind = Character;

    bool IsPlaceholder() const { return Kind != Character; }
    // What a placeholder shows: its hex digits.
    QString Label() const;
    // The length of the text it shows: its character's UTF-16 units, or its label's length.
    int ShownUnits() const
    {
        if (Kind == Byte)
            return 2;
        if (Kind == CodePoint)
            return Value > 0xFFFFF ? 6 : Value > 0xFFFF ? 5 : 4;
        return Value > 0xFFFF ? 2 : 1;
    }

    // What the bytes at p show (p < end).
    static TShownItem Read(const uchar *p, const uchar *end);
};

// A placeholder of a line: where it stands in the display text and what it stands for.
struct TPlaceholder
{
    int Unit = 0;       // its one unit in the display text
    qsizetype Byte = 0; // where its bytes begin
    TShownItem Item;

    QString Label() const { return Item.Label(); }
};

// What the editor shows for a stretch of a line's bytes, and how positions in the display text
// and in the bytes correspond.
//
// The display text is the text that is laid out: valid UTF-8 as its characters and a tab as a
// tab, and each placeholder (see TShownItem) as one unit, PlaceholderCharacter, which the
// layout gives the width of the placeholder's frame and the editor draws the frame and its
// digits on. That unit has no direction of its own and joins no word or ligature, so that a
// line is ordered as if the characters that placeholders name were not there: a direction
// control shown in a frame has no effect on the text around it. The caret steps over a
// placeholder in one step, and deleting it removes exactly what it stands for: one byte, or one
// whole character.
class TDisplayText
{
public:
    // The unit that stands for a placeholder in the display text: U+2064 INVISIBLE PLUS, which
    // has no direction (it is ordered with the text next to it), draws nothing, is a character
    // cluster of its own, and breaks no word.
    static constexpr char16_t PlaceholderCharacter = 0x2064;

    explicit TDisplayText(QByteArrayView bytes);

    // The text that is laid out, with one PlaceholderCharacter per placeholder.
    const QString &Text() const { return FText; }
    // The text as the screen shows it: each placeholder as its hex digits. Assistive technology
    // reads the same (see TTextOffsets).
    QString ShownText() const;
    qsizetype ByteCount() const { return FByteCount; }
    const std::vector<TPlaceholder> &Placeholders() const { return FPlaceholders; }
    // True when some character is written right to left (Hebrew, Arabic); the direction controls
    // and marks are shown as placeholders and do not count.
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
