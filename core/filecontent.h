#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <functional>

// The bytes of a file to write, handed over a piece at a time, so that a writer never needs them
// in one buffer. Produce passes them in order to take, piece by piece, until take returns false;
// it returns whether every piece was taken. It can run more than once and gives the same bytes
// each time.
struct TFileContent
{
    using TTake = std::function<bool(QByteArrayView)>;

    qint64 Size = 0;
    std::function<bool(const TTake &take)> Produce;

    // Bytes held in one buffer, which must outlive the content.
    static TFileContent Of(QByteArrayView bytes)
    {
        return {bytes.size(),
                [bytes](const TTake &take) { return bytes.isEmpty() || take(bytes); }};
    }
};
