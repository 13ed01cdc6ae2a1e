#pragma once

#include "core/textstore.h"

#include <QtGlobal>

#include <optional>

class QString;

// Reads a document file for the editor (TTextStore::FromFile, with its failures and the
// capacity given) on a thread of its own, while the window goes on painting with the wait
// cursor and takes no input, so that a load of gigabytes, or one from a disk that stopped
// answering, never freezes it. Throws the load's failure; nothing when the program began to end
// before the load was done (the load is then dropped).
std::optional<TTextStore> LoadDocument(const QString &path, qint64 capacity);
