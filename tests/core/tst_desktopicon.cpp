// The PNG icons installed for the desktop's icon theme are the very icons that the program shows,
// transparent surround included, and the window icon carries every size but the largest.
#include "resources/images.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <algorithm>

namespace {

// The XPM files are C source, as the program compiles them in.
#include "resources/icons/brackenscribe-128.xpm"
#include "resources/icons/brackenscribe-16.xpm"
#include "resources/icons/brackenscribe-256.xpm"
#include "resources/images/okglyph.xpm"

// Forms of XPM that make_images.py does not write, which Qt's reader reads.
const char *const TwoCharacters[] = {"2 2 2 2", "aa c #102030", "bb c None", "aabb", "bbaa"};
const char *const NamedColour[] = {"2 1 2 1", ". c red", "  c None", ". "};
const char *const ShortHex[] = {"2 1 2 1", ". c #F80", "  c None", ". "};
const char *const LowerCase[] = {"2 1 2 1", ". c #a0b0c0", "  c none", ". "};
const char *const SymbolicName[] = {"2 1 2 1", ". s fg c #000000", "  c None", ". "};
const char *const ShortRow[] = {"3 2 2 1", ". c #000000", "  c None", ". ", "..."};
const char *const UnknownCharacter[] = {"2 1 2 1", ". c #000000", "  c None", ".x"};

// The drawing of one size as make_images.py wrote it.
QString DrawnIcon(int size)
{
    return size == 32 ? QString::fromLatin1(Images::ProgramIcon)
                      : QStringLiteral(BS_ICON_SOURCE_DIR "/brackenscribe-%1.xpm").arg(size);
}

QString InstalledIcon(int size)
{
    return size == 32
               ? QStringLiteral(BS_DESKTOP_ICON_PNG)
               : QStringLiteral(BS_DESKTOP_ICON_DIR "/%1/org.brackenscribe.Brackenscribe.png")
                     .arg(size);
}

// Pixel for pixel, where a fully transparent pixel has no colour to speak of. Returns the number
// of transparent pixels, or -1 when the images differ.
int CompareIcons(const QImage &expected, const QImage &found)
{
    if (expected.size() != found.size())
        return -1;
    int transparent = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb pixel = expected.pixel(x, y);
            if (qAlpha(pixel) == 0) {
                ++transparent;
                if (qAlpha(found.pixel(x, y)) != 0)
                    return -1;
            } else if (found.pixel(x, y) != pixel) {
                return -1;
            }
        }
    }
    return transparent;
}

} // namespace

class TestDesktopIcon : public QObject
{
    Q_OBJECT
private slots:
    void pngMatchesProgramIcon_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::addRow("%d", size) << size;
    }
    void pngMatchesProgramIcon()
    {
        QFETCH(int, size);
        const QImage drawn = QImage(DrawnIcon(size)).convertToFormat(QImage::Format_ARGB32);
        const QImage installed = QImage(InstalledIcon(size)).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!drawn.isNull(), qPrintable(DrawnIcon(size) + " did not load"));
        QVERIFY2(!installed.isNull(), qPrintable(InstalledIcon(size) + " did not load"));
        QCOMPARE(drawn.size(), QSize(size, size));
        // The cog's corners are see-through; the comparison means nothing for transparency
        // unless there are such pixels.
        QVERIFY(CompareIcons(drawn, installed) > 0);
    }

    // The program's own decoding of its XPM images gives what Qt's reader gives, and leaves the
    // forms it does not decode to that reader.
    void xpmImageReadsAsQtDoes_data()
    {
        using TXpm = const char *const *;
        QTest::addColumn<TXpm>("xpm");
        QTest::newRow("icon 16") << TXpm(brackenscribe_16);
        QTest::newRow("icon 128") << TXpm(brackenscribe_128);
        QTest::newRow("icon 256") << TXpm(brackenscribe_256);
        QTest::newRow("OK glyph") << TXpm(okglyph);
        QTest::newRow("two characters a pixel") << TXpm(TwoCharacters);
        QTest::newRow("named colour") << TXpm(NamedColour);
        QTest::newRow("short hex colour") << TXpm(ShortHex);
        QTest::newRow("lower case") << TXpm(LowerCase);
        QTest::newRow("symbolic name") << TXpm(SymbolicName);
        QTest::newRow("short row") << TXpm(ShortRow);
        QTest::newRow("unknown character") << TXpm(UnknownCharacter);
    }
    void xpmImageReadsAsQtDoes()
    {
        using TXpm = const char *const *;
        QFETCH(TXpm, xpm);
        const QImage expected = QImage(xpm).convertToFormat(QImage::Format_ARGB32);
        const QImage found = Images::XpmImage(xpm).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(found.size(), expected.size());
        QCOMPARE(found, expected);
    }

    // Every size of the window icon is the drawing of that size.
    void windowIconCarriesTheSizes()
    {
        const QIcon icon = Images::ProgramWindowIcon();
        QList<QSize> sizes = icon.availableSizes();
        std::sort(sizes.begin(), sizes.end(),
                  [](const QSize &a, const QSize &b) { return a.width() < b.width(); });
        const QList<QSize> expected = {{16, 16}, {22, 22}, {24, 24},  {32, 32},
                                       {48, 48}, {64, 64}, {128, 128}};
        QCOMPARE(sizes, expected);
        for (const QSize &size : expected) {
            const QImage shown = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage drawn =
                QImage(DrawnIcon(size.width())).convertToFormat(QImage::Format_ARGB32);
            QVERIFY2(CompareIcons(drawn, shown) > 0, qPrintable(QString::number(size.width())));
        }
        const QImage program =
            Images::ProgramIconPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(program.size(), QSize(32, 32));
    }
};

QTEST_MAIN(TestDesktopIcon)
#include "tst_desktopicon.moc"
