/*
 * Checks the path before encoding it, because encodeName itself reports no failure.
 */
#include "core/systempath.h"

#include <QFile>
#include <QString>

std::optional<QByteArray> SystemPath(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)) || !QStringView(path).isValidUtf16())
        return std::nullopt;
    return QFile::encodeName(path);
}
