#include "framework/placeholderfont.h"

#include "core/filetext.h"

#include <QFontDatabase>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace PlaceholderFont {

namespace {

const QString FamilyName = QStringLiteral("Brackenscribe Placeholders");

// The glyphs, in font units of an em of 1000. A frame from a little below the baseline to about
// the height of capitals; inside it the two digits, each drawn on a grid of three by five cells
// (the smallest grid on which all sixteen stay apart). The font's ascent and descent are below
// those of text fonts, so that a line holding a placeholder is no taller than others.
constexpr int UnitsPerEm = 1000;
constexpr int Ascent = 760;
constexpr int Descent = 190;
constexpr int SideBearing = 40;
constexpr int Stroke = 40;
constexpr int BoxBottom = -140;
constexpr int Margin = 40;
constexpr int CellWidth = 90;
constexpr int CellHeight = 130;
constexpr int DigitGap = 70;
constexpr int BoxWidth = 2 * Stroke + 2 * Margin + 6 * CellWidth + DigitGap;
constexpr int BoxHeight = 2 * Stroke + 2 * Margin + 5 * CellHeight;
constexpr int Advance = BoxWidth + 2 * SideBearing;

// Rows from the top, the leftmost cell in the highest bit.
constexpr std::array<std::array<int, 5>, 16> Digits = {{
    {7, 5, 5, 5, 7}, // 0
    {2, 6, 2, 2, 7}, // 1
    {7, 1, 7, 4, 7}, // 2
    {7, 1, 7, 1, 7}, // 3
    {5, 5, 7, 1, 1}, // 4
    {7, 4, 7, 1, 7}, // 5
    {7, 4, 7, 5, 7}, // 6
    {7, 1, 1, 1, 1}, // 7
    {7, 5, 7, 5, 7}, // 8
    {7, 5, 7, 1, 7}, // 9
    {2, 5, 7, 5, 5}, // A
    {6, 5, 6, 5, 6}, // B
    {3, 4, 4, 4, 3}, // C
    {6, 5, 5, 5, 6}, // D
    {7, 4, 7, 4, 7}, // E
    {7, 4, 7, 4, 4}, // F
}};

struct TPoint
{
    int X;
    int Y;
};
using TContour = std::vector<TPoint>;

// A filled rectangle: TrueType fills contours that run clockwise.
TContour Filled(int left, int bottom, int right, int top)
{
    return {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
}

// A hole in a filled contour runs the other way.
TContour Hole(int left, int bottom, int right, int top)
{
    return {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
}

std::vector<TContour> PlaceholderOutline(int byte)
{
    const int left = SideBearing;
    const int right = left + BoxWidth;
    const int top = BoxBottom + BoxHeight;
    std::vector<TContour> contours{Filled(left, BoxBottom, right, top),
                                   Hole(left + Stroke, BoxBottom + Stroke, right - Stroke,
                                        top - Stroke)};
    for (int digit = 0; digit < 2; ++digit) {
        const auto &rows = Digits[size_t(digit == 0 ? byte >> 4 : byte & 0xF)];
        const int digitLeft = left + Stroke + Margin + digit * (3 * CellWidth + DigitGap);
        for (int row = 0; row < 5; ++row) {
            const int rowTop = top - Stroke - Margin - row * CellHeight;
            // Each run of cells in a row is one rectangle.
            for (int cell = 0; cell < 3;) {
                if (!(rows[size_t(row)] & (4 >> cell))) {
                    ++cell;
                    continue;
                }
                int end = cell;
                while (end < 3 && (rows[size_t(row)] & (4 >> end)))
                    ++end;
                contours.push_back(Filled(digitLeft + cell * CellWidth, rowTop - CellHeight,
                                          digitLeft + end * CellWidth, rowTop));
                cell = end;
            }
        }
    }
    return contours;
}

// Big-endian writing, as every number in a font file is.
class TWriter
{
public:
    void U8(int value) { FBytes.append(char(value & 0xFF)); }
    void U16(int value)
    {
        U8(value >> 8);
        U8(value);
    }
    void U32(std::uint32_t value)
    {
        U16(int(value >> 16));
        U16(int(value & 0xFFFF));
    }
    void Tag(const char *tag) { FBytes.append(tag, 4); }
    void Bytes(const QByteArray &bytes) { FBytes.append(bytes); }
    void Zeros(int count) { FBytes.append(count, '\0'); }
    void PadTo4()
    {
        while (FBytes.size() % 4)
            U8(0);
    }
    qsizetype Size() const { return FBytes.size(); }
    QByteArray &Data() { return FBytes; }

private:
    QByteArray FBytes;
};

std::uint32_t CheckSum(const QByteArray &data)
{
    std::uint32_t sum = 0;
    for (qsizetype i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (qsizetype k = 0; k < 4; ++k)
            word = word << 8 | (i + k < data.size() ? uchar(data[i + k]) : 0u);
        sum += word;
    }
    return sum;
}

struct TGlyph
{
    QByteArray Data;
    int Points = 0;
    int Contours = 0;
};

TGlyph GlyphData(const std::vector<TContour> &contours)
{
    TGlyph glyph;
    if (contours.empty())
        return glyph;
    int xMin = INT32_MAX, yMin = INT32_MAX, xMax = INT32_MIN, yMax = INT32_MIN;
    for (const TContour &contour : contours) {
        for (const TPoint &point : contour) {
            xMin = std::min(xMin, point.X);
            yMin = std::min(yMin, point.Y);
            xMax = std::max(xMax, point.X);
            yMax = std::max(yMax, point.Y);
        }
        glyph.Points += int(contour.size());
    }
    glyph.Contours = int(contours.size());
    TWriter out;
    out.U16(glyph.Contours);
    out.U16(xMin);
    out.U16(yMin);
    out.U16(xMax);
    out.U16(yMax);
    int last = -1;
    for (const TContour &contour : contours) {
        last += int(contour.size());
        out.U16(last);
    }
    out.U16(0); // no instructions
    // Every point on the curve, each coordinate a 16-bit step from the one before.
    for (int point = 0; point < glyph.Points; ++point)
        out.U8(0x01);
    for (const bool vertical : {false, true}) {
        int previous = 0;
        for (const TContour &contour : contours) {
            for (const TPoint &point : contour) {
                const int value = vertical ? point.Y : point.X;
                out.U16(value - previous);
                previous = value;
            }
        }
    }
    out.PadTo4();
    glyph.Data = out.Data();
    return glyph;
}

QByteArray NameTable()
{
    const QString names[][2] = {
        {QStringLiteral("1"), FamilyName},
        {QStringLiteral("2"), QStringLiteral("Regular")},
        {QStringLiteral("3"), FamilyName + QStringLiteral(" Regular")},
        {QStringLiteral("4"), FamilyName},
        {QStringLiteral("6"), QStringLiteral("BrackenscribePlaceholders-Regular")},
    };
    const int count = int(std::size(names));
    TWriter out;
    QByteArray strings;
    out.U16(0);
    out.U16(count);
    out.U16(6 + 12 * count);
    for (const auto &name : names) {
        QByteArray utf16;
        for (const QChar character : name[1]) {
            utf16.append(char(character.unicode() >> 8));
            utf16.append(char(character.unicode() & 0xFF));
        }
        out.U16(3);      // Windows
        out.U16(1);      // Unicode BMP
        out.U16(0x0409); // English
        out.U16(name[0].toInt());
        out.U16(int(utf16.size()));
        out.U16(int(strings.size()));
        strings += utf16;
    }
    out.Bytes(strings);
    return out.Data();
}

QByteArray CharacterMap(int firstHighGlyph)
{
    TWriter out;
    // Three encodings, each pointing at one of the two subtables: the one for the placeholders
    // (format 12, for characters beyond the first plane) and an empty one for the first plane
    // (format 4), which some readers expect.
    const int header = 4 + 3 * 8;
    const int format4Size = 24;
    out.U16(0);
    out.U16(3);
    out.U16(0); // Unicode
    out.U16(4); // full repertoire
    out.U32(header + format4Size);
    out.U16(3); // Windows
    out.U16(1); // Unicode BMP
    out.U32(header);
    out.U16(3);  // Windows
    out.U16(10); // Unicode full repertoire
    out.U32(header + format4Size);
    // Format 4 with only the closing segment.
    out.U16(4);
    out.U16(format4Size);
    out.U16(0);
    out.U16(2); // two times the segment count
    out.U16(2);
    out.U16(0);
    out.U16(0);
    out.U16(0xFFFF); // end code
    out.U16(0);      // reserved
    out.U16(0xFFFF); // start code
    out.U16(1);      // delta
    out.U16(0);      // range offset
    // Format 12: the zero byte's placeholder, then those of 0x80 to 0xFF.
    out.U16(12);
    out.U16(0);
    out.U32(16 + 2 * 12);
    out.U32(0);
    out.U32(2);
    out.U32(FileText::PlaceholderBase);
    out.U32(FileText::PlaceholderBase);
    out.U32(1);
    out.U32(FileText::PlaceholderBase + 0x80);
    out.U32(FileText::PlaceholderBase + 0xFF);
    out.U32(std::uint32_t(firstHighGlyph));
    return out.Data();
}

} // namespace

QByteArray FontData()
{
    // Glyph 0 (the missing glyph) is empty; then the zero byte, then 0x80 to 0xFF.
    std::vector<TGlyph> glyphs{TGlyph{}};
    glyphs.push_back(GlyphData(PlaceholderOutline(0)));
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        glyphs.push_back(GlyphData(PlaceholderOutline(byte)));
    const int glyphCount = int(glyphs.size());
    int maxPoints = 0;
    int maxContours = 0;
    TWriter glyf;
    TWriter loca;
    for (const TGlyph &glyph : glyphs) {
        loca.U32(std::uint32_t(glyf.Size()));
        glyf.Bytes(glyph.Data);
        maxPoints = std::max(maxPoints, glyph.Points);
        maxContours = std::max(maxContours, glyph.Contours);
    }
    loca.U32(std::uint32_t(glyf.Size()));

    const int boxTop = BoxBottom + BoxHeight;
    TWriter head;
    head.U32(0x00010000);
    head.U32(0x00010000); // font revision
    head.U32(0);          // checksum adjustment, filled in at the end
    head.U32(0x5F0F3CF5);
    head.U16(0x000B); // baseline and left side bearing at 0, whole pixels per em
    head.U16(UnitsPerEm);
    head.Zeros(16); // created and modified
    head.U16(SideBearing);
    head.U16(BoxBottom);
    head.U16(SideBearing + BoxWidth);
    head.U16(boxTop);
    head.U16(0); // style
    head.U16(6); // smallest readable size in pixels
    head.U16(2);
    head.U16(1); // long offsets in loca
    head.U16(0);

    TWriter hhea;
    hhea.U32(0x00010000);
    hhea.U16(Ascent);
    hhea.U16(-Descent);
    hhea.U16(0);
    hhea.U16(Advance);
    hhea.U16(SideBearing);
    hhea.U16(SideBearing);
    hhea.U16(SideBearing + BoxWidth);
    hhea.U16(1); // upright caret
    hhea.U16(0);
    hhea.U16(0);
    hhea.Zeros(8);
    hhea.U16(0);
    hhea.U16(glyphCount);

    TWriter hmtx;
    hmtx.U16(Advance / 2);
    hmtx.U16(0);
    for (int glyph = 1; glyph < glyphCount; ++glyph) {
        hmtx.U16(Advance);
        hmtx.U16(SideBearing);
    }

    TWriter maxp;
    maxp.U32(0x00010000);
    maxp.U16(glyphCount);
    maxp.U16(maxPoints);
    maxp.U16(maxContours);
    maxp.U16(0);
    maxp.U16(0);
    maxp.U16(2); // zones
    maxp.Zeros(18);

    TWriter os2;
    os2.U16(4);
    os2.U16(Advance); // average width
    os2.U16(400);     // weight: regular
    os2.U16(5);       // width: medium
    os2.U16(0);       // may be embedded anywhere, printouts included
    os2.U16(650);     // subscript size and place
    os2.U16(600);
    os2.U16(0);
    os2.U16(75);
    os2.U16(650); // superscript
    os2.U16(600);
    os2.U16(0);
    os2.U16(350);
    os2.U16(50); // strikeout
    os2.U16(250);
    os2.U16(0); // family class
    os2.Zeros(10); // PANOSE
    os2.U32(0);
    os2.U32(0);
    os2.U32(1u << 26); // private use planes 15 and 16
    os2.U32(0);
    os2.Tag("NONE");
    os2.U16(0x0040); // regular
    os2.U16(0xFFFF); // first and last character, capped at the first plane
    os2.U16(0xFFFF);
    os2.U16(Ascent);
    os2.U16(-Descent);
    os2.U16(0);
    os2.U16(Ascent);
    os2.U16(Descent);
    os2.U32(0);
    os2.U32(0);
    os2.U16(boxTop); // x-height and cap height
    os2.U16(boxTop);
    os2.U16(0);
    os2.U16(0x20);
    os2.U16(0);

    TWriter post;
    post.U32(0x00030000); // no glyph names
    post.U32(0);
    post.U16(-100);
    post.U16(50);
    post.Zeros(20);

    struct TTable
    {
        const char *Tag;
        QByteArray Data;
    };
    const TTable tables[] = {
        {"OS/2", os2.Data()}, {"cmap", CharacterMap(2)}, {"glyf", glyf.Data()},
        {"head", head.Data()}, {"hhea", hhea.Data()},    {"hmtx", hmtx.Data()},
        {"loca", loca.Data()}, {"maxp", maxp.Data()},    {"name", NameTable()},
        {"post", post.Data()},
    };
    const int tableCount = int(std::size(tables));
    TWriter font;
    font.U32(0x00010000);
    font.U16(tableCount);
    font.U16(128); // 16 times the largest power of two not above the table count
    font.U16(3);
    font.U16(tableCount * 16 - 128);
    qsizetype offset = 12 + 16 * tableCount;
    qsizetype headOffset = 0;
    for (const TTable &table : tables) {
        font.Tag(table.Tag);
        font.U32(CheckSum(table.Data));
        font.U32(std::uint32_t(offset));
        font.U32(std::uint32_t(table.Data.size()));
        if (QByteArrayView(table.Tag) == "head")
            headOffset = offset;
        offset += (table.Data.size() + 3) / 4 * 4;
    }
    for (const TTable &table : tables) {
        font.Bytes(table.Data);
        font.PadTo4();
    }
    QByteArray &data = font.Data();
    const std::uint32_t adjustment = 0xB1B0AFBAu - CheckSum(data);
    for (int k = 0; k < 4; ++k)
        data[headOffset + 8 + k] = char(adjustment >> (24 - 8 * k));
    return data;
}

QString Family()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFontFromData(FontData());
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return family;
}

} // namespace PlaceholderFont
