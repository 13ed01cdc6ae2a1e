#include "core/filetext.h"

#include <QChar>

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace FileText {

namespace {

constexpr char16_t ReplacementCharacter = 0xFFFD;

// Characters whose bytes are shown as placeholders. A QTextDocument turns U+2029, U+FDD0 and
// U+FDD1 into block breaks on setPlainText(), so they would come back as line breaks (checked on
// every code point with a real editor in tst_documentroundtrip; all other characters come back
// unchanged). The placeholders' own range must not hold real characters, or one could not be
// told from the byte it shows.
constexpr bool IsShownAsBytes(char32_t character)
{
    return character == ParagraphSeparator || character == 0xFDD0 || character == 0xFDD1 ||
           (character >= PlaceholderBase && character <= PlaceholderBase + 0xFF);
}

// Writes the placeholder of a byte: two units.
inline void PutPlaceholder(uchar byte, char16_t *out, qsizetype &o)
{
    out[o++] = PlaceholderHigh;
    out[o++] = char16_t(PlaceholderLow + byte);
}

// Decodes the UTF-8 sequence at p, whose first byte is zero or 0x80 and above. Returns its
// length, or 0 when it is not a valid sequence: a zero byte, a stray continuation byte, an
// overlong form, an encoded surrogate, a value above U+10FFFF, or a sequence cut short.
inline int DecodeSequence(const uchar *p, const uchar *end, char32_t &character)
{
    const uchar lead = p[0];
    const auto isContinuation = [](uchar byte) { return (byte & 0xC0) == 0x80; };
    if (lead < 0xC2)
        return 0;
    if (lead < 0xE0) {
        if (end - p < 2 || !isContinuation(p[1]))
            return 0;
        character = char32_t(lead & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (lead < 0xF0) {
        if (end - p < 3)
            return 0;
        const uchar low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        const uchar high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        if (p[1] < low || p[1] > high || !isContinuation(p[2]))
            return 0;
        character = char32_t(lead & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return 3;
    }
    if (lead < 0xF5) {
        if (end - p < 4)
            return 0;
        const uchar low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
        const uchar high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        if (p[1] < low || p[1] > high || !isContinuation(p[2]) || !isContinuation(p[3]))
            return 0;
        character = char32_t(lead & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
                    char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

// Copies the ASCII run at in[i] to out[o] until a byte that needs a look of its own: CR, zero or
// one of 0x80 and above. LF becomes the paragraph separator on the way. out has room for 2n
// units.
inline void CopyAsciiRun(const uchar *in, qsizetype n, qsizetype &i, char16_t *out, qsizetype &o)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    while (i + 16 <= n) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        // The output is at most two units a byte behind (o <= 2 i) and 16 more bytes follow, so
        // 16 units fit.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + o), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + o + 8), _mm_unpackhi_epi8(chunk, zero));
        const unsigned stop = unsigned(_mm_movemask_epi8(chunk)) |
                              unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, carriageReturn))) |
                              unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero)));
        // Units written past the stop are written again later, so every line feed of the chunk
        // may be replaced.
        unsigned lineFeeds = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lineFeed)));
        const int length = stop ? __builtin_ctz(stop) : 16;
        while (lineFeeds) {
            out[o + __builtin_ctz(lineFeeds)] = ParagraphSeparator;
            lineFeeds &= lineFeeds - 1;
        }
        i += length;
        o += length;
        if (stop)
            return;
    }
#endif
    while (i < n && in[i] < 0x80 && in[i] != '\r' && in[i] != 0) {
        out[o++] = in[i] == '\n' ? ParagraphSeparator : char16_t(in[i]);
        ++i;
    }
}

// Writes the bytes for n units of text to out, which has room for three bytes a unit (the most
// that a unit takes). Returns the number of bytes written.
qsizetype Encode(const char16_t *in, qsizetype n, uchar *out)
{
    qsizetype o = 0;
    qsizetype i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Runs of ASCII, 16 units at a time.
        const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
        const __m128i zero = _mm_setzero_si128();
        while (i + 16 <= n) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 8));
            // One bit per unit that is not ASCII.
            const unsigned stop = unsigned(_mm_movemask_epi8(_mm_packs_epi16(
                                      _mm_cmpeq_epi16(_mm_and_si128(first, nonAscii), zero),
                                      _mm_cmpeq_epi16(_mm_and_si128(second, nonAscii), zero)))) ^
                                  0xFFFF;
            // Every unit gives at least one byte, so 16 bytes fit even when some are written
            // again below.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + o), _mm_packus_epi16(first, second));
            const int length = stop ? __builtin_ctz(stop) : 16;
            i += length;
            o += length;
            if (stop)
                break;
        }
        if (i >= n)
            break;
#endif
        const char16_t unit = in[i++];
        if (unit < 0x80) {
            out[o] = uchar(unit);
            o += 1;
        } else if (unit < 0x800) {
            out[o] = uchar(0xC0 | unit >> 6);
            out[o + 1] = uchar(0x80 | (unit & 0x3F));
            o += 2;
        } else if (unit == ParagraphSeparator) {
            out[o] = '\r';
            out[o + 1] = '\n';
            o += 2;
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i < n && in[i] >= 0xDC00 &&
                   in[i] <= 0xDFFF) {
            const char32_t character =
                0x10000 + (char32_t(unit - 0xD800) << 10) + char32_t(in[i] - 0xDC00);
            if (IsPlaceholder(character)) {
                out[o] = uchar(character - PlaceholderBase);
                ++i;
                o += 1;
                continue;
            }
            out[o] = uchar(0xF0 | character >> 18);
            out[o + 1] = uchar(0x80 | (character >> 12 & 0x3F));
            out[o + 2] = uchar(0x80 | (character >> 6 & 0x3F));
            out[o + 3] = uchar(0x80 | (character & 0x3F));
            ++i;
            o += 4;
        } else {
            const char16_t character =
                unit >= 0xD800 && unit <= 0xDFFF ? ReplacementCharacter : unit;
            out[o] = uchar(0xE0 | character >> 12);
            out[o + 1] = uchar(0x80 | (character >> 6 & 0x3F));
            out[o + 2] = uchar(0x80 | (character & 0x3F));
            o += 3;
        }
    }
    return o;
}

// Decodes n bytes into out, which has room for 2n units (a placeholder takes two units for its
// byte; any other byte gives at most one). Returns the number of units written.
qsizetype Decode(const uchar *in, qsizetype n, char16_t *out)
{
    qsizetype i = 0;
    qsizetype o = 0;
    while (i < n) {
        CopyAsciiRun(in, n, i, out, o);
        if (i >= n)
            break;
        const uchar byte = in[i];
        if (byte == '\r') {
            out[o++] = ParagraphSeparator;
            i += i + 1 < n && in[i + 1] == '\n' ? 2 : 1;
            continue;
        }
        char32_t character = 0;
        const int length = DecodeSequence(in + i, in + n, character);
        if (length == 0) {
            PutPlaceholder(byte, out, o);
            ++i;
        } else if (IsShownAsBytes(character)) {
            for (int k = 0; k < length; ++k)
                PutPlaceholder(in[i + k], out, o);
            i += length;
        } else if (character >= 0x10000) {
            out[o++] = char16_t(0xD800 + ((character - 0x10000) >> 10));
            out[o++] = char16_t(0xDC00 + ((character - 0x10000) & 0x3FF));
            i += length;
        } else {
            out[o++] = char16_t(character);
            i += length;
        }
    }
    return o;
}

// Where the piece that starts at in[from] ends: about size bytes on, just after a line feed if
// one comes within as many bytes again (the decoder has nothing pending there), else before the
// next ASCII byte that is not the LF of a CR LF (no UTF-8 sequence goes on over an ASCII byte,
// so the bytes before it decode alike on their own).
qsizetype PieceEnd(const uchar *in, qsizetype n, qsizetype from, qsizetype size)
{
    if (n - from <= size)
        return n;
    qsizetype end = from + size;
    const qsizetype window = std::min(size, n - (end - 1));
    if (const void *lineFeed = std::memchr(in + end - 1, '\n', size_t(window)))
        return static_cast<const uchar *>(lineFeed) - in + 1;
    for (; end < n; ++end) {
        if (in[end] < 0x80 && !(in[end] == '\n' && in[end - 1] == '\r'))
            return end;
    }
    return n;
}

} // namespace

QString BytesToEditorText(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    // Room for the most the bytes can give; what the text does not use is never touched.
    QString text(2 * n, Qt::Uninitialized);
    const qsizetype o = Decode(reinterpret_cast<const uchar *>(bytes.data()), n,
                               reinterpret_cast<char16_t *>(text.data()));
    text.truncate(o);
    if (o < 2 * n - n / 2)
        text.squeeze();
    return text;
}

void ForEachEditorTextPiece(QByteArrayView bytes, const std::function<void(QStringView)> &take,
                            qsizetype pieceBytes)
{
    const uchar *in = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    pieceBytes = std::max<qsizetype>(pieceBytes, 1);
    std::vector<char16_t> piece;
    for (qsizetype from = 0; from < n;) {
        const qsizetype end = PieceEnd(in, n, from, pieceBytes);
        if (qsizetype(piece.size()) < 2 * (end - from))
            piece.resize(size_t(2 * (end - from)));
        take(QStringView(piece.data(), Decode(in + from, end - from, piece.data())));
        from = end;
    }
}

qsizetype EditorTextLength(QByteArrayView bytes)
{
    qsizetype length = 0;
    ForEachEditorTextPiece(bytes, [&length](QStringView piece) { length += piece.size(); });
    return length;
}

QByteArray EditorTextToBytes(QStringView rawText)
{
    // Written in one pass, a block at a time, into room for the longest encoding of the block
    // (three bytes a unit). Source text needs little more than a byte a unit: the room it does
    // not use is never touched, so it costs no memory, and the array is cut to size at the end.
    constexpr qsizetype BlockUnits = 16 * 1024;
    const char16_t *in = rawText.utf16();
    const qsizetype n = rawText.size();
    QByteArray bytes;
    bytes.reserve(n + n / 8 + 3 * BlockUnits);
    qsizetype o = 0;
    for (qsizetype start = 0; start < n;) {
        qsizetype length = std::min(BlockUnits, n - start);
        // A surrogate pair is never split between two blocks.
        if (start + length < n && QChar::isHighSurrogate(in[start + length - 1]))
            ++length;
        if (bytes.size() < o + 3 * length)
            bytes.resize(std::max(o + 3 * length, bytes.capacity()));
        o += Encode(in + start, length, reinterpret_cast<uchar *>(bytes.data()) + o);
        start += length;
    }
    bytes.truncate(o);
    if (bytes.capacity() - o > o / 4)
        bytes.squeeze();
    return bytes;
}

} // namespace FileText
