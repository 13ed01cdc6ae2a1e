#pragma once

#include <QString>
#include <QStringView>

#include <bit>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The whole-number rules read a second time, built on the standard library's std::from_chars
// rather than on the program's own digit loop, so that the two can be compared.
namespace NumberOracle {

// Leading blanks, then an optional sign and decimal digits in the 32-bit range, or "$" and
// hexadecimal digits whose value fits in 32 bits (taken as signed). Nothing may follow.
inline std::optional<std::int32_t> ToInt(QStringView text)
{
    // Only ASCII can be part of a number; anything else makes the text fail.
    std::string ascii;
    ascii.reserve(std::size_t(text.size()));
    for (const QChar character : text) {
        if (character.unicode() > 0x7F)
            return std::nullopt;
        ascii += char(character.unicode());
    }
    std::string_view rest(ascii);
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    rest.remove_prefix(start);

    const char *const end = rest.data() + rest.size();
    if (rest.front() == '$') {
        rest.remove_prefix(1);
        std::uint32_t bits = 0;
        // from_chars takes neither a sign nor a prefix here, and reports a value past 32 bits.
        const auto [stop, error] = std::from_chars(rest.data(), end, bits, 16);
        if (rest.empty() || error != std::errc() || stop != end)
            return std::nullopt;
        return std::bit_cast<std::int32_t>(bits);
    }
    // from_chars knows "-" but not "+"; after a "+" only digits may come.
    if (rest.front() == '+') {
        rest.remove_prefix(1);
        if (rest.empty() || rest.front() < '0' || rest.front() > '9')
            return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [stop, error] = std::from_chars(rest.data(), end, value, 10);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// The settings file's reading: "0x" or "0X" before at least one more character stands for "$".
inline std::int32_t ProfileToInt(QStringView text, std::int32_t defaultValue)
{
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        return ToInt(QLatin1Char('$') + text.sliced(2).toString()).value_or(defaultValue);
    return ToInt(text).value_or(defaultValue);
}

} // namespace NumberOracle
