#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// Whole numbers written as text: leading blanks, then an optional sign and decimal digits in the
// 32-bit range, or "$" and up to eight significant hexadecimal digits whose 32 bits are taken as
// a signed number. Nothing may follow.
std::optional<std::int32_t> TryStrToInt(QStringView text);

// As TryStrToInt, but a text that does not convert fails with
// "'<text>' is not a valid integer value".
std::int32_t StrToInt(QStringView text);

// The settings-file reading of a whole number: a leading "0x" or "0X" stands for "$" when the
// text is longer than two characters; a text that does not convert gives the default.
std::int32_t ProfileTextToInt(QStringView text, std::int32_t defaultValue);
