/*
 * Decodes one multi-byte UTF-8 sequence strictly: the lead byte picks the length, and limits on
 * the second byte reject what the bit pattern alone would let through.
 */
#include "core/utf8.h"

namespace Utf8 {

int DecodeSequence(const uchar *p, const uchar *end, char32_t &character)
{
    // Read unchecked, so p must be before end.
    const uchar lead = p[0];
    const auto continues = [&](int k) { return end - p > k && (p[k] & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF && continues(1)) {
        character = char32_t(lead & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF && continues(1) && continues(2)) {
        // E0 80 would start a value below U+0800, and ED A0 80 gives the surrogate U+D800.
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

} // namespace Utf8
