#include "core/documentfile.h"

#include "core/atomicfile.h"
#include "core/failure.h"
#include "core/filecontent.h"
#include "core/regularfile.h"
#include "core/textcapacity.h"

#include <QString>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

QByteArray ReadDocumentFile(const QString &path, qint64 capacity)
{
    TRegularFile file = ReadRegularFile(path, capacity);
    switch (file.State) {
    case TReadState::Read:
        break;
    case TReadState::TooLarge:
        TextCapacity::Refuse();
    case TReadState::Missing:
    case TReadState::NotRegular:
    case TReadState::Unreadable:
        throw EFailure(FormatMessage("Cannot open file %s", path));
    }
    if (SizeWithCrLfBreaks(file.Bytes) > capacity)
        TextCapacity::Refuse();
    return std::move(file.Bytes);
}

qint64 SizeWithCrLfBreaks(QByteArrayView bytes)
{
    // Each CR LF stays; every other LF and every other CR becomes a pair: the size grows by one
    // for each LF and each CR, less two for each CR LF. Counted in one pass, sixteen bytes at a
    // time where the processor allows (a loaded file of source lines has a break every few
    // dozen bytes, which made a search for each break slower than looking at every byte).
    const char *const data = bytes.data();
    const qsizetype length = bytes.size();
    qint64 lineFeeds = 0;
    qint64 carriageReturns = 0;
    qint64 pairs = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Each comparison gives 0xFF (-1) for a match; subtracting it counts in bytes, which are
    // summed up before they can overflow. The byte after each of the sixteen is read too, to
    // find the pairs.
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    const auto sum = [zero](__m128i counts) {
        const __m128i sums = _mm_sad_epu8(counts, zero);
        return qint64(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    };
    while (i + 17 <= length) {
        __m128i lfs = zero;
        __m128i crs = zero;
        __m128i crLfs = zero;
        for (int round = 0; round < 255 && i + 17 <= length; ++round, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 1));
            const __m128i cr = _mm_cmpeq_epi8(here, carriageReturn);
            lfs = _mm_sub_epi8(lfs, _mm_cmpeq_epi8(here, lineFeed));
            crs = _mm_sub_epi8(crs, cr);
            crLfs = _mm_sub_epi8(crLfs, _mm_and_si128(cr, _mm_cmpeq_epi8(next, lineFeed)));
        }
        lineFeeds += sum(lfs);
        carriageReturns += sum(crs);
        pairs += sum(crLfs);
    }
#endif
    for (; i < length; ++i) {
        if (data[i] == '\n') {
            ++lineFeeds;
        } else if (data[i] == '\r') {
            ++carriageReturns;
            pairs += i + 1 < length && data[i + 1] == '\n';
        }
    }
    return length + lineFeeds + carriageReturns - 2 * pairs;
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
    Reported(WriteFileAtomically(path, content, nullptr, written), path);
}

void WriteDocumentFile(const QString &path, QByteArrayView bytes, TFileSight *written)
{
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
