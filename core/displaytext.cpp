/*
 * Turns raw bytes into the text that is laid out and keeps two tables that lead from bytes to
 * units and back. The constructor walks the bytes with TShownItem::Read, which settles for each
 * item how many bytes it takes and whether it is a character or a placeholder. ShownText and the
 * two stepping methods then work only from what the constructor stored. When all the bytes are
 * plain, both tables stay empty, and the lookups take that to mean that byte and unit numbers are
 * equal.
 */
#include "core/displaytext.h"

#include "core/utf8.h"

#include <QChar>

namespace {

// Letters of the scripts written right to left. (The controls that would start right-to-left
// text are shown as placeholders and never reach here.)
bool IsRightToLeft(char32_t character)
{
    const QChar::Direction direction = QChar::direction(character);
    return direction == QChar::DirR || direction == QChar::DirAL;
}

// Whether a character looks the same drawn without the optional shaping. Below U+0590 are Latin,
// Greek, Cyrillic and Armenian with their marks, and U+2000..U+2BFF holds punctuation, symbols,
// arrows and box drawing: all alike unshaped, but for the controls of direction and joining
// among the punctuation. Other scripts (Devanagari, Thai, the joining scripts) and emoji need
// their shaping to show right.
bool LooksTheSameUnshaped(char32_t character)
{
    if (character < 0x0590)
        return true;
    if (character >= 0x2000 && character <= 0x2BFF)
        return !((character >= 0x200B && character <= 0x200F) ||
                 (character >= 0x202A && character <= 0x202E) ||
                 (character >= 0x2060 && character <= 0x206F));
    return false;
}

} // namespace

bool IsNamedByCodePoint(char32_t character)
{
    // The ASCII controls give false here: Read has made them byte placeholders before it asks.
    if (character < 0xA0)
        return character >= 0x80;
    switch (character) {
    case 0x00AD:
    case 0x034F:
    case 0x061C:
    case 0x115F:
    case 0x1160:
    case 0x17B4:
    case 0x17B5:
    case 0x180E:
    case 0x200B:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
    case 0x3164:
    case 0xFEFF:
    case 0xFFA0:
        return true;
    default:
        // The mask drops the plane and the lowest bit, so one test finds the last two code points
        // of each plane: U+1FFFE and U+1FFFF both give 0xFFFE.
        return (character >= 0x202A && character <= 0x202E) ||
               (character >= 0x2060 && character <= 0x2064) ||
               (character >= 0x2066 && character <= 0x2069) ||
               (character >= 0xE0000 && character <= 0xE007F) ||
               (character >= 0xFDD0 && character <= 0xFDEF) || (character & 0xFFFE) == 0xFFFE ||
               character >= 0x100000;
    }
}

TShownItem TShownItem::Read(const uchar *p, const uchar *end)
{
    TShownItem item;
    item.Value = *p;
    if (IsPlainByte(*p))
        return item;
    char32_t character = 0;
    // An ASCII control such as 0x00 skips the decoder and gets length 0, like bytes that do not
    // decode. Either becomes a Byte item with the default Length of 1, so reading starts afresh at
    // the very next byte.
    const int length = *p >= 0x80 ? Utf8::DecodeSequence(p, end, character) : 0;
    if (length == 0) {
        item.Kind = Byte;
        return item;
    }
    item.Length = length;
    item.Value = character;
    if (IsNamedByCodePoint(character))
        item.Kind = CodePoint;
    return item;
}

QString TShownItem::Label() const
{
    static const char16_t hexDigits[] = u"0123456789ABCDEF";
    const int digits = ShownUnits();
    QString label(digits, Qt::Uninitialized);
    char32_t value = Value;
    // Filled from the right, four bits a digit, so leading zeros stay: byte 0x0A gives "0A" and
    // U+00AD gives "00AD".
    for (int k = digits - 1; k >= 0; --k, value >>= 4)
        label[k] = QChar(hexDigits[value & 0xF]);
    return label;
}

TDisplayText::TDisplayText(QByteArrayView bytes) : FByteCount(bytes.size())
{
    const auto *begin = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = begin + bytes.size();
    const uchar *plainEnd = begin;
    while (plainEnd < end && IsPlainByte(*plainEnd))
        ++plainEnd;
    // An empty stretch ends here too.
    if (plainEnd == end) {
        FText = QString::fromLatin1(bytes);
        return;
    }

    FText.reserve(bytes.size());
    // One entry more than there are bytes, for the end position. The bytes 61 C3 A9 ("a" and
    // U+00E9) give the units 0, 1, 1, 2 here and the bytes 0, 1, 3 in FByteOfUnit.
    FUnitOfByte.resize(size_t(bytes.size()) + 1);
    FByteOfUnit.reserve(size_t(bytes.size()) + 1);
    const auto add = [this](char16_t unit, qsizetype byte) {
        FText.append(QChar(unit));
        FByteOfUnit.push_back(byte);
    };
    for (const uchar *p = begin; p < end;) {
        const qsizetype byte = p - begin;
        const int unit = int(FText.size());
        const TShownItem item = TShownItem::Read(p, end);
        for (int k = 0; k < item.Length; ++k)
            FUnitOfByte[size_t(byte + k)] = unit;
        if (item.IsPlaceholder()) {
            FPlaceholders.push_back({unit, byte, item});
            add(PlaceholderCharacter, byte);
        } else if (item.Length == 1) {
            add(*p, byte);
        } else {
            FRightToLeft = FRightToLeft || IsRightToLeft(item.Value);
            FNeedsShaping = FNeedsShaping || !LooksTheSameUnshaped(item.Value);
            // Both halves of a pair record the same first byte, while that byte records only the
            // unit of the high half. This is how IsBoundary tells that the low half is not a place
            // to stop.
            if (QChar::requiresSurrogates(item.Value)) {
                add(QChar::highSurrogate(item.Value), byte);
                add(QChar::lowSurrogate(item.Value), byte);
            } else {
                add(char16_t(item.Value), byte);
            }
        }
        p += item.Length;
    }
    FUnitOfByte[size_t(bytes.size())] = int(FText.size());
    FByteOfUnit.push_back(bytes.size());
}

QString TDisplayText::ShownText() const
{
    if (FPlaceholders.empty())
        return FText;
    QString shown;
    // The longest label has six digits and replaces one unit, so five more units for each
    // placeholder are enough.
    shown.reserve(FText.size() + 5 * qsizetype(FPlaceholders.size()));
    int from = 0;
    for (const TPlaceholder &placeholder : FPlaceholders) {
        shown += QStringView(FText).sliced(from, placeholder.Unit - from);
        shown += placeholder.Label();
        from = placeholder.Unit + 1;
    }
    shown += QStringView(FText).sliced(from);
    return shown;
}

qsizetype TDisplayText::PreviousCharacter(qsizetype byte) const
{
    int unit = UnitOf(byte);
    if (unit == 0)
        return 0;
    // Ends at unit 0 at the latest, which is a boundary. After "a" and a four-byte character, byte
    // 5 is unit 3; unit 2 is a low surrogate and is passed over, and unit 1 gives byte 1.
    do
        --unit;
    while (!IsBoundary(unit));
    return ByteOf(unit);
}

qsizetype TDisplayText::NextCharacter(qsizetype byte) const
{
    int unit = UnitOf(byte);
    if (unit >= FText.size())
        return FByteCount;
    // IsBoundary accepts the end of the text before it looks in the tables, which stops the loop
    // there. A combining mark is a character of its own here and takes its own step.
    do
        ++unit;
    while (!IsBoundary(unit));
    return ByteOf(unit);
}
