/*
 * Converts text to 32-bit signed integers in two layers. The parsers report bad input as an empty
 * optional, and TryStrToInt chooses between them by a leading "$". StrToInt turns an empty result
 * into an exception, ProfileTextToInt into the caller's default.
 */
#include "core/numbers.h"

#include "core/failure.h"

namespace {

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<std::int32_t> ParseHex(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    std::uint32_t value = 0;
    int significant = 0;
    for (QChar c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        // Leading zeros are not counted, so "$000000001F" gives 31; a ninth significant digit
        // would push bits out of the 32-bit value.
        if (significant > 0 || digit != 0)
            ++significant;
        if (significant > 8)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    // The bits are kept as they are: "FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ParseDecimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // The negative range reaches one further, to -2147483648.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (u - u'0');
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is.
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

std::optional<std::int32_t> TryStrToInt(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == u' ')
        ++start;
    text = text.mid(start);
    // A sign before "$" goes to ParseDecimal and fails there.
    if (!text.isEmpty() && text.front() == u'$')
        return ParseHex(text.mid(1));
    return ParseDecimal(text);
}

std::int32_t StrToInt(QStringView text)
{
    if (const auto value = TryStrToInt(text))
        return *value;
    throw EFailure(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

std::int32_t ProfileTextToInt(QStringView text, std::int32_t defaultValue)
{
    // Blanks are not skipped before this test, so " 0x10" gives the default.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        const QString replaced = QLatin1Char('$') + text.mid(2).toString();
        return TryStrToInt(replaced).value_or(defaultValue);
    }
    return TryStrToInt(text).value_or(defaultValue);
}
