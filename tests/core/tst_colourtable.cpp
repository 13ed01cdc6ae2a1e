/*
 * Holds the colour table to a second copy of its names and colours, written out below, and checks
 * what an index outside the table gives. The copy becomes one data row per entry, with the running
 * number as the index, so moving, renaming or recolouring an entry fails under that entry's own
 * row. No state is shared between the tests, and none of them needs a display.
 */
#include "settings/colourtable.h"

#include <QTest>

class TestColourTable : public QObject
{
    Q_OBJECT
private slots:
    // The settings file stores indices, so each entry's place is part of the file format.
    void entries_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("colour");
        // Dark Gray equals Gray and Light Gray equals Silver in colour, so only the name tells
        // those places apart; the blank after Navy counts, since names are compared exactly.
        const struct
        {
            const char *Name;
            int Red, Green, Blue;
        } table[] = {
            {"Aqua", 0, 255, 255},        {"Black", 0, 0, 0},       {"Blue", 0, 0, 255},
            {"Dark Gray", 128, 128, 128}, {"Fuchsia", 255, 0, 255}, {"Gray", 128, 128, 128},
            {"Green", 0, 128, 0},         {"Lime", 0, 255, 0},      {"Light Gray", 192, 192, 192},
            {"Maroon", 128, 0, 0},        {"Navy ", 0, 0, 128},     {"Olive", 128, 128, 0},
            {"Purple", 128, 0, 128},      {"Red", 255, 0, 0},       {"Silver", 192, 192, 192},
            {"Teal", 0, 128, 128},        {"White", 255, 255, 255}, {"Yellow", 255, 255, 0},
        };
        int index = 0;
        for (const auto &entry : table) {
            QTest::addRow("%d %s", index, entry.Name) << index << QString::fromLatin1(entry.Name)
                                                      << QColor(entry.Red, entry.Green, entry.Blue);
            ++index;
        }
    }
    void entries()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QColor, colour);
        QCOMPARE(ColourTable::Names().value(index), name);
        QCOMPARE(ColourTable::TextColour(index), colour);
        QCOMPARE(ColourTable::BackgroundColour(index), colour);
    }

    void namesInTableOrder()
    {
        QCOMPARE(ColourTable::Names().size(), ColourTable::Count);
        // The entry rows look no further than the copy here, 18 entries long, so this fixed number
        // is what notices an entry added after Yellow.
        QCOMPARE(ColourTable::Count, 18);
    }

    void indexOutsideTheTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("nothing selected") << ColourTable::NoColour;
        QTest::newRow("one past the end") << ColourTable::Count;
        QTest::newRow("far below") << -1000;
        QTest::newRow("far above") << 1000;
    }
    void indexOutsideTheTable()
    {
        QFETCH(int, index);
        QCOMPARE(ColourTable::TextColour(index), QColor(Qt::black));
        QCOMPARE(ColourTable::BackgroundColour(index), QColor(Qt::white));
    }
};

QTEST_GUILESS_MAIN(TestColourTable)
#include "tst_colourtable.moc"
