#pragma once

#include "fuzz/oracle/script.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// A script from a fuzzer's bytes. Every input gives one.
namespace EditOracle {

// The texts a fuzzer's input starts from, and loads, each with its name (the notation's
// "load:@NAME", the cases' text column): lines well below the long-line limit, no character that
// the control shows as a placeholder.
struct TStartingText
{
    QString Name;
    QString Text;
};
const std::vector<TStartingText> &StartingTexts();
// The starting text of that name, or null.
const QString *StartingText(const QString &name);

// The first byte picks a starting text, the second a width, then each operation is an op-code
// byte followed by its operand bytes (see decoder.cpp).
TScript Decode(const std::uint8_t *data, std::size_t size);

} // namespace EditOracle
