#pragma once

#include "core/filecontent.h"
#include "core/textstore.h"

#include <QByteArray>

#include <functional>
#include <vector>

// The text of a store as it was at one moment, for reading on another thread while the store
// goes on changing: the pieces of the text, with a share in the buffers that hold them. Taking
// one copies no text, only the list of pieces; the store's buffers never change where a piece
// lies (a buffer that is appended to while shared is copied first, at most 64 KiB). It knows the
// store it was taken of, which takes its pieces back without copying them (a paste of the
// program's own text, see TTextStore::Insert).
class TTextSnapshot
{
public:
    // The size of a block of the file content.
    static constexpr qint64 BlockBytes = 1024 * 1024;

    TTextSnapshot() = default;

    // Size in bytes, each line break counting one; and the size of the file the text makes.
    qint64 Size() const { return FSize; }
    qint64 FileSize() const { return FSize + FBreaks; }
    // Calls take with the stretches of contiguous bytes that make up the text, in order.
    void ForEachRun(const std::function<void(QByteArrayView)> &take) const;
    // The file the text makes, CR LF between lines, no line break added at the end; handed over
    // in blocks of BlockBytes (the last one shorter) whatever the pieces are, so that the same
    // text always comes in the same blocks. The snapshot must outlive the content.
    TFileContent FileContent() const;
    // The whole file content in one buffer.
    QByteArray FileBytes() const;
    // The text in one buffer, lines ended by LF.
    QByteArray Text() const;

private:
    friend class TTextStore;

    // Pieces refer to FBuffers by index; FStoreBuffers[k] is the index of FBuffers[k] in the
    // store FStore the snapshot was taken of.
    std::vector<QByteArray> FBuffers;
    std::vector<quint32> FStoreBuffers;
    std::vector<TTextPiece> FPieces;
    quint64 FStore = 0;
    qint64 FSize = 0;
    qint64 FBreaks = 0;
};
