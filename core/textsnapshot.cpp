/*
 * Turns a snapshot's pieces back into text, either as stored with single line feeds or as file
 * content with CR LF. ForEachRun is the base of both: Text joins its runs unchanged, while
 * FileContent sends them through a writer that expands line feeds and cuts the result into equal
 * blocks. FileBytes is built from those blocks, so whole-buffer and block-by-block output cannot
 * differ.
 */
#include "core/textsnapshot.h"

#include <algorithm>
#include <cstring>

namespace {

// Fills blocks of the file content, each line feed written as CR LF, and hands each full block
// over; stops taking once the receiver refused one.
class TBlockWriter
{
public:
    explicit TBlockWriter(const TFileContent::TTake &take)
        : FTake(take), FBlock(size_t(TTextSnapshot::BlockBytes))
    {
    }

    void Put(QByteArrayView run)
    {
        // The text "a\nb" goes out as "a", CR LF, "b": 4 bytes for 3 stored. The pair passes
        // through PutBytes like other bytes, so it may be split between two blocks.
        const char *at = run.data();
        const char *const end = at + run.size();
        while (at < end && FOk) {
            const char *lineFeed =
                static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
            const char *stop = lineFeed ? lineFeed : end;
            PutBytes(at, stop - at);
            if (!lineFeed)
                break;
            PutBytes("\r\n", 2);
            at = lineFeed + 1;
        }
    }

    bool Finish()
    {
        Flush();
        return FOk;
    }

private:
    void PutBytes(const char *bytes, qint64 length)
    {
        while (length > 0 && FOk) {
            // A full block is flushed at once, so there is room here on each pass and part is
            // never zero.
            const qint64 part = std::min<qint64>(length, qint64(FBlock.size()) - FFill);
            std::memcpy(FBlock.data() + FFill, bytes, size_t(part));
            FFill += part;
            bytes += part;
            length -= part;
            if (FFill == qint64(FBlock.size()))
                Flush();
        }
    }

    void Flush()
    {
        // An empty text hands over no block, and after a refusal FTake is not called again.
        if (FOk && FFill > 0)
            FOk = FTake(QByteArrayView(FBlock.data(), FFill));
        FFill = 0;
    }

    const TFileContent::TTake &FTake;
    std::vector<char> FBlock;
    qint64 FFill = 0;
    bool FOk = true;
};

} // namespace

void TTextSnapshot::ForEachRun(const std::function<void(QByteArrayView)> &take) const
{
    for (const TTextPiece &piece : FPieces)
        take(QByteArrayView(FBuffers[piece.Buffer].constData() + piece.Start, piece.Length));
}

TFileContent TTextSnapshot::FileContent() const
{
    return {FileSize(), [this](const TFileContent::TTake &take) {
                TBlockWriter writer(take);
                ForEachRun([&writer](QByteArrayView run) { writer.Put(run); });
                return writer.Finish();
            }};
}

QByteArray TTextSnapshot::FileBytes() const
{
    QByteArray bytes;
    bytes.reserve(FileSize());
    FileContent().Produce([&bytes](QByteArrayView block) {
        bytes.append(block);
        return true;
    });
    return bytes;
}

QByteArray TTextSnapshot::Text() const
{
    QByteArray bytes;
    bytes.reserve(FSize);
    ForEachRun([&bytes](QByteArrayView run) { bytes.append(run); });
    return bytes;
}
