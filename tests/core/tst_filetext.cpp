/*
 * Checks the conversion between a file's bytes and the text an editor holds, in both directions.
 * Table rows pin down single cases: a line break becomes U+2029, a byte that cannot be shown as
 * text becomes a placeholder character, and encoding the text gives the bytes back with line
 * breaks written as CR LF. Random inputs from fixed seeds then check the same round trip, decoding
 * in pieces, and agreement with Qt's own UTF-8 decoder. The helpers at the top build expected
 * texts and random bytes; the test methods share no state.
 */
#include "core/filetext.h"
#include "support/testfiles.h"

#include <QRandomGenerator>
#include <QTest>

using FileText::BytesToEditorText;
using FileText::EditorTextToBytes;

using TestFiles::AdjustLineBreaks;

namespace {

// The line break inside editor text. Since it has this meaning, a U+2029 found in a file cannot be
// kept as it is: it would be written back as CR LF instead of E2 80 A9, so the rows below expect
// it as three placeholders.
const QChar Sep(0x2029);

// The placeholder that stands for one byte the editor cannot show as text.
QString Esc(uint byte)
{
    // The byte value is the offset into U+10FE00 to U+10FEFF, so 0xE9 gives U+10FEE9. In UTF-16
    // that is the pair DBFF DEE9, which means a placeholder adds two to the size of a QString.
    const char32_t character = 0x10FE00 + byte;
    return QString::fromUcs4(&character, 1);
}

// Joins the parts of an expected text. Taking QStrings lets a row mix literals, Sep and Esc() in
// one list, as each converts implicitly.
QString Text(std::initializer_list<QString> parts)
{
    QString text;
    for (const QString &part : parts)
        text += part;
    return text;
}

// Random bytes built from pieces that matter: ASCII runs of every length (so that runs cross the
// 16-byte chunks), line breaks of every kind, valid characters of every length, the characters
// the editor would alter, and bytes that are not UTF-8.
QByteArray RandomFileBytes(QRandomGenerator &random, int pieces)
{
    // The zero byte needs its explicit length, as a QByteArray made from a plain literal ends at
    // the first zero. Truncated characters and stray bytes are listed on purpose: neighbours can
    // combine, so E2 82 followed by 80 becomes the valid U+2080, and a CR followed by an LF
    // becomes one break.
    static const QByteArray fragments[] = {
        "\r\n",
        "\r",
        "\n",
        "\n\r",
        "\r\r\n",
        QByteArray("\0", 1),
        "\xC3\xA9",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xE2\x80\xA9",
        "\xEF\xB7\x90",
        "\xEF\xB7\x91",
        "\xEF\xBB\xBF",
        "\xC2\xA0",
        "\xE2\x80\xA8",
        "\xED\xA0\x80",
        "\xED\xB2\x80",
        "\xC0\xAF",
        "\xF4\x90\x80\x80",
        "\xF4\x8F\xB8\x80",
        "\xF4\x8F\xBB\xA9",
        "\xE2\x82",
        "\xF0\x9F\x98",
        "\x80",
        "\xBF",
        "\xFF",
        "\xFE",
        "\xC1",
        "\xF5",
    };
    QByteArray bytes;
    for (int piece = 0; piece < pieces; ++piece) {
        // One piece in four is a printable ASCII run of 0 to 39 bytes, one in four a single byte
        // of any value, and the other half come from the table. A run may have length 0, so the
        // result can be empty even when pieces is above zero.
        switch (random.bounded(4)) {
        case 0:
            for (int k = random.bounded(40); k > 0; --k)
                bytes += char(' ' + random.bounded(95));
            break;
        case 1:
            bytes += char(random.bounded(256));
            break;
        default:
            bytes += fragments[random.bounded(int(std::size(fragments)))];
            break;
        }
    }
    return bytes;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without that ending, which then runs once for each row.
class TestFileText : public QObject
{
    Q_OBJECT
private slots:
    // Each row is used in both directions, so a text listed here must also encode back to its
    // bytes, apart from the form of the line breaks. Texts that no file decodes to belong in
    // editorTextToBytes_data().
    void bytesToEditorText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        // Line breaks
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("CR LF") << QByteArray("a\r\nb") << Text({"a", Sep, "b"});
        QTest::newRow("LF") << QByteArray("a\nb") << Text({"a", Sep, "b"});
        QTest::newRow("lone CR") << QByteArray("a\rb") << Text({"a", Sep, "b"});
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << Text({"a", Sep, Sep, "b"});
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << Text({"a", Sep, Sep, "b"});
        QTest::newRow("mixed") << QByteArray("1\r\n2\n3\r4\n\r5")
                               << Text({"1", Sep, "2", Sep, "3", Sep, "4", Sep, Sep, "5"});
        QTest::newRow("no final break") << QByteArray("end.") << QString("end.");
        QTest::newRow("final break") << QByteArray("end.\r\n") << Text({"end.", Sep});
        // Read from the left this is LF, CR LF, CR: three breaks from four bytes, because only a
        // CR directly before an LF joins with it.
        QTest::newRow("only breaks") << QByteArray("\n\r\n\r") << Text({Sep, Sep, Sep});
        // The CR is byte 15, the last of the first 16, and the LF is byte 16. Handling each chunk
        // alone would give two breaks here.
        QTest::newRow("CR at a chunk's end")
            << QByteArray(15, 'x') + "\r\n" + "y" << Text({QString(15, 'x'), Sep, "y"});
        QTest::newRow("LF inside a long run") << QByteArray(20, 'x') + "\n" + QByteArray(20, 'y')
                                              << Text({QString(20, 'x'), Sep, QString(20, 'y')});

        // Zero bytes are kept as placeholders, the text after them too
        QTest::newRow("zero bytes") << QByteArray("a\0b\0", 4) << Text({"a", Esc(0), "b", Esc(0)});
        QTest::newRow("zero byte in a long ASCII run")
            << QByteArray(20, 'a') + QByteArray(1, '\0') + QByteArray(20, 'b')
            << Text({QString(20, 'a'), Esc(0), QString(20, 'b')});

        // Valid UTF-8 and characters the editor keeps
        QTest::newRow("two-byte") << QByteArray("caf\xC3\xA9") << QString::fromUtf16(u"café");
        QTest::newRow("three-byte") << QByteArray("\xE2\x82\xAC") << QString::fromUtf16(u"€");
        QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x98\x80") << QString::fromUtf16(u"😀");
        // This lies just above the placeholders' range, so it stays a character although it is
        // also a noncharacter.
        QTest::newRow("largest") << QByteArray("\xF4\x8F\xBF\xBF")
                                 << QString::fromUcs4(U"\U0010FFFF", 1);
        QTest::newRow("byte-order mark kept")
            << QByteArray("\xEF\xBB\xBFx") << Text({QChar(0xFEFF), "x"});
        // The literal is split because a hex escape takes in every hex digit after it: written as
        // one, \xA0b would be a single escape. Keep the split in the rows below where a, b or e
        // follows an escape.
        QTest::newRow("no-break space") << QByteArray("a\xC2\xA0"
                                                      "b")
                                        << Text({"a", QChar(0xA0), "b"});
        QTest::newRow("line separator U+2028") << QByteArray("a\xE2\x80\xA8"
                                                             "b")
                                               << Text({"a", QChar(0x2028), "b"});
        // Only U+FDD0 and U+FDD1 are escaped; the last noncharacter of that same block must pass
        // through unchanged.
        QTest::newRow("U+FDEF") << QByteArray("\xEF\xB7\xAF") << QString(QChar(0xFDEF));
        QTest::newRow("U+FFFC") << QByteArray("\xEF\xBF\xBC") << QString(QChar(0xFFFC));
        QTest::newRow("U+FFFF") << QByteArray("\xEF\xBF\xBF") << QString(QChar(0xFFFF));

        // Characters the editor would turn into line breaks are escaped byte by byte
        QTest::newRow("U+2029") << QByteArray("a\xE2\x80\xA9"
                                              "b")
                                << Text({"a", Esc(0xE2), Esc(0x80), Esc(0xA9), "b"});
        QTest::newRow("U+FDD0") << QByteArray("\xEF\xB7\x90")
                                << Text({Esc(0xEF), Esc(0xB7), Esc(0x90)});
        QTest::newRow("U+FDD1") << QByteArray("\xEF\xB7\x91")
                                << Text({Esc(0xEF), Esc(0xB7), Esc(0x91)});
        // ... and so are characters of the placeholders' own range
        QTest::newRow("U+10FE00, first of the placeholders' range")
            << QByteArray("\xF4\x8F\xB8\x80") << Text({Esc(0xF4), Esc(0x8F), Esc(0xB8), Esc(0x80)});
        // U+10FEE9 is the placeholder of byte E9. Kept as a character it would be written back as
        // that one byte, so its four bytes are escaped one by one.
        QTest::newRow("U+10FEE9") << QByteArray("\xF4\x8F\xBB\xA9")
                                  << Text({Esc(0xF4), Esc(0x8F), Esc(0xBB), Esc(0xA9)});
        QTest::newRow("U+10FEFF, last of the placeholders' range")
            << QByteArray("\xF4\x8F\xBB\xBF") << Text({Esc(0xF4), Esc(0x8F), Esc(0xBB), Esc(0xBF)});
        QTest::newRow("U+10FDFF and U+10FF00 around the range")
            << QByteArray("\xF4\x8F\xB7\xBF\xF4\x8F\xBC\x80")
            << QString::fromUcs4(U"\U0010FDFF\U0010FF00", 2);

        // Bytes that are not valid UTF-8
        QTest::newRow("stray continuation") << QByteArray("a\x80"
                                                          "b")
                                            << Text({"a", Esc(0x80), "b"});
        QTest::newRow("0xFF and 0xFE") << QByteArray("\xFF\xFE") << Text({Esc(0xFF), Esc(0xFE)});
        QTest::newRow("truncated at end")
            << QByteArray("x\xE2\x82") << Text({"x", Esc(0xE2), Esc(0x82)});
        QTest::newRow("truncated before ASCII") << QByteArray("\xF0\x9F\x98"
                                                              "a")
                                                << Text({Esc(0xF0), Esc(0x9F), Esc(0x98), "a"});
        // The first C3 has no continuation byte and is escaped alone. Decoding must resume at the
        // very next byte, or the valid C3 A9 after it would be lost.
        QTest::newRow("lead then lead")
            << QByteArray("\xC3\xC3\xA9") << Text({Esc(0xC3), QString(QChar(0xE9))});
        QTest::newRow("overlong two-byte")
            << QByteArray("\xC0\xAF") << Text({Esc(0xC0), Esc(0xAF)});
        QTest::newRow("overlong C1") << QByteArray("\xC1\xBF") << Text({Esc(0xC1), Esc(0xBF)});
        QTest::newRow("overlong three-byte")
            << QByteArray("\xE0\x80\xAF") << Text({Esc(0xE0), Esc(0x80), Esc(0xAF)});
        QTest::newRow("overlong four-byte")
            << QByteArray("\xF0\x8F\xBF\xBF") << Text({Esc(0xF0), Esc(0x8F), Esc(0xBF), Esc(0xBF)});
        QTest::newRow("encoded high surrogate")
            << QByteArray("\xED\xA0\x80") << Text({Esc(0xED), Esc(0xA0), Esc(0x80)});
        // ED B2 80 would decode to U+DC80, a lone surrogate. UTF-8 does not allow surrogates, so
        // the three bytes are kept as placeholders.
        QTest::newRow("encoded low surrogate standing for an escape")
            << QByteArray("\xED\xB2\x80") << Text({Esc(0xED), Esc(0xB2), Esc(0x80)});
        QTest::newRow("above U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80") << Text({Esc(0xF4), Esc(0x90), Esc(0x80), Esc(0x80)});
        QTest::newRow("lead F5") << QByteArray("\xF5\x80\x80\x80")
                                 << Text({Esc(0xF5), Esc(0x80), Esc(0x80), Esc(0x80)});
        QTest::newRow("Latin-1 text") << QByteArray("Gr\xFC\xDF"
                                                    "e\r\n")
                                      << Text({"Gr", Esc(0xFC), Esc(0xDF), "e", Sep});
        QTest::newRow("invalid byte in a long ASCII run")
            << QByteArray(17, 'a') + "\xE9" + QByteArray(17, 'b')
            << Text({QString(17, 'a'), Esc(0xE9), QString(17, 'b')});
    }
    void bytesToEditorText()
    {
        // QFETCH finds a column by the variable's name and type, so both must match the addColumn
        // calls.
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(BytesToEditorText(bytes), text);
        // And back: the same bytes with every line break written as CR LF.
        QCOMPARE(EditorTextToBytes(text), AdjustLineBreaks(bytes));
    }

    // What the editor can hold but no file byte stands for: typed or pasted text.
    void editorTextToBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("lines, no final break")
            << Text({"a", Sep, Sep, "b"}) << QByteArray("a\r\n\r\nb");
        QTest::newRow("final break") << Text({"a", Sep}) << QByteArray("a\r\n");
        QTest::newRow("lone high surrogate") << Text({"a", QChar(0xD83D), "b"})
                                             << QByteArray("a\xEF\xBF\xBD"
                                                           "b");
        QTest::newRow("lone high surrogate at the end")
            << Text({"a", QChar(0xD83D)}) << QByteArray("a\xEF\xBF\xBD");
        QTest::newRow("low surrogate below the escapes")
            << Text({QChar(0xDC7F)}) << QByteArray("\xEF\xBF\xBD");
        QTest::newRow("low surrogate above the escapes")
            << Text({QChar(0xDD00)}) << QByteArray("\xEF\xBF\xBD");
        QTest::newRow("placeholders of the zero byte, the first and the last byte")
            << Text({Esc(0), Esc(0x80), Esc(0xFF)}) << QByteArray("\0\x80\xFF", 3);
        // The emoji is D83D DE00, and its second half equals the second half of Esc(0), which is
        // DBFF DE00. An encoder has to look at both halves to tell a character from a placeholder.
        QTest::newRow("pair then placeholder")
            << Text({QString::fromUtf16(u"😀"), Esc(0x80)}) << QByteArray("\xF0\x9F\x98\x80\x80");
        // Characters of the range that stand for no byte (only pasted text holds them)
        QTest::newRow("U+10FE41 is no placeholder") << Esc(0x41) << QByteArray("\xF4\x8F\xB9\x81");
        // The last value of the ASCII gap: byte 7F is always shown as text, so its slot in the
        // range is encoded as an ordinary four-byte character, while the next one, U+10FE80,
        // stands for byte 80.
        QTest::newRow("U+10FE7F is no placeholder") << Esc(0x7F) << QByteArray("\xF4\x8F\xB9\xBF");
        // Both U+0000 and Esc(0) encode to a zero byte, but decoding yields only Esc(0). Such a
        // row therefore cannot be checked in both directions.
        QTest::newRow("U+0000 is written as a zero byte")
            << QString(QChar(0)) << QByteArray(1, '\0');
        QTest::newRow("lone low surrogate")
            << Text({"a", QChar(0xDC80), "b"}) << QByteArray("a\xEF\xBF\xBD"
                                                             "b");
        QTest::newRow("placeholder's second half alone")
            << Text({QChar(0xDEE9)}) << QByteArray("\xEF\xBF\xBD");
        // The high half must not swallow what follows it: it becomes U+FFFD, EF BF BD, and the x
        // is still written.
        QTest::newRow("placeholder's first half alone")
            << Text({QChar(0xDBFF), "x"}) << QByteArray("\xEF\xBF\xBDx");
        QTest::newRow("long ASCII then non-ASCII")
            << Text({QString(31, 'x'), QChar(0xE9), QString(16, 'y')})
            << QByteArray(31, 'x') + "\xC3\xA9" + QByteArray(16, 'y');
        // Longer than the blocks the encoder works in, and longer than its first guess of room.
        const QString euros(40000, QChar(0x20AC));
        QTest::newRow("three-byte characters over many blocks") << euros << euros.toUtf8();
        // 16383 letters put the emoji's high surrogate at index 16383 and its low one at 16384, on
        // either side of a 16 * 1024 boundary. Encoding the halves separately would give two
        // U+FFFD.
        const QString pairAtBlockEnd =
            QString(16 * 1024 - 1, 'a') + QString::fromUtf16(u"\U0001F600") + "b";
        QTest::newRow("pair across a block's end") << pairAtBlockEnd << pairAtBlockEnd.toUtf8();
        QTest::newRow("U+2028 stays a character")
            << Text({QChar(0x2028)}) << QByteArray("\xE2\x80\xA8");
    }
    void editorTextToBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EditorTextToBytes(text), bytes);
    }

    void randomBytesRoundTrip()
    {
        // The fixed seed makes each run test the same inputs, so a failure can be repeated.
        QRandomGenerator random(20240611);
        for (int round = 0; round < 2000; ++round) {
            const QByteArray bytes = RandomFileBytes(random, 1 + random.bounded(60));
            const QString text = BytesToEditorText(bytes);
            const QByteArray back = EditorTextToBytes(text);
            // The comparison is with the adjusted bytes because a lone CR or LF comes back as CR
            // LF. The message carries the input in hex, enough to turn a failure into a table row.
            if (back != AdjustLineBreaks(bytes))
                QFAIL(qPrintable("round trip lost bytes of " + bytes.toHex(' ')));
            // The text holds no character the editor would alter, no zero, no lone surrogate,
            // and nothing of the placeholders' range that is no placeholder.
            for (qsizetype k = 0; k < text.size(); ++k) {
                const char16_t unit = text[k].unicode();
                QVERIFY(unit != '\r' && unit != '\n' && unit != 0xFDD0 && unit != 0xFDD1 &&
                        unit != 0);
                // The branch below steps over the low half of a pair, so a low surrogate met here
                // has no high one before it.
                QVERIFY(!QChar::isLowSurrogate(unit));
                if (QChar::isHighSurrogate(unit)) {
                    QVERIFY(k + 1 < text.size() && text[k + 1].isLowSurrogate());
                    const char32_t character = QChar::surrogateToUcs4(unit, text[k + 1].unicode());
                    if (character >= 0x10FE00 && character <= 0x10FEFF)
                        QVERIFY(FileText::IsPlaceholder(character));
                    ++k;
                }
            }
        }
    }

    // Decoded a piece at a time, with pieces of any size, the text is the same as decoded whole:
    // no piece ends inside a character or between the CR and LF of a line break.
    void piecesJoinToTheText()
    {
        QRandomGenerator random(99);
        for (int round = 0; round < 600; ++round) {
            const QByteArray bytes = RandomFileBytes(random, 1 + random.bounded(80));
            const QString whole = BytesToEditorText(bytes);
            // Sizes 1 to 3 ask for cuts inside characters and CR LF pairs; 16 and 17 lie at and
            // just past the chunk size.
            for (const qsizetype pieceBytes : {1, 2, 3, 5, 16, 17, 64}) {
                QString joined;
                int pieces = 0;
                FileText::ForEachEditorTextPiece(
                    bytes,
                    [&](QStringView piece) {
                        // A failing check here returns from the lambda alone; the test is marked
                        // as failed, but the walk over the pieces goes on.
                        QVERIFY(!piece.isEmpty());
                        joined += piece;
                        ++pieces;
                    },
                    pieceBytes);
                if (joined != whole)
                    QFAIL(qPrintable(QString("pieces of %1 bytes differ for %2")
                                         .arg(pieceBytes)
                                         .arg(QString::fromLatin1(bytes.toHex(' ')))));
                // The bound holds when every piece but the last takes at least pieceBytes bytes:
                // 16 bytes in pieces of 4 allow up to 5. Without it, a splitter that cut far too
                // often would still join to the right text.
                QVERIFY(pieces <= bytes.size() / pieceBytes + 1);
                // The length counts UTF-16 units, as QString::size() does, so one escaped byte
                // counts as two.
                QCOMPARE(FileText::EditorTextLength(bytes), whole.size());
            }
        }
    }

    // A piece ends just after a line feed where one is near, so that lines are not split.
    void piecesEndAfterLineFeeds()
    {
        QStringList pieces;
        // With 4 bytes asked for, the first cut would fall between CR and LF, so the piece takes
        // 5. The second runs on past "defg" to its line feed, 6 bytes; the third is exactly 4, and
        // "k" is what remains.
        FileText::ForEachEditorTextPiece(
            "abc\r\ndefgh\nij\r\nk", [&](QStringView piece) { pieces << piece.toString(); }, 4);
        QCOMPARE(pieces, (QStringList{QString("abc") + Sep, QString("defgh") + Sep,
                                      QString("ij") + Sep, "k"}));
        QCOMPARE(FileText::EditorTextLength(""), 0);
        // Empty input must not call the function at all, so the lambda fails if it is reached.
        FileText::ForEachEditorTextPiece("", [](QStringView) { QFAIL("a piece of nothing"); });
    }

    // Valid UTF-8 without line breaks, zeros or characters shown as bytes decodes exactly as
    // Qt's own decoder does.
    void validTextDecodesLikeQt()
    {
        QRandomGenerator random(7);
        for (int round = 0; round < 500; ++round) {
            QString expected;
            for (int k = random.bounded(80); k > 0; --k) {
                char32_t character;
                do {
                    // One draw in four is ASCII, the rest come from all of Unicode. The loop draws
                    // again for surrogates, which are not characters, and for those that do not
                    // decode to themselves: line breaks, zero, the escaped characters and the
                    // placeholders' range.
                    character =
                        random.bounded(4) == 0 ? random.bounded(0x80) : random.bounded(0x110000);
                } while ((character >= 0xD800 && character <= 0xDFFF) || character == '\r' ||
                         character == '\n' || character == 0x2029 || character == 0xFDD0 ||
                         character == 0xFDD1 || character == 0 ||
                         (character >= 0x10FE00 && character <= 0x10FEFF));
                expected += QString::fromUcs4(&character, 1);
            }
            // Qt's encoder supplies the bytes, so the expected result does not depend on the code
            // under test. The loop above may add no character, which covers the empty text too.
            const QByteArray bytes = expected.toUtf8();
            QCOMPARE(BytesToEditorText(bytes), expected);
            QCOMPARE(EditorTextToBytes(expected), bytes);
        }
    }
};

// Supplies a main() that needs no GUI. The moc output is included after it because a class with
// Q_OBJECT is defined in this .cpp instead of in a header.
QTEST_GUILESS_MAIN(TestFileText)
#include "tst_filetext.moc"
