/*
 * Runs the font helpers against tables of input and expected result, and checks the list of screen
 * fonts against what the font database holds on the machine. Qt Test calls a method ending in
 * _data first, then runs the method of the same name once per row, so the column names and types
 * must match the QFETCH lines there. The apply tests start from a font with a known family and
 * size and check both, which shows that changing one leaves the other alone. They need no
 * installed font, since QFont reports the family asked for.
 */
#include "framework/fonts.h"

#include <QCollator>
#include <QFont>
#include <QFontDatabase>
#include <QTest>

#include <limits>

class TestFonts : public QObject
{
    Q_OBJECT
private slots:
    void fontNameList_data()
    {
        QTest::addColumn<QStringList>("families");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << QStringList{} << QStringList{"Default"};
        // Default is sorted in with the families, not put on top: Courier, Default, Fixed.
        QTest::newRow("Default in its alphabetical place")
            << QStringList{"Courier", "Arial", "Fixed"}
            << QStringList{"Arial", "Courier", "Default", "Fixed"};
        // A sort by character code would put Beta and Epsilon before alpha.
        QTest::newRow("case ignored in sorting")
            << QStringList{"zeta", "Beta", "alpha", "Epsilon"}
            << QStringList{"alpha", "Beta", "Default", "Epsilon", "zeta"};
        QTest::newRow("name like the one before it dropped")
            << QStringList{"Arial", "ARIAL", "arial", "Courier"}
            << QStringList{"Arial", "Courier", "Default"};
        // The built-in Default wins over a family that differs from it only in case, so its
        // spelling stays fixed.
        QTest::newRow("family named like Default dropped")
            << QStringList{"default", "Sans"} << QStringList{"Default", "Sans"};
        // Duplicates are judged in the order given, before sorting. Serif stands between Sans and
        // sans, so both stay, although they end up side by side.
        QTest::newRow("only the name just before counts")
            << QStringList{"Sans", "Serif", "sans"}
            << QStringList{"Default", "Sans", "sans", "Serif"};
    }
    void fontNameList()
    {
        QFETCH(QStringList, families);
        QFETCH(QStringList, names);
        QCOMPARE(FontNameList(families), names);
    }

    void screenFontNamesOfferEveryFamilyOnce()
    {
        // Held by reference, because the last check compares addresses.
        const QStringList &names = ScreenFontNames();
        QVERIFY(names.contains(QStringLiteral("Default")));
        for (const QString &family : QFontDatabase::families()) {
            if (!QFontDatabase::isPrivateFamily(family))
                QVERIFY2(names.contains(FontFaceName(family), Qt::CaseInsensitive),
                         qPrintable(family));
        }
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Equal neighbours are allowed, since names that differ only in case can both be in the
        // list.
        for (qsizetype i = 1; i < names.size(); ++i)
            QVERIFY2(collator.compare(names[i - 1], names[i]) <= 0, qPrintable(names[i]));
        // Made once: fonts installed later are not offered until the next start.
        QCOMPARE(&ScreenFontNames(), &names);
    }

    void fontFaceName_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("face");
        QTest::newRow("plain") << "DejaVu Sans"
                               << "DejaVu Sans";
        QTest::newRow("foundry") << "Nimbus Sans [urw]"
                                 << "Nimbus Sans";
        QTest::newRow("foundry with blank") << "Nimbus Sans [URW ]"
                                            << "Nimbus Sans";
        // With no name before the bracket, cutting would leave nothing, so the text stays whole.
        QTest::newRow("bracket only") << "[x]"
                                      << "[x]";
        // Only a bracket after a blank counts as a foundry.
        QTest::newRow("no blank before bracket") << "Odd[x]"
                                                 << "Odd[x]";
    }
    void fontFaceName()
    {
        QFETCH(QString, family);
        QFETCH(QString, face);
        QCOMPARE(FontFaceName(family), face);
    }

    void applyFontName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::newRow("name") << "Courier"
                              << "Courier";
        QTest::newRow("empty keeps the name") << ""
                                              << "Start";
        QTest::newRow("31 characters") << QString(31, u'n') << QString(31, u'n');
        // 34 characters go in and the first 31 remain.
        QTest::newRow("longer names cut") << QString(31, u'n') + "xyz" << QString(31, u'n');
        QTest::newRow("blank") << " "
                               << " ";
    }
    void applyFontName()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFont font(QStringLiteral("Start"), 9);
        ApplyFontName(font, name);
        QCOMPARE(font.family(), family);
        QCOMPARE(font.pointSize(), 9);
    }

    void applyFontSize_data()
    {
        // A QFont holds its size in points or in pixels, and the unit not in use reads -1.
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("pixels");
        QTest::newRow("8") << 8 << 8 << -1;
        QTest::newRow("smallest") << 1 << 1 << -1;
        QTest::newRow("0 keeps the size") << 0 << 9 << -1;
        QTest::newRow("largest") << MaxFontPoints << MaxFontPoints << -1;
        QTest::newRow("one over the largest") << MaxFontPoints + 1 << MaxFontPoints << -1;
        QTest::newRow("largest int") << std::numeric_limits<int>::max() << MaxFontPoints << -1;
        QTest::newRow("negative is pixels") << -20 << -1 << 20;
        QTest::newRow("-1") << -1 << -1 << 1;
        // The smallest int has no positive counterpart, so it must be limited before its sign is
        // turned.
        QTest::newRow("smallest int") << std::numeric_limits<int>::min() << -1 << MaxFontPoints;
    }
    void applyFontSize()
    {
        QFETCH(int, size);
        QFETCH(int, points);
        QFETCH(int, pixels);
        QFont font(QStringLiteral("Start"), 9);
        ApplyFontSize(font, size);
        QCOMPARE(font.pointSize(), points);
        QCOMPARE(font.pixelSize(), pixels);
        QCOMPARE(font.family(), QStringLiteral("Start"));
    }
};

// The font database needs an application object, which this macro creates before the tests run.
QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
