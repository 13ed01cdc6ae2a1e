#pragma once

#include <QByteArray>
#include <QString>

// The font that draws the placeholders of bytes the editor cannot show as text (see
// FileText::Placeholder): for each, a frame around the byte's two hexadecimal digits, so that no
// real character looks like it. The program builds the font itself, a small TrueType font with
// only these glyphs, and registers it with Qt; the editor names it as the fallback after its own
// font, so it is drawn, printed and measured like any other text, in the editor's colours.
namespace PlaceholderFont {

// The font file.
QByteArray FontData();

// The family to name after the editor's font; registered with Qt the first time it is asked
// for. Empty when Qt refused the font.
QString Family();

} // namespace PlaceholderFont
