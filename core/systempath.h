#pragma once

#include <QByteArray>
#include <optional>

class QString;

// The path in the form the system calls take, or nothing for a path that no file can have and
// that would otherwise name another one: an empty path, one holding a zero character (the
// system would cut it there) or half of a surrogate pair (it would become U+FFFD).
std::optional<QByteArray> SystemPath(const QString &path);
