/*
 * Keeps a failure's message as UTF-8 bytes too, since the pointer from what() must stay valid
 * after the call.
 */
#include "core/failure.h"

EFailure::EFailure(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8())
{
}

QString FormatMessage(const char *pattern, const QString &argument)
{
    QString text = QString::fromUtf8(pattern);
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    // A pattern without "%s" comes back unchanged.
    if (at >= 0)
        text.replace(at, 2, argument);
    return text;
}
