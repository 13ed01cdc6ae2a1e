/*
 * Keeps the named colours in one constant array and turns an index into a colour. Text and
 * background have separate fallbacks, so two unset fields still give readable black on white.
 */
#include "settings/colourtable.h"

#include <array>

namespace {

struct TNamedColour
{
    const char *Name;
    QRgb Rgb;
};

// "Dark Gray" equals "Gray" and "Light Gray" equals "Silver"; "Navy " keeps its blank.
constexpr std::array<TNamedColour, ColourTable::Count> Table = {{
    {"Aqua", qRgb(0, 255, 255)},
    {"Black", qRgb(0, 0, 0)},
    {"Blue", qRgb(0, 0, 255)},
    {"Dark Gray", qRgb(128, 128, 128)},
    {"Fuchsia", qRgb(255, 0, 255)},
    {"Gray", qRgb(128, 128, 128)},
    {"Green", qRgb(0, 128, 0)},
    {"Lime", qRgb(0, 255, 0)},
    {"Light Gray", qRgb(192, 192, 192)},
    {"Maroon", qRgb(128, 0, 0)},
    {"Navy ", qRgb(0, 0, 128)},
    {"Olive", qRgb(128, 128, 0)},
    {"Purple", qRgb(128, 0, 128)},
    {"Red", qRgb(255, 0, 0)},
    {"Silver", qRgb(192, 192, 192)},
    {"Teal", qRgb(0, 128, 128)},
    {"White", qRgb(255, 255, 255)},
    {"Yellow", qRgb(255, 255, 0)},
}};

// Guards the array access in both lookups: 0 to 17 pass, while -1 and 18 do not.
bool InTable(int index)
{
    return index >= 0 && index < ColourTable::Count;
}

} // namespace

QStringList ColourTable::Names()
{
    // The list is built afresh on each call and left unsorted, because a name's position must
    // equal its index in the table.
    QStringList names;
    for (const TNamedColour &entry : Table)
        names << QString::fromLatin1(entry.Name);
    return names;
}

QColor ColourTable::TextColour(int index)
{
    return InTable(index) ? QColor(Table[index].Rgb) : QColor(Qt::black);
}

QColor ColourTable::BackgroundColour(int index)
{
    return InTable(index) ? QColor(Table[index].Rgb) : QColor(Qt::white);
}
