#include "core/textbuffer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr qint64 ChunkSize = TTextBuffer::IndexStep;

} // namespace

namespace TextBytes {

qint64 CountLineFeeds(const char *bytes, qint64 length)
{
    qint64 count = 0;
    qint64 i = 0;
#if defined(__SSE2__)
    // Each comparison gives 0xFF (-1) for a line feed; subtracting it counts in bytes, which are
    // summed up before they can overflow.
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= length) {
        __m128i counts = zero;
        for (int round = 0; round < 255 && i + 16 <= length; ++round, i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(chunk, lineFeed));
        }
        const __m128i sums = _mm_sad_epu8(counts, zero);
        count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#endif
    for (; i < length; ++i)
        count += bytes[i] == '\n';
    return count;
}

void JoinLineBreaks(QByteArray &bytes)
{
    // Nothing is written, nor a shared array copied, when there is no CR.
    if (!bytes.contains('\r'))
        return;
    bytes.truncate(qsizetype(JoinLineBreaks(bytes.data(), bytes.size())));
}

qint64 JoinLineBreaks(char *data, qint64 length)
{
    const char *carriageReturn = static_cast<const char *>(std::memchr(data, '\r', size_t(length)));
    if (!carriageReturn)
        return length;
    qint64 in = carriageReturn - data;
    // In place: what is written never runs ahead of what is read.
    qint64 out = in;
    while (in < length) {
#if defined(__SSE2__)
        // Sixteen bytes at a time while they hold no CR before an LF: each lone CR becomes an LF
        // in place. The chunk that holds a pair is left to the loop below. Both loads come
        // before the store, which lies wholly before them.
        const __m128i carriageReturns = _mm_set1_epi8('\r');
        const __m128i lineFeeds = _mm_set1_epi8('\n');
        while (in + 17 <= length) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + in));
            const __m128i isCr = _mm_cmpeq_epi8(chunk, carriageReturns);
            __m128i joined = chunk;
            if (_mm_movemask_epi8(isCr)) {
                const __m128i next =
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + in + 1));
                if (_mm_movemask_epi8(_mm_and_si128(isCr, _mm_cmpeq_epi8(next, lineFeeds))))
                    break;
                joined =
                    _mm_or_si128(_mm_andnot_si128(isCr, chunk), _mm_and_si128(isCr, lineFeeds));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(data + out), joined);
            in += 16;
            out += 16;
        }
#endif
        while (in < length && data[in] != '\r')
            data[out++] = data[in++];
        if (in == length)
            break;
        // data[in] is a CR: before an LF it goes (the LF stands for the pair), else it becomes one.
        if (in + 1 < length && data[in + 1] == '\n') {
            ++in;
        } else {
            data[out++] = '\n';
            ++in;
        }
    }
    return out;
}

char *SplitLineBreaks(const char *bytes, qint64 length, char *out)
{
    const char *end = bytes + length;
    while (bytes < end) {
        const char *lineFeed = static_cast<const char *>(std::memchr(bytes, '\n', end - bytes));
        const char *runEnd = lineFeed ? lineFeed : end;
        std::memcpy(out, bytes, size_t(runEnd - bytes));
        out += runEnd - bytes;
        if (!lineFeed)
            break;
        *out++ = '\r';
        *out++ = '\n';
        bytes = lineFeed + 1;
    }
    return out;
}

} // namespace TextBytes

TTextBuffer::TTextBuffer(QByteArray bytes)
{
    FBytes = std::move(bytes);
    const qint64 size = FBytes.size();
    FChunkBreaks.clear();
    FChunkBreaks.reserve(size_t(size / ChunkSize + 1));
    FChunkBreaks.push_back(0);
    const char *data = FBytes.constData();
    for (qint64 chunk = 0; chunk + ChunkSize <= size; chunk += ChunkSize) {
        FBreaks += TextBytes::CountLineFeeds(data + chunk, ChunkSize);
        FChunkBreaks.push_back(quint32(FBreaks));
    }
    FBreaks += TextBytes::CountLineFeeds(data + size / ChunkSize * ChunkSize, size % ChunkSize);
}

TTextBuffer::TTextBuffer(QByteArray bytes, const std::vector<quint32> &stepBreaks, qint64 breaks)
    : FBytes(std::move(bytes)), FBreaks(breaks)
{
    Q_ASSERT(qint64(stepBreaks.size()) == FBytes.size() / ChunkSize);
    FChunkBreaks.reserve(stepBreaks.size() + 1);
    quint32 before = 0;
    for (const quint32 count : stepBreaks)
        FChunkBreaks.push_back(before += count);
}

void TTextBuffer::Append(QByteArrayView bytes)
{
    qint64 at = FBytes.size();
    FBytes.append(bytes);
    const qint64 size = FBytes.size();
    const char *data = FBytes.constData();
    // Completes the chunks that the new bytes fill, then counts the rest.
    while ((at / ChunkSize + 1) * ChunkSize <= size) {
        const qint64 chunkEnd = (at / ChunkSize + 1) * ChunkSize;
        FBreaks += TextBytes::CountLineFeeds(data + at, chunkEnd - at);
        FChunkBreaks.push_back(quint32(FBreaks));
        at = chunkEnd;
    }
    FBreaks += TextBytes::CountLineFeeds(data + at, size - at);
}

qint64 TTextBuffer::BreaksBefore(qint64 position) const
{
    const qint64 chunk = position / ChunkSize;
    return FChunkBreaks[size_t(chunk)] +
           TextBytes::CountLineFeeds(FBytes.constData() + chunk * ChunkSize,
                                     position - chunk * ChunkSize);
}

qint64 TTextBuffer::FindBreak(qint64 from, qint64 n) const
{
    // The wanted line feed is the target-th of the whole buffer (counting from 1).
    const qint64 target = BreaksBefore(from) + n;
    const auto after =
        std::upper_bound(FChunkBreaks.begin(), FChunkBreaks.end(), quint32(target - 1));
    const qint64 chunk = qint64(after - FChunkBreaks.begin()) - 1;
    qint64 remaining = target - FChunkBreaks[size_t(chunk)];
    const char *data = FBytes.constData();
    const char *at = data + chunk * ChunkSize;
    const char *end = data + FBytes.size();
    for (;;) {
        at = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
        if (--remaining == 0)
            return at - data;
        ++at;
    }
}
