#include "core/displaytext.h"

#include <QChar>

namespace {

bool IsRightToLeft(char32_t character)
{
    switch (QChar::direction(character)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return true;
    default:
        return false;
    }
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

// Characters that would show as nothing, or not as a character of the row: the line and
// paragraph separators (which the layout takes for a row break), the noncharacters, and the
// private use characters of the last plane, which no common font draws (the toolkit gives them
// no width at all). Their bytes show as placeholders, so that they are seen.
bool ShowsAsBytes(char32_t character)
{
    return character == 0x2028 || character == 0x2029 ||
           (character >= 0xFDD0 && character <= 0xFDEF) || (character & 0xFFFE) == 0xFFFE ||
           character >= 0x100000;
}

} // namespace

int DecodeUtf8Sequence(const uchar *p, const uchar *end, char32_t &character)
{
    const uchar lead = p[0];
    const auto continues = [&](int k) { return end - p > k && (p[k] & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF && continues(1)) {
        character = char32_t(lead & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF && continues(1) && continues(2)) {
        if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F))
            return 0;
        character = char32_t(lead & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4 && continues(1) && continues(2) && continues(3)) {
        if ((lead == 0xF0 && p[1] < 0x90) || (lead == 0xF4 && p[1] > 0x8F))
            return 0;
        character = char32_t(lead & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
                    char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

TDisplayText::TDisplayText(QByteArrayView bytes) : FByteCount(bytes.size())
{
    const auto *begin = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = begin + bytes.size();
    const uchar *plainEnd = begin;
    while (plainEnd < end && IsPlainByte(*plainEnd))
        ++plainEnd;
    if (plainEnd == end) {
        FText = QString::fromLatin1(bytes);
        return;
    }

    FText.reserve(bytes.size());
    FUnitOfByte.resize(size_t(bytes.size()) + 1);
    FByteOfUnit.reserve(size_t(bytes.size()) + 1);
    const auto add = [this](char16_t unit, qsizetype byte) {
        FText.append(QChar(unit));
        FByteOfUnit.push_back(byte);
    };
    static const char hexDigits[] = "0123456789ABCDEF";
    for (const uchar *p = begin; p < end;) {
        const qsizetype byte = p - begin;
        const int unit = int(FText.size());
        FUnitOfByte[size_t(byte)] = unit;
        char32_t character = 0;
        int length = IsPlainByte(*p) ? 1 : *p >= 0x80 ? DecodeUtf8Sequence(p, end, character) : 0;
        if (length > 1 && ShowsAsBytes(character))
            length = 0;
        if (length == 1) {
            add(*p, byte);
        } else if (length > 1) {
            FRightToLeft = FRightToLeft || IsRightToLeft(character);
            FNeedsShaping = FNeedsShaping || !LooksTheSameUnshaped(character);
            if (QChar::requiresSurrogates(character)) {
                add(QChar::highSurrogate(character), byte);
                add(QChar::lowSurrogate(character), byte);
            } else {
                add(char16_t(character), byte);
            }
            for (int k = 1; k < length; ++k)
                FUnitOfByte[size_t(byte + k)] = unit;
        } else {
            FPlaceholders.push_back({unit, *p});
            add(char16_t(hexDigits[*p >> 4]), byte);
            add(char16_t(hexDigits[*p & 0xF]), byte);
            length = 1;
        }
        p += length;
    }
    FUnitOfByte[size_t(bytes.size())] = int(FText.size());
    FByteOfUnit.push_back(bytes.size());
}

qsizetype TDisplayText::PreviousCharacter(qsizetype byte) const
{
    int unit = UnitOf(byte);
    if (unit == 0)
        return 0;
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
    do
        ++unit;
    while (!IsBoundary(unit));
    return ByteOf(unit);
}
