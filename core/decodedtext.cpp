#include "core/decodedtext.h"

#include "core/displaytext.h"

#include <algorithm>

TDecodedText::TDecodedText(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = p + bytes.size();
    FText.reserve(bytes.size());
    FByteOfUnit.reserve(size_t(bytes.size()) + 1);
    for (const uchar *at = p; at < end;) {
        const qsizetype byte = at - p;
        char32_t character = *at;
        int length = 1;
        if (*at >= 0x80) {
            length = DecodeUtf8Sequence(at, end, character);
            if (length == 0) {
                character = QChar::ReplacementCharacter;
                length = 1;
            }
        }
        if (QChar::requiresSurrogates(character)) {
            FText.append(QChar(QChar::highSurrogate(character)));
            FText.append(QChar(QChar::lowSurrogate(character)));
            FByteOfUnit.push_back(byte);
        } else {
            FText.append(QChar(char16_t(character)));
        }
        FByteOfUnit.push_back(byte);
        at += length;
    }
    FByteOfUnit.push_back(bytes.size());
}

int TDecodedText::UnitOf(qsizetype byte) const
{
    // The first unit whose character begins at or after byte, moved back to a character start.
    const auto found = std::lower_bound(FByteOfUnit.begin(), FByteOfUnit.end(), byte);
    int unit = int(found - FByteOfUnit.begin());
    if (FByteOfUnit[size_t(unit)] > byte)
        --unit;
    while (unit > 0 && unit < FText.size() && FText.at(unit).isLowSurrogate())
        --unit;
    return unit;
}

qsizetype TDecodedText::ByteOf(int unit) const
{
    unit = std::clamp(unit, 0, int(FText.size()));
    return FByteOfUnit[size_t(unit)];
}
