/*
 * Reads and writes whole documents, turning the outcomes of ReadRegularFile and
 * WriteFileAtomically into a result or an EFailure with the user's message. The writing functions
 * all lead to WriteFileAtomically and pass its outcome through Reported; those that take plain
 * bytes first wrap them in a TFileContent.
 */
#include "core/documentfile.h"

#include "core/atomicfile.h"
#include "core/failure.h"
#include "core/filecontent.h"
#include "core/regularfile.h"
#include "core/textcapacity.h"

#include <QString>

#include <cstring>

QByteArray ReadDocumentFile(const QString &path, qint64 capacity)
{
    TRegularFile file = ReadRegularFile(path, capacity);
    switch (file.State) {
    case TReadState::Read:
        break;
    case TReadState::TooLarge:
        // Relies on Refuse not returning: control would otherwise run on into the cases below and
        // report the wrong failure.
        TextCapacity::Refuse();
    case TReadState::Missing:
    case TReadState::NotRegular:
    case TReadState::Unreadable:
        throw EFailure(FormatMessage("Cannot open file %s", path));
    }
    // A file within capacity on disk can still outgrow it: "a", LF, "b" is 3 bytes but counts as
    // 4.
    if (SizeWithCrLfBreaks(file.Bytes) > capacity)
        TextCapacity::Refuse();
    return std::move(file.Bytes);
}

qint64 SizeWithCrLfBreaks(QByteArrayView bytes)
{
    const char *const begin = bytes.data();
    const char *const end = begin + bytes.size();
    const auto find = [end](const char *from, char byte) {
        return static_cast<const char *>(std::memchr(from, byte, size_t(end - from)));
    };
    // Each CR LF stays; every other LF and every other CR becomes a pair. Two passes of memchr
    // run far faster than one loop over the bytes.
    qint64 size = bytes.size();
    // The tests at the edges come first, so that no byte outside the buffer is read. For "a", LF,
    // CR, LF, "b", CR this pass adds one for the first LF and the next adds one for the last CR: 6
    // bytes become 8.
    for (const char *lf = begin; lf < end && (lf = find(lf, '\n')); ++lf) {
        if (lf == begin || lf[-1] != '\r')
            ++size;
    }
    for (const char *cr = begin; cr < end && (cr = find(cr, '\r')); ++cr) {
        if (cr + 1 == end || cr[1] != '\n')
            ++size;
    }
    return size;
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
