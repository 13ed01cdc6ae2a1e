#include "resources/images.h"

#include <QPixmap>

namespace {
// The XPM files are C source: the same text as the resources.
#include "resources/icons/brackenscribe.xpm"
#include "resources/images/okglyph.xpm"
} // namespace

namespace Images {

QPixmap ProgramIconPixmap()
{
    return QPixmap(brackenscribe);
}

QPixmap OkGlyphPixmap()
{
    return QPixmap(okglyph);
}

} // namespace Images
