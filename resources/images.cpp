#include "resources/images.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <array>
#include <cstdio>
#include <cstring>

namespace {
// The XPM files are C source: the same text as the resources.
#include "resources/icons/brackenscribe-128.xpm"
#include "resources/icons/brackenscribe-16.xpm"
#include "resources/icons/brackenscribe-22.xpm"
#include "resources/icons/brackenscribe-24.xpm"
#include "resources/icons/brackenscribe-48.xpm"
#include "resources/icons/brackenscribe-64.xpm"
#include "resources/icons/brackenscribe.xpm"
#include "resources/images/okglyph.xpm"
} // namespace

namespace {

// A colour of an XPM colour line ("X c #RRGGBB" or "X c None"), or false for any other form.
bool ParseXpmColour(const char *line, unsigned char &key, QRgb &colour)
{
    if (!line[0] || std::strncmp(line + 1, " c ", 3) != 0)
        return false;
    key = static_cast<unsigned char>(line[0]);
    const char *value = line + 4;
    if (qstricmp(value, "None") == 0) {
        colour = 0;
        return true;
    }
    unsigned int rgb = 0;
    int length = 0;
    if (value[0] != '#' || std::strlen(value) != 7 ||
        std::sscanf(value + 1, "%6x%n", &rgb, &length) != 1 || length != 6)
        return false;
    colour = 0xff000000u | rgb;
    return true;
}

} // namespace

namespace Images {

QImage XpmImage(const char *const *xpm)
{
    int width = 0, height = 0, colours = 0, charsPerPixel = 0;
    if (std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &charsPerPixel) != 4 ||
        charsPerPixel != 1 || width <= 0 || height <= 0 || colours <= 0 || colours > 256)
        return QImage(xpm);
    std::array<QRgb, 256> table{};
    std::array<bool, 256> known{};
    for (int i = 0; i < colours; ++i) {
        unsigned char key = 0;
        QRgb colour = 0;
        if (!ParseXpmColour(xpm[1 + i], key, colour))
            return QImage(xpm);
        table[key] = colour;
        known[key] = true;
    }
    // Opaque or fully transparent pixels only, so the colours are premultiplied as they are.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const unsigned char *>(xpm[1 + colours + y]);
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A row that ends early or names an unknown colour is left to Qt's reader.
            if (!known[row[x]])
                return QImage(xpm);
            out[x] = table[row[x]];
        }
    }
    return image;
}

QPixmap ProgramIconPixmap()
{
    return QPixmap::fromImage(XpmImage(brackenscribe));
}

QIcon ProgramWindowIcon()
{
    QIcon icon;
    for (const char *const *image :
         {brackenscribe_16, brackenscribe_22, brackenscribe_24, brackenscribe, brackenscribe_48,
          brackenscribe_64, brackenscribe_128})
        icon.addPixmap(QPixmap::fromImage(XpmImage(image)));
    return icon;
}

QPixmap OkGlyphPixmap()
{
    return QPixmap::fromImage(XpmImage(okglyph));
}

} // namespace Images
