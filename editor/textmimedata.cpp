#include "editor/textmimedata.h"

#include "core/decodedtext.h"
#include "editor/editcontrol.h"

namespace {

const QString &PlainType()
{
    static const QString type = QStringLiteral("text/plain");
    return type;
}

const QString &Utf8Type()
{
    static const QString type = QStringLiteral("text/plain;charset=utf-8");
    return type;
}

} // namespace

QStringList TTextMimeData::formats() const
{
    // Each type once: the toolkit's X11 clipboard adds UTF8_STRING, STRING and TEXT for
    // "text/plain" by itself, so naming UTF8_STRING here too would offer it twice.
    return {PlainType(), Utf8Type(), QString::fromLatin1(TEditControl::BytesMimeType)};
}

bool TTextMimeData::hasFormat(const QString &format) const
{
    return format == PlainType() || format == Utf8Type() ||
           format == QLatin1String(TEditControl::BytesMimeType);
}

QVariant TTextMimeData::retrieveData(const QString &format, QMetaType type) const
{
    if (format == QLatin1String(TEditControl::BytesMimeType)) {
        ++FRenderings;
        return FText.Text();
    }
    if (format != PlainType() && format != Utf8Type())
        return {};
    ++FRenderings;
    // Bytes that are not UTF-8 come out as U+FFFD, one each, whichever form is asked for.
    if (type.id() == QMetaType::QString)
        return TDecodedText::Decode(FText.Text());
    return TDecodedText::ToUtf8(FText.Text());
}
