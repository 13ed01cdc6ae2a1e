/*
 * Builds window titles and recognises the bare one by its length alone.
 */
#include "main/documenttitle.h"

QString DocumentTitle(const QString &path)
{
    return BareTitle + QStringLiteral(" - ") + path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool IsBareTitle(const QString &title)
{
    return title.size() <= BareTitle.size();
}
