#pragma once

#include <QColor>
#include <QStringList>

// The fixed table of named colours. Settings store a colour as its index into this table, so
// the order is part of the settings file's format.
namespace ColourTable {

constexpr int Count = 18;
// The index of a colour field with nothing selected.
constexpr int NoColour = -1;

// The names in table order, as the Options dialog's colour fields list them.
QStringList Names();

// The colour of an index; an index outside the table (a field with nothing selected) gives
// the default text colour, black.
QColor TextColour(int index);
// As TextColour, but an index outside the table gives the default window background, white.
QColor BackgroundColour(int index);

} // namespace ColourTable
