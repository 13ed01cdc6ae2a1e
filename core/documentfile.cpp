#include "core/documentfile.h"

#include "core/atomicfile.h"
#include "core/failure.h"
#include "core/filecontent.h"
#include "core/regularfile.h"
#include "core/textcapacity.h"

#include <QString>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct TBreakCounts
{
    qint64 LineFeeds = 0;
    qint64 CarriageReturns = 0;
    // CR LF pairs whose LF is within the bytes.
    qint64 Pairs = 0;
};

TBreakCounts CountBreaks(const char *bytes, qint64 length)
{
    TBreakCounts counts;
    qint64 i = 0;
#if defined(__SSE2__)
    // Each comparison gives 0xFF (-1) in a byte that matches; subtracting it counts in bytes,
    // which are summed up before they can overflow. A pair is a CR in one vector and an LF in
    // the same place of the vector one byte further on.
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    const auto sum = [zero](__m128i lanes) {
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        return qint64(_mm_cvtsi128_si32(sums)) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    };
    while (i + 17 <= length) {
        __m128i lineFeeds = zero;
        __m128i carriageReturns = zero;
        __m128i pairs = zero;
        for (int round = 0; round < 255 && i + 17 <= length; ++round, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i + 1));
            const __m128i isCr = _mm_cmpeq_epi8(here, carriageReturn);
            lineFeeds = _mm_sub_epi8(lineFeeds, _mm_cmpeq_epi8(here, lineFeed));
            carriageReturns = _mm_sub_epi8(carriageReturns, isCr);
            pairs = _mm_sub_epi8(pairs, _mm_and_si128(isCr, _mm_cmpeq_epi8(next, lineFeed)));
        }
        counts.LineFeeds += sum(lineFeeds);
        counts.CarriageReturns += sum(carriageReturns);
        counts.Pairs += sum(pairs);
    }
#endif
    for (; i < length; ++i) {
        if (bytes[i] == '\n') {
            ++counts.LineFeeds;
        } else if (bytes[i] == '\r') {
            ++counts.CarriageReturns;
            if (i + 1 < length && bytes[i + 1] == '\n')
                ++counts.Pairs;
        }
    }
    return counts;
}

} // namespace

QByteArray ReadDocumentFile(const QString &path, qint64 capacity)
{
    // The file's size is checked before reading; what its line breaks add, as the bytes come.
    TCrLfSize saved;
    TRegularFile file = ReadRegularFile(path, capacity, [&](QByteArrayView bytes) {
        saved.Add(bytes);
        return saved.Size() <= capacity;
    });
    if (file.State != TReadState::Read)
        FailDocumentRead(file.State, path);
    return std::move(file.Bytes);
}

void FailDocumentRead(TReadState state, const QString &path)
{
    if (state == TReadState::TooLarge)
        TextCapacity::Refuse();
    throw EFailure(FormatMessage("Cannot open file %s", path));
}

qint64 SizeWithCrLfBreaks(QByteArrayView bytes)
{
    // Each CR LF stays; every other LF and every other CR becomes a pair.
    const TBreakCounts counts = CountBreaks(bytes.data(), bytes.size());
    return bytes.size() + counts.LineFeeds + counts.CarriageReturns - 2 * counts.Pairs;
}

void TCrLfSize::Add(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    Add(SizeWithCrLfBreaks(bytes), bytes.front() == '\n', bytes.back() == '\r');
}

void TCrLfSize::Add(qint64 crLfSize, bool startsWithLf, bool endsWithCr)
{
    FSize += crLfSize;
    // A CR that ended the bytes before and the LF that begins these were counted as two line
    // breaks of two bytes each; together they are one.
    if (FEndsWithCr && startsWithLf)
        FSize -= 2;
    FEndsWithCr = endsWithCr;
}

namespace {

// True for a write done, false for a target that changed; throws for a failure.
bool Reported(TWriteOutcome outcome, const QString &path)
{
    switch (outcome) {
    case TWriteOutcome::Written:
        return true;
    case TWriteOutcome::Changed:
        return false;
    case TWriteOutcome::CannotCreate:
        throw EFailure(FormatMessage("Cannot create file %s", path));
    case TWriteOutcome::WriteFailed:
        break;
    }
    throw EFailure(QStringLiteral("Stream write error"));
}

} // namespace

void WriteDocumentFile(const QString &path, const TFileContent &content, TFileSight *written)
{
    // With no expected sight the write does not depend on what the path shows, so the result is
    // not needed.
    Reported(WriteFileAtomically(path, content, nullptr, written), path);
}

void WriteDocumentFile(const QString &path, QByteArrayView bytes, TFileSight *written)
{
    // The content only refers to bytes, which is enough because it is used up within this call.
    WriteDocumentFile(path, TFileContent::Of(bytes), written);
}

bool WriteDocumentFileIfUnchanged(const QString &path, const TFileContent &content,
                                  const TFileSight &expected, TFileSight *written)
{
    return Reported(WriteFileAtomically(path, content, &expected, written), path);
}

bool WriteDocumentFileIfUnchanged(const QString &path, QByteArrayView bytes,
                                  const TFileSight &expected, TFileSight *written)
{
    return WriteDocumentFileIfUnchanged(path, TFileContent::Of(bytes), expected, written);
}
