#include "resources/images.h"

#include <QIcon>
#include <QPixmap>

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

namespace Images {

QPixmap ProgramIconPixmap()
{
    return QPixmap(brackenscribe);
}

QIcon ProgramWindowIcon()
{
    QIcon icon;
    for (const char *const *image :
         {brackenscribe_16, brackenscribe_22, brackenscribe_24, brackenscribe, brackenscribe_48,
          brackenscribe_64, brackenscribe_128})
        icon.addPixmap(QPixmap(image));
    return icon;
}

QPixmap OkGlyphPixmap()
{
    return QPixmap(okglyph);
}

} // namespace Images
