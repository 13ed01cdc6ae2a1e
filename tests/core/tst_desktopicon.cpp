// The 32 by 32 PNG that is installed for the desktop's icon theme must be the very icon that the
// program shows, transparent surround included.
#include "resources/images.h"

#include <QImage>
#include <QTest>

class TestDesktopIcon : public QObject
{
    Q_OBJECT
private slots:
    void PngMatchesProgramIcon();
};

void TestDesktopIcon::PngMatchesProgramIcon()
{
    const QImage program =
        QImage(QString::fromLatin1(Images::ProgramIcon)).convertToFormat(QImage::Format_ARGB32);
    const QImage installed =
        QImage(QStringLiteral(BS_DESKTOP_ICON_PNG)).convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!program.isNull(), "the program icon did not load");
    QVERIFY2(!installed.isNull(), BS_DESKTOP_ICON_PNG " did not load");
    QCOMPARE(installed.size(), QSize(32, 32));
    QCOMPARE(installed.size(), program.size());

    int transparent = 0;
    for (int y = 0; y < program.height(); ++y) {
        for (int x = 0; x < program.width(); ++x) {
            const QRgb expected = program.pixel(x, y);
            if (qAlpha(expected) == 0) {
                ++transparent;
                // A fully transparent pixel has no colour to speak of.
                QCOMPARE(qAlpha(installed.pixel(x, y)), 0);
            } else {
                QCOMPARE(installed.pixel(x, y), expected);
            }
        }
    }
    // The cog's corners are see-through in the program icon; the comparison above means
    // nothing for transparency unless there are such pixels.
    QVERIFY(transparent > 0);
}

QTEST_GUILESS_MAIN(TestDesktopIcon)
#include "tst_desktopicon.moc"
