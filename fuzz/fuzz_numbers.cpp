// Fuzz target: whole-number conversion (TryStrToInt, StrToInt, ProfileTextToInt).
//
// Input: one byte that says how the rest becomes text (UTF-8, UTF-16 code units, or Latin-1),
// then the text. The text must convert exactly as the oracle says. The first eight bytes of the
// rest also give numbers: each 32-bit one (and its neighbours) must come back from its decimal
// and "$" hexadecimal forms, and a 64-bit one converts only when it lies in the 32-bit range.
#include "core/failure.h"
#include "core/numbers.h"
#include "fuzz/fuzzsupport.h"
#include "fuzz/numberoracle.h"

#include <QString>

#include <cstring>
#include <limits>
#include <optional>

namespace {

using TMaybe = std::optional<std::int32_t>;

QString Describe(TMaybe value)
{
    return value ? QString::number(*value) : QStringLiteral("(does not convert)");
}

QString TextOf(const std::uint8_t *data, std::size_t size, int mode)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    switch (mode) {
    case 0:
        return QString::fromUtf8(bytes, qsizetype(size));
    case 1: {
        // Any code units at all, lone surrogates included.
        QString text(qsizetype(size / 2), Qt::Uninitialized);
        for (std::size_t k = 0; k + 1 < size; k += 2)
            text[qsizetype(k / 2)] = QChar(char16_t(data[k] | data[k + 1] << 8));
        return text;
    }
    default:
        return QString::fromLatin1(bytes, qsizetype(size));
    }
}

template <class T> T LittleEndian(const std::uint8_t *data, std::size_t size)
{
    unsigned char buffer[sizeof(T)] = {};
    std::memcpy(buffer, data, std::min(size, sizeof(T)));
    T value = 0;
    for (std::size_t k = sizeof(T); k-- > 0;)
        value = T(value << 8 | buffer[k]);
    return value;
}

// A text must convert to the oracle's number, or fail where the oracle fails, in all three calls.
void CheckText(const QString &text, std::int32_t defaultValue)
{
    const TMaybe expected = NumberOracle::ToInt(text);
    const TMaybe actual = TryStrToInt(text);
    FUZZ_CHECK(actual == expected, Fuzz::Show(text) + QStringLiteral(": TryStrToInt gave ") +
                                       Describe(actual) + QStringLiteral(", the oracle ") +
                                       Describe(expected));

    try {
        const std::int32_t value = StrToInt(text);
        FUZZ_CHECK(expected && value == *expected,
                   Fuzz::Show(text) + QStringLiteral(": StrToInt gave ") + QString::number(value));
    } catch (const EFailure &failure) {
        const QString message = QLatin1Char('\'') + text + "' is not a valid integer value";
        FUZZ_CHECK(!expected, Fuzz::Show(text) + QStringLiteral(": StrToInt failed"));
        FUZZ_CHECK(failure.Message() == message,
                   Fuzz::Show(text) + QStringLiteral(": message ") + Fuzz::Show(failure.Message()));
    }

    const std::int32_t profile = ProfileTextToInt(text, defaultValue);
    const std::int32_t expectedProfile = NumberOracle::ProfileToInt(text, defaultValue);
    FUZZ_CHECK(profile == expectedProfile,
               Fuzz::Show(text) + QStringLiteral(": ProfileTextToInt gave %1, the oracle %2")
                                      .arg(profile)
                                      .arg(expectedProfile));
}

void CheckConverts(const QString &text, std::int32_t value)
{
    const TMaybe actual = TryStrToInt(text);
    FUZZ_CHECK(actual == value, Fuzz::Show(text) +
                                    QStringLiteral(" should read as %1, gave ").arg(value) +
                                    Describe(actual));
    CheckText(text, ~value);
}

void CheckFails(const QString &text)
{
    const TMaybe actual = TryStrToInt(text);
    FUZZ_CHECK(!actual,
               Fuzz::Show(text) + QStringLiteral(" should not convert, gave ") + Describe(actual));
    CheckText(text, 0);
}

// A number comes back from every form it can be written in.
void CheckRoundTrip(std::int32_t value)
{
    const QString decimal = QString::number(value);
    CheckConverts(decimal, value);
    CheckConverts(QStringLiteral("   ") + decimal, value);
    if (value >= 0) {
        CheckConverts(QLatin1Char('+') + decimal, value);
        CheckConverts(QStringLiteral("000") + decimal, value);
    } else {
        CheckConverts(QStringLiteral("-000") + decimal.sliced(1), value);
    }
    const std::int32_t fromProfile = ProfileTextToInt(decimal, ~value);
    FUZZ_CHECK(fromProfile == value,
               Fuzz::Show(decimal) + QStringLiteral(": ProfileTextToInt gave %1").arg(fromProfile));

    const auto bits = std::uint32_t(value);
    const QString hex = QString::number(bits, 16);
    const QString padded = QStringLiteral("%1").arg(bits, 8, 16, QLatin1Char('0'));
    for (const QString &digits :
         {hex, hex.toUpper(), padded, padded.toUpper(), QStringLiteral("0000") + padded}) {
        CheckConverts(QLatin1Char('$') + digits, value);
        CheckConverts(QStringLiteral("  $") + digits, value);
        for (const QString &prefix : {QStringLiteral("0x"), QStringLiteral("0X")}) {
            const std::int32_t read = ProfileTextToInt(prefix + digits, ~value);
            FUZZ_CHECK(read == value, Fuzz::Show(prefix + digits) +
                                          QStringLiteral(": ProfileTextToInt gave %1").arg(read));
        }
    }
    // A ninth significant digit, or a sign before "$", makes it fail.
    CheckFails(QStringLiteral("$1") + padded);
    CheckFails(QStringLiteral("-$") + hex);
    CheckFails(decimal + QLatin1Char(' '));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    ++data;
    --size;

    const auto number = LittleEndian<std::uint32_t>(data, size);
    CheckText(TextOf(data, size, mode), std::int32_t(number ^ 0x5A5A5A5Au));

    // Unsigned arithmetic, so that the neighbours of the extremes wrap instead of overflowing.
    for (const std::uint32_t bits : {number, number + 1, number - 1, 0u - number, ~number})
        CheckRoundTrip(std::int32_t(bits));

    const auto wide = std::int64_t(LittleEndian<std::uint64_t>(data, size)) >> (number % 40);
    const QString wideText = QString::number(wide);
    const bool fits = wide >= std::numeric_limits<std::int32_t>::min() &&
                      wide <= std::numeric_limits<std::int32_t>::max();
    if (fits)
        CheckConverts(wideText, std::int32_t(wide));
    else
        CheckFails(wideText);
    return 0;
}
