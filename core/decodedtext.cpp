#include "core/decodedtext.h"

#include "core/utf8.h"

#include <algorithm>

namespace {

// Calls take with each character of bytes (U+FFFD for a byte that is not part of valid UTF-8) and
// the byte it begins at.
template <typename Take> void ForEachCharacter(QByteArrayView bytes, Take take)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = p + bytes.size();
    for (const uchar *at = p; at < end;) {
        char32_t character = *at;
        int length = 1;
        if (*at >= 0x80) {
            length = Utf8::DecodeSequence(at, end, character);
            // Only one byte is consumed here, so decoding resumes at the very next one.
            if (length == 0) {
                character = QChar::ReplacementCharacter;
                length = 1;
            }
        }
        take(character, at - p);
        at += length;
    }
}

void Append(QString &text, char32_t character)
{
    if (QChar::requiresSurrogates(character)) {
        text.append(QChar(QChar::highSurrogate(character)));
        text.append(QChar(QChar::lowSurrogate(character)));
    } else {
        text.append(QChar(char16_t(character)));
    }
}

} // namespace

TDecodedText::TDecodedText(QByteArrayView bytes)
{
    FText.reserve(bytes.size());
    FByteOfUnit.reserve(size_t(bytes.size()) + 1);
    ForEachCharacter(bytes, [this](char32_t character, qsizetype byte) {
        const qsizetype before = FText.size();
        Append(FText, character);
        // Both halves of a surrogate pair get the same byte.
        FByteOfUnit.insert(FByteOfUnit.end(), size_t(FText.size() - before), byte);
    });
    FByteOfUnit.push_back(bytes.size());
}

QString TDecodedText::Decode(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    ForEachCharacter(bytes, [&text](char32_t character, qsizetype) { Append(text, character); });
    return text;
}

QByteArray TDecodedText::ToUtf8(const QByteArray &bytes)
{
    static constexpr char Replacement[] = "\xEF\xBF\xBD";
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const auto *end = p + bytes.size();
    QByteArray text;
    for (const uchar *at = p;;) {
        // A run of valid UTF-8, then the byte that ends it, which is not part of any.
        const uchar *run = at;
        char32_t character = 0;
        while (at < end) {
            const int length = *at < 0x80 ? 1 : Utf8::DecodeSequence(at, end, character);
            if (length == 0)
                break;
            at += length;
        }
        if (run == p && at == end)
            return bytes;
        if (run == p)
            text.reserve(bytes.size() + 2);
        text.append(reinterpret_cast<const char *>(run), at - run);
        if (at == end)
            return text;
        text.append(Replacement, 3);
        ++at;
    }
}

// byte must lie between 0 and the byte count, so that the search ends at an entry. For "a" and a
// four-byte character the table is 0, 1, 1, 5: byte 3 finds unit 3, steps back to 2, then off the
// low surrogate to 1.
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
