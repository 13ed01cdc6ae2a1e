// What the editor shows for a line's bytes: characters for valid UTF-8, a framed hex pair for
// every other byte and ASCII control character, a framed code point for the characters that
// draw nothing or reorder the text, one caret step each; where long lines are cut; and the text
// other programs are given of the bytes.
#include "core/decodedtext.h"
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
        // The text as the screen shows it, each placeholder as its digits.
        QTest::addColumn<QString>("shown");
        // The caret's stops, as byte offsets, from the start to the end.
        QTest::addColumn<QList<qsizetype>>("stops");
        // What the placeholders stand for: bytes, or characters named by their code point.
        QTest::addColumn<QList<char32_t>>("placeholders");

        QTest::newRow("ASCII and a tab") << QByteArray("a\tb") << QStringLiteral("a\tb")
                                         << QList<qsizetype>{0, 1, 2, 3} << QList<char32_t>{};
        QTest::newRow("two-byte and three-byte characters")
            << QByteArray("\xC3\xA9\xE2\x82\xAC") << QStringLiteral("\u00E9\u20AC")
            << QList<qsizetype>{0, 2, 5} << QList<char32_t>{};
        QTest::newRow("four-byte character, two units")
            << QByteArray("\xF0\x9F\x98\x80!") << QString::fromUtf8("\xF0\x9F\x98\x80!")
            << QList<qsizetype>{0, 4, 5} << QList<char32_t>{};
        QTest::newRow("zero bytes") << QByteArray("a\0\0b", 4) << QStringLiteral("a0000b")
                                    << QList<qsizetype>{0, 1, 2, 3, 4} << QList<char32_t>{0, 0};
        QTest::newRow("Latin-1 letter") << QByteArray("caf\xE9") << QStringLiteral("cafE9")
                                        << QList<qsizetype>{0, 1, 2, 3, 4} << QList<char32_t>{0xE9};
        QTest::newRow("stray continuation, lead without end, byte-order marks")
            << QByteArray("\xFF\xFE\x80") << QStringLiteral("FFFE80")
            << QList<qsizetype>{0, 1, 2, 3} << QList<char32_t>{0xFF, 0xFE, 0x80};
        QTest::newRow("truncated sequence then ASCII")
            << QByteArray("\xE2\x82x") << QStringLiteral("E282x") << QList<qsizetype>{0, 1, 2, 3}
            << QList<char32_t>{0xE2, 0x82};
        QTest::newRow("overlong form and encoded surrogate")
            << QByteArray("\xC0\xAF\xED\xA0\x80") << QStringLiteral("C0AFEDA080")
            << QList<qsizetype>{0, 1, 2, 3, 4, 5} << QList<char32_t>{0xC0, 0xAF, 0xED, 0xA0, 0x80};
        QTest::newRow("above U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80") << QStringLiteral("F4908080")
            << QList<qsizetype>{0, 1, 2, 3, 4} << QList<char32_t>{0xF4, 0x90, 0x80, 0x80};
        QTest::newRow("other control characters")
            << QByteArray("\x01\x1B\x7F") << QStringLiteral("011B7F")
            << QList<qsizetype>{0, 1, 2, 3} << QList<char32_t>{0x01, 0x1B, 0x7F};
        // Characters that would show as nothing, or break the row: each named by its code point,
        // one caret step for all its bytes.
        QTest::newRow("paragraph separator, a noncharacter, private use of the last plane")
            << QByteArray("\xE2\x80\xA9\xEF\xB7\x90\xF4\x8F\xBB\xA9")
            << QStringLiteral("2029FDD010FEE9") << QList<qsizetype>{0, 3, 6, 10}
            << QList<char32_t>{0x2029, 0xFDD0, 0x10FEE9};
        QTest::newRow("private use of the plane before is a character")
            << QByteArray("\xF3\xB0\x80\x81") << QString::fromUtf8("\xF3\xB0\x80\x81")
            << QList<qsizetype>{0, 4} << QList<char32_t>{};
        QTest::newRow("a byte-order mark, also at the start")
            << QByteArray("\xEF\xBB\xBFx\xEF\xBB\xBF") << QStringLiteral("FEFFxFEFF")
            << QList<qsizetype>{0, 3, 4, 7} << QList<char32_t>{0xFEFF, 0xFEFF};
        QTest::newRow("a C1 control character")
            << QByteArray("a\xC2\x85") << QStringLiteral("a0085") << QList<qsizetype>{0, 1, 3}
            << QList<char32_t>{0x85};
        // The characters that reorder the text around them, or draw nothing.
        QTest::newRow("direction override and isolate")
            << QByteArray("/*\xE2\x80\xAE } \xE2\x81\xA6if") << QStringLiteral("/*202E } 2066if")
            << QList<qsizetype>{0, 1, 2, 5, 6, 7, 8, 11, 12, 13} << QList<char32_t>{0x202E, 0x2066};
        QTest::newRow("direction marks")
            << QByteArray("\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C") << QStringLiteral("200E200F061C")
            << QList<qsizetype>{0, 3, 6, 8} << QList<char32_t>{0x200E, 0x200F, 0x061C};
        QTest::newRow("zero width space in a name")
            << QByteArray("is_\xE2\x80\x8B"
                          "admin")
            << QStringLiteral("is_200Badmin") << QList<qsizetype>{0, 1, 2, 3, 6, 7, 8, 9, 10, 11}
            << QList<char32_t>{0x200B};
        QTest::newRow("soft hyphen, Hangul filler, a tag")
            << QByteArray("\xC2\xAD\xE3\x85\xA4\xF3\xA0\x81\x81") << QStringLiteral("00AD3164E0041")
            << QList<qsizetype>{0, 2, 5, 9} << QList<char32_t>{0xAD, 0x3164, 0xE0041};
        // Characters that scripts and emoji need are characters like any other.
        QTest::newRow("joiners and a variation selector")
            << QByteArray("\xE2\x80\x8C\xE2\x80\x8D\xEF\xB8\x8F")
            << QStringLiteral("\u200C\u200D\uFE0F") << QList<qsizetype>{0, 3, 6, 9}
            << QList<char32_t>{};
    }
    void showsEveryByte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(QList<qsizetype>, stops);
        QFETCH(QList<char32_t>, placeholders);
        const TDisplayText display(bytes);
        QCOMPARE(display.ShownText(), shown);
        QCOMPARE(display.ByteCount(), bytes.size());
        // The text laid out: each placeholder one unit that stands for all its bytes.
        QString laidOut = display.Text();
        QList<char32_t> values;
        for (const TPlaceholder &placeholder : display.Placeholders()) {
            values += placeholder.Item.Value;
            QCOMPARE(laidOut.at(placeholder.Unit), QChar(TDisplayText::PlaceholderCharacter));
            laidOut[placeholder.Unit] = u'#';
            QVERIFY(display.IsBoundary(placeholder.Unit));
            QVERIFY(display.IsBoundary(placeholder.Unit + 1));
            for (int k = 0; k < placeholder.Item.Length; ++k)
                QCOMPARE(display.UnitOf(placeholder.Byte + k), placeholder.Unit);
            QCOMPARE(display.ByteOf(placeholder.Unit), placeholder.Byte);
        }
        QCOMPARE(values, placeholders);
        QVERIFY(!laidOut.contains(QChar(TDisplayText::PlaceholderCharacter)));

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
        // The direction controls and marks are shown framed, and do not count.
        QTest::newRow("right-to-left mark") << QByteArray("a\xE2\x80\x8F") << false << false;
        QTest::newRow("right-to-left override") << QByteArray("a\xE2\x80\xAE"
                                                              "bc")
                                                << false << false;
        QTest::newRow("Hebrew with an isolate")
            << QByteArray("\xE2\x81\xA7") + QString::fromUtf8("שלום").toUtf8() << true << true;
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

    // Other programs get valid UTF-8: every byte that is not part of a character as U+FFFD,
    // the same text whether they ask for characters or for UTF-8.
    void givesOtherProgramsUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("valid, zero byte included")
            << QByteArray("caf\xC3\xA9 \0 \xF0\x9F\x98\x80", 12)
            << QByteArray("caf\xC3\xA9 \0 \xF0\x9F\x98\x80", 12);
        QTest::newRow("Latin-1 letter at the end")
            << QByteArray("caf\xE9") << QByteArray("caf\xEF\xBF\xBD");
        QTest::newRow("each bad byte one replacement, at the start too")
            << QByteArray("\xFF\xFE"
                          "a\x80")
            << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD"
                          "a\xEF\xBF\xBD");
        QTest::newRow("sequence cut short, then a character")
            << QByteArray("\xE2\x82\xC3\xA9") << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9");
        QTest::newRow("encoded surrogate and overlong form")
            << QByteArray("\xED\xA0\x80\xC0\xAF")
            << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    }

    void givesOtherProgramsUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, utf8);
        QCOMPARE(TDecodedText::ToUtf8(bytes), utf8);
        QCOMPARE(TDecodedText::Decode(bytes), QString::fromUtf8(utf8));
        // Valid text is handed on as it is, not copied.
        if (bytes == utf8 && !bytes.isEmpty())
            QCOMPARE(TDecodedText::ToUtf8(bytes).constData(), bytes.constData());
    }
};

QTEST_GUILESS_MAIN(TestDisplayText)
#include "tst_displaytext.moc"
