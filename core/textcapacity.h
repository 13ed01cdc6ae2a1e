#pragma once

#include <QtGlobal>

// How much text the editor holds: its capacity is counted in bytes of the file its text makes,
// each line break two bytes (CR LF), so that whatever the program saves from the editor it can
// open again. A load larger than the capacity (or than the memory available would hold, see
// TTextStore::LoadCapacity) is refused before it is read; typing, pasting and dropping stop at
// it. Every refusal says "Text exceeds memo capacity".
namespace TextCapacity {

// The largest text: 2 GiB. The text store takes no more either, in its own bytes.
constexpr qint64 Bytes = qint64(2) * 1024 * 1024 * 1024;

// Whether a text that makes a file of fileSize bytes stays within capacity once removedFileSize
// of them are replaced by addedFileSize.
inline bool Admits(qint64 fileSize, qint64 removedFileSize, qint64 addedFileSize, qint64 capacity)
{
    return fileSize - removedFileSize + addedFileSize <= capacity;
}

// Fails with "Text exceeds memo capacity".
[[noreturn]] void Refuse();

} // namespace TextCapacity
