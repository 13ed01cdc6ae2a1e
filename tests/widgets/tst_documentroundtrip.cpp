#include "core/documentfile.h"
#include "core/filetext.h"
#include "support/testfiles.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

using FileText::BytesToEditorText;
using FileText::EditorTextToBytes;

using TestFiles::AdjustLineBreaks;

namespace {

// Every code point but the surrogates, in UTF-8, 64 to a line, the lines ended by CR LF, LF and
// CR in turn.
QByteArray EveryCharacter()
{
    static const char *const breaks[] = {"\r\n", "\n", "\r"};
    QString text;
    int line = 0;
    for (char32_t character = 0; character <= 0x10FFFF; ++character) {
        if (character >= 0xD800 && character <= 0xDFFF)
            continue;
        text += QString::fromUcs4(&character, 1);
        if (character % 64 == 63)
            text += QLatin1String(breaks[line++ % 3]);
    }
    return text.toUtf8();
}

// Every pair of bytes, one after the other: each byte value after each other one, which covers
// stray, truncated and overlong sequences and every kind of line break.
QByteArray EveryBytePair()
{
    QByteArray bytes;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            bytes += char(first);
            bytes += char(second);
        }
    }
    return bytes;
}

// Where two texts first differ, for a failure message that does not print megabytes.
QString FirstDifference(QStringView actual, QStringView expected)
{
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return QString::asprintf("first difference at %lld of %lld/%lld: U+%04X vs U+%04X",
                             qlonglong(at), qlonglong(actual.size()), qlonglong(expected.size()),
                             at < actual.size() ? unsigned(actual[at].unicode()) : 0u,
                             at < expected.size() ? unsigned(expected[at].unicode()) : 0u);
}

} // namespace

class TestDocumentRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Configured as the program's editor: wraps at the widget's width, no scroll bars.
        FEditor = std::make_unique<QPlainTextEdit>();
        FEditor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        FEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FEditor->resize(600, 400);
        FEditor->show();
        QVERIFY(QTest::qWaitForWindowExposed(FEditor.get()));
    }
    void cleanupTestCase() { FEditor.reset(); }

    // Which characters the editor's document keeps as they are. Those it alters must never reach
    // it from a file: their bytes are shown as placeholders instead.
    void editorKeepsOrAltersCharacters_data()
    {
        QTest::addColumn<uint>("unit");
        QTest::addColumn<bool>("kept");
        QTest::newRow("U+0000") << 0x0000u << true;
        QTest::newRow("tab") << 0x0009u << true;
        QTest::newRow("LF") << 0x000Au << false;
        QTest::newRow("CR") << 0x000Du << false;
        QTest::newRow("U+00A0 no-break space") << 0x00A0u << true;
        QTest::newRow("U+2028 line separator") << 0x2028u << true;
        QTest::newRow("U+2029 paragraph separator") << 0x2029u << false;
        QTest::newRow("U+FDD0 beginning of frame") << 0xFDD0u << false;
        QTest::newRow("U+FDD1 end of frame") << 0xFDD1u << false;
        QTest::newRow("U+FDEF") << 0xFDEFu << true;
        QTest::newRow("U+FEFF byte-order mark") << 0xFEFFu << true;
        QTest::newRow("U+FFFC object replacement") << 0xFFFCu << true;
        QTest::newRow("U+FFFE") << 0xFFFEu << true;
        QTest::newRow("U+FFFF") << 0xFFFFu << true;
        QTest::newRow("lone U+D800") << 0xD800u << true;
        QTest::newRow("lone U+DC80") << 0xDC80u << true;
        QTest::newRow("lone U+DCFF") << 0xDCFFu << true;
        QTest::newRow("lone U+DEFF, a placeholder's second half") << 0xDEFFu << true;
    }
    void editorKeepsOrAltersCharacters()
    {
        QFETCH(uint, unit);
        QFETCH(bool, kept);
        const QChar character{char16_t(unit)};
        const QString text = QStringLiteral("a") + character + QStringLiteral("b");
        // U+2029 comes back as the same unit, but as a line break: one line is kept as one.
        const bool same = ThroughEditor(text) == text && FEditor->document()->blockCount() == 1;
        QCOMPARE(same, kept);

        // A character read from a file reaches the editor only when the editor keeps it, and
        // the zero, which it keeps but no font shows, comes as a placeholder.
        if (!character.isSurrogate() && unit != '\r' && unit != '\n') {
            const QString decoded = BytesToEditorText(QString(character).toUtf8());
            QCOMPARE(decoded == QString(character), kept && unit != 0);
        }
    }

    void bytesSurviveTheEditor_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("every character") << EveryCharacter();
        QTest::newRow("every pair of bytes") << EveryBytePair();
        static const char source[] = "unit Gr\xFC\xDF"
                                     "e;\r\n\0interface\n\r\n\xEF\xBB\xBF{ \xE2\x80\xA9 }\r";
        QTest::newRow("source with Latin-1 and zero bytes")
            << QByteArray(source, sizeof source - 1);
    }
    void bytesSurviveTheEditor()
    {
        QFETCH(QByteArray, bytes);
        const QString text = BytesToEditorText(bytes);
        const QString raw = ThroughEditor(text);
        QVERIFY2(raw == text, qPrintable(FirstDifference(raw, text)));
        QVERIFY(EditorTextToBytes(raw) == AdjustLineBreaks(bytes));
    }

    // Load, show, save: the file comes back byte for byte but for its line breaks.
    void fileSurvivesLoadAndSave()
    {
        QTemporaryDir dir;
        const QString source = dir.path() + "/source.pas";
        const QString saved = dir.path() + "/saved.pas";
        const QByteArray bytes = EveryBytePair() + EveryCharacter();
        WriteDocumentFile(source, bytes);

        FEditor->setPlainText(BytesToEditorText(ReadDocumentFile(source)));
        WriteDocumentFile(saved, EditorTextToBytes(FEditor->document()->toRawText()));

        QVERIFY(ReadDocumentFile(saved) == AdjustLineBreaks(bytes));
    }

private:
    QString ThroughEditor(const QString &text)
    {
        FEditor->setPlainText(text);
        return FEditor->document()->toRawText();
    }

    std::unique_ptr<QPlainTextEdit> FEditor;
};

QTEST_MAIN(TestDocumentRoundTrip)
#include "tst_documentroundtrip.moc"
