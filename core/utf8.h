#pragma once

#include <QtGlobal>

// The rules of UTF-8 that the editor's code relies on, in one place.
namespace Utf8 {

// A byte that goes on a character begun before it (10xxxxxx).
inline bool IsContinuation(char byte)
{
    return (static_cast<uchar>(byte) & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at p (lead byte 0x80 or above) and its character, or 0
// when it is not one: a stray continuation byte, an overlong form, an encoded surrogate, a
// value above U+10FFFF, or a sequence cut short.
int DecodeSequence(const uchar *p, const uchar *end, char32_t &character);

// Where a cut of bytes at cut keeps every character whole: cut itself, or the lead byte before
// it of a character that the cut would split (one that begins up to three bytes before and whose
// lead byte says it goes on past the cut). byteAt(k) reads the byte at k; bytes before floor are
// not looked at, and the byte at cut only when cut < end.
template <typename ByteAt>
qint64 KeepCharacterWhole(ByteAt byteAt, qint64 floor, qint64 end, qint64 cut)
{
    if (cut >= end || !IsContinuation(byteAt(cut)))
        return cut;
    for (qint64 back = 1; back <= 3 && cut - back >= floor; ++back) {
        const auto byte = static_cast<uchar>(byteAt(cut - back));
        if ((byte & 0xC0) == 0x80)
            continue;
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? cut - back : cut;
    }
    return cut;
}

} // namespace Utf8
