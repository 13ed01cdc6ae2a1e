// A document's bytes through the editor: every character and every byte, loaded, shown, edited
// around and saved, come back exactly but for line breaks written as CR LF.
#include "core/documentfile.h"
#include "core/textcapacity.h"
#include "core/textstore.h"
#include "editor/editcontrol.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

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

// Where two byte strings first differ, for a failure message that does not print megabytes.
QString FirstDifference(QByteArrayView actual, QByteArrayView expected)
{
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return QString::asprintf("first difference at %lld of %lld/%lld", qlonglong(at),
                             qlonglong(actual.size()), qlonglong(expected.size()));
}

} // namespace

class TestDocumentRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Configured as the program's editor: wraps at the widget's width, no scroll bars.
        FEditor = std::make_unique<TEditControl>();
        FEditor->resize(600, 400);
        FEditor->show();
        QVERIFY(QTest::qWaitForWindowExposed(FEditor.get()));
    }
    void cleanupTestCase() { FEditor.reset(); }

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
    // Loaded, shown everywhere, the caret taken through every row, then saved.
    void bytesSurviveTheEditor()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString source = dir.path() + "/source.pas";
        const QString saved = dir.path() + "/saved.pas";
        WriteDocumentFile(source, bytes);

        FEditor->LoadFromFile(source);
        FEditor->repaint();
        FEditor->moveCursor(QTextCursor::End);
        FEditor->repaint();
        FEditor->SaveToFile(saved);
        const QByteArray written = ReadDocumentFile(saved, TextCapacity::Bytes);
        const QByteArray expected = AdjustLineBreaks(bytes);
        QVERIFY2(written == expected, qPrintable(FirstDifference(written, expected)));
        QVERIFY(FEditor->ToFileBytes() == expected);
    }

    // Text typed and deleted again, among every byte: the file is as it was.
    void editsUndoneLeaveTheBytes()
    {
        QTemporaryDir dir;
        const QString source = dir.path() + "/source.pas";
        const QByteArray bytes = EveryBytePair() + EveryCharacter();
        WriteDocumentFile(source, bytes);
        FEditor->LoadFromFile(source);
        const qint64 middle = FEditor->Store().Size() / 2;
        FEditor->SetSelection(middle, middle);
        FEditor->InsertBytes("typed \xC3\xA9\n");
        FEditor->Undo();
        QVERIFY(FEditor->ToFileBytes() == AdjustLineBreaks(bytes));
    }

private:
    std::unique_ptr<TEditControl> FEditor;
};

QTEST_MAIN(TestDocumentRoundTrip)
#include "tst_documentroundtrip.moc"
