// What the editor shows for a line's bytes: characters for valid UTF-8, a framed hex pair for
// every other byte and control character, one caret step each; and where long lines are cut.
#include "core/displaytext.h"
#include "core/linesegments.h"
#include "core/textstore.h"

#include <QTest>

class TestDisplayText : public QObject
{
    Q_OBJECT
private slots:
    void showsEveryByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        // The caret's stops, as byte offsets, from the start to the end.
        QTest::addColumn<QList<qsizetype>>("stops");
        QTest::addColumn<QByteArray>("placeholders");

        QTest::newRow("ASCII and a tab") << QByteArray("a\tb") << QStringLiteral("a\tb")
                                         << QList<qsizetype>{0, 1, 2, 3} << QByteArray();
        QTest::newRow("two-byte and three-byte characters")
            << QByteArray("\xC3\xA9\xE2\x82\xAC") << QStringLiteral("\u00E9\u20AC")
            << QList<qsizetype>{0, 2, 5} << QByteArray();
        QTest::newRow("four-byte character, two units")
            << QByteArray("\xF0\x9F\x98\x80!") << QString::fromUtf8("\xF0\x9F\x98\x80!")
            << QList<qsizetype>{0, 4, 5} << QByteArray();
        QTest::newRow("zero bytes") << QByteArray("a\0\0b", 4) << QStringLiteral("a0000b")
                                    << QList<qsizetype>{0, 1, 2, 3, 4} << QByteArray("\0\0", 2);
        QTest::newRow("Latin-1 letter") << QByteArray("caf\xE9") << QStringLiteral("cafE9")
                                        << QList<qsizetype>{0, 1, 2, 3, 4} << QByteArray("\xE9");
        QTest::newRow("stray continuation, lead without end, byte-order marks")
            << QByteArray("\xFF\xFE\x80") << QStringLiteral("FFFE80")
            << QList<qsizetype>{0, 1, 2, 3} << QByteArray("\xFF\xFE\x80");
        QTest::newRow("truncated sequence then ASCII")
            << QByteArray("\xE2\x82x") << QStringLiteral("E282x") << QList<qsizetype>{0, 1, 2, 3}
            << QByteArray("\xE2\x82");
        QTest::newRow("overlong form and encoded surrogate")
            << QByteArray("\xC0\xAF\xED\xA0\x80") << QStringLiteral("C0AFEDA080")
            << QList<qsizetype>{0, 1, 2, 3, 4, 5} << QByteArray("\xC0\xAF\xED\xA0\x80");
        QTest::newRow("above U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80") << QStringLiteral("F4908080")
            << QList<qsizetype>{0, 1, 2, 3, 4} << QByteArray("\xF4\x90\x80\x80");
        QTest::newRow("other control characters")
            << QByteArray("\x01\x1B\x7F") << QStringLiteral("011B7F")
            << QList<qsizetype>{0, 1, 2, 3} << QByteArray("\x01\x1B\x7F");
        // Characters that would show as nothing, or break the row.
        QTest::newRow("paragraph separator, a noncharacter, private use of the last plane")
            << QByteArray("\xE2\x80\xA9\xEF\xB7\x90\xF4\x8F\xBB\xA9")
            << QStringLiteral("E280A9EFB790F48FBBA9")
            << QList<qsizetype>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}
            << QByteArray("\xE2\x80\xA9\xEF\xB7\x90\xF4\x8F\xBB\xA9");
        QTest::newRow("private use of the plane before is a character")
            << QByteArray("\xF3\xB0\x80\x81") << QString::fromUtf8("\xF3\xB0\x80\x81")
            << QList<qsizetype>{0, 4} << QByteArray();
        QTest::newRow("a valid byte-order mark is a character")
            << QByteArray("\xEF\xBB\xBFx") << QStringLiteral("\uFEFFx") << QList<qsizetype>{0, 3, 4}
            << QByteArray();
    }
    void showsEveryByte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(QList<qsizetype>, stops);
        QFETCH(QByteArray, placeholders);
        const TDisplayText display(bytes);
        QCOMPARE(display.Text(), shown);
        QCOMPARE(display.ByteCount(), bytes.size());
        QByteArray shownBytes;
        for (const TPlaceholder &placeholder : display.Placeholders()) {
            shownBytes += char(placeholder.Byte);
            QVERIFY(display.IsBoundary(placeholder.Unit));
            QVERIFY(!display.IsBoundary(placeholder.Unit + 1));
        }
        QCOMPARE(shownBytes, placeholders);

        QList<qsizetype> forward{0};
        while (forward.last() < bytes.size())
            forward.append(display.NextCharacter(forward.last()));
        QCOMPARE(forward, stops);
        QList<qsizetype> backward{bytes.size()};
        while (backward.first() > 0)
            backward.prepend(display.PreviousCharacter(backward.first()));
        QCOMPARE(backward, stops);
        // Each stop maps to a unit and back.
        for (const qsizetype stop : stops)
            QCOMPARE(display.ByteOf(display.UnitOf(stop)), stop);
    }

    // Which texts are written right to left, and which need shaping to show right.
    void findsRightToLeftAndShapedText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<bool>("needsShaping");
        QTest::newRow("Latin") << QByteArray("begin end;") << false << false;
        QTest::newRow("accents") << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                               "e")
                                 << false << false;
        QTest::newRow("Greek, Cyrillic, a dash, an arrow")
            << QString::fromUtf8("αβ ЖЩ – →").toUtf8() << false << false;
        QTest::newRow("bytes that are no text") << QByteArray("a\xE9\x00b", 4) << false << false;
        QTest::newRow("Hebrew") << QString::fromUtf8("(עולם)").toUtf8() << true << true;
        QTest::newRow("Arabic") << QString::fromUtf8("x = \"مرحبا\";").toUtf8() << true << true;
        QTest::newRow("right-to-left mark") << QByteArray("a\xE2\x80\x8F") << true << true;
        QTest::newRow("Devanagari") << QString::fromUtf8("क्ष").toUtf8() << false << true;
        QTest::newRow("zero width joiner") << QByteArray("a\xE2\x80\x8D") << false << true;
        QTest::newRow("emoji") << QByteArray("\xF0\x9F\x98\x80") << false << true;
    }
    void findsRightToLeftAndShapedText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, rightToLeft);
        QFETCH(bool, needsShaping);
        const TDisplayText display(bytes);
        QCOMPARE(display.HasRightToLeft(), rightToLeft);
        QCOMPARE(display.NeedsShaping(), needsShaping);
    }

    void cutsLongLines_data()
    {
        using LineSegments::BlankWindow;
        using LineSegments::SegmentBytes;
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<qint64>("end");
        // Words of ten bytes.
        const QByteArray words = QByteArray("abcdefghi ").repeated(SegmentBytes / 10 + 100);
        QTest::newRow("fits") << words.first(SegmentBytes) << SegmentBytes;
        QTest::newRow("after the last blank near the end") << words << SegmentBytes / 10 * 10;
        // The last blank just before the last stretch, then no blank to the full length.
        QTest::newRow("no blank in the last stretch: the full length")
            << QByteArray(words.first(SegmentBytes - BlankWindow - 6) + "xxxxx " +
                          QByteArray(BlankWindow + 100, 'x'))
            << SegmentBytes;
        QByteArray tab = words.first(SegmentBytes - 1) + "\t" + "rest of the line";
        tab[SegmentBytes - 2] = 'x';
        QTest::newRow("a tab counts") << tab << SegmentBytes;
        QTest::newRow("a run without blanks that fits is not cut")
            << QByteArray(3 * BlankWindow, 'x') << 3 * BlankWindow;
        QTest::newRow("a run without blanks: the full length")
            << QByteArray(SegmentBytes + 10, 'x') << SegmentBytes;
        // A three-byte character at SegmentBytes - 1 would be cut after its first byte.
        QTest::newRow("before a character the cut would split")
            << QByteArray(SegmentBytes - 1, 'x') + "\xE2\x82\xAC" + QByteArray(100, 'y')
            << SegmentBytes - 1;
        QTest::newRow("after a character that ends at the cut")
            << QByteArray(SegmentBytes - 3, 'x') + "\xE2\x82\xAC" + QByteArray(100, 'y')
            << SegmentBytes;
        QTest::newRow("after a character, before a stray continuation byte")
            << QByteArray(SegmentBytes - 2, 'x') + "\xC3\xA9\x80" + QByteArray(100, 'y')
            << SegmentBytes;
    }
    void cutsLongLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(qint64, end);
        // The line stands after another in the store, so that positions are not offsets.
        const TTextStore store("first line\n" + line + "\nlast");
        QCOMPARE(LineSegments::SegmentEnd(store, 11, 11 + line.size()), 11 + end);
    }
};

QTEST_GUILESS_MAIN(TestDisplayText)
#include "tst_displaytext.moc"
