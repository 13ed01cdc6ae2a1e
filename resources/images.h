#pragma once

class QIcon;
class QImage;
class QPixmap;

// The images compiled into the program (drawn by resources/make_images.py).
namespace Images {

// The program icon: 32 by 32 pixels, 16 colours; the main window, the task-bar entry and the
// About box show it.
inline constexpr char ProgramIcon[] = ":/icons/brackenscribe.xpm";
// The same icon as a vector image, for desktop integration.
inline constexpr char ProgramIconSvg[] = ":/icons/brackenscribe.svg";
// The green check mark of OK buttons, 18 by 18 pixels.
inline constexpr char OkGlyph[] = ":/images/okglyph.xpm";

// The program icon and the OK glyph as pixmaps, made straight from the XPM text compiled into the
// program. Reading the resources above goes through Qt's image readers, whose first use looks
// through the image and icon plugins: a few milliseconds that a start-up need not spend.
QPixmap ProgramIconPixmap();
// The program icon for windows and the task bar: the 32 by 32 icon and the same drawn at 16, 22,
// 24, 48, 64 and 128 pixels, so that a desktop that shows it larger or smaller scales nothing.
// (The desktop's icon theme also gets a 256 by 256 one, which windows need not carry.)
QIcon ProgramWindowIcon();
QPixmap OkGlyphPixmap();

// The image of XPM text compiled into the program, the same as Qt's reader makes of it. The form
// that make_images.py writes (one character a pixel, colours "None" or "#RRGGBB") is decoded
// here through a table of its characters, several times faster than Qt's reader; any other form
// is left to Qt's reader.
QImage XpmImage(const char *const *xpm);

} // namespace Images
