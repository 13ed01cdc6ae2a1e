// The editor control's load: the file's text replaces the editor's as one change, a file that
// gives the same text leaves the editor untouched, and a load before the first show wraps at the
// width the editor is shown with.
#include "core/filetext.h"
#include "framework/errorbox.h"
#include "framework/memo.h"

#include <QFile>
#include <QInputMethodEvent>
#include <QMainWindow>
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

namespace {

const QChar Sep(0x2029);

// Lines of every kind of text, long enough to cross many of the pieces a load decodes at a time:
// multi-byte characters, bytes that are not UTF-8, and line breaks of every kind.
QByteArray LargeFile()
{
    static const char *const lines[] = {
        "procedure TMainFrm.OpenSource1Click(Sender: TObject);\r\n",
        "  Caption := 'Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC \xF0\x9F\x98\x80';\n",
        "  { Latin-1: Gr\xFC\xDF"
        "e }\r",
        "\n\r",
        "  x := \xE2\x80\xA9 \xEF\xB7\x90 \xE2\x82;\r\r\n",
    };
    QByteArray bytes;
    for (int line = 0; bytes.size() < 600 * 1024; ++line)
        bytes += lines[line % std::size(lines)];
    return bytes;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Whether the block's lines are broken to fit the width: none wider, and each but the last
// filled up to about a word of it.
bool WrapsAt(const QTextBlock &block, int width)
{
    const QTextLayout *layout = block.layout();
    if (layout->lineCount() < 3)
        return false;
    for (int line = 0; line < layout->lineCount(); ++line) {
        const qreal used = layout->lineAt(line).naturalTextWidth();
        if (used > width || (line + 1 < layout->lineCount() && used < width - 80))
            return false;
    }
    return true;
}

} // namespace

class TestMemo : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        FMemo = std::make_unique<TMemo>();
        FMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        FMemo->resize(400, 300);
        FMemo->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMemo.get()));
        FChanges = std::make_unique<QSignalSpy>(FMemo.get(), &TMemo::OnChange);
    }
    void cleanup()
    {
        FChanges.reset();
        FMemo.reset();
    }

    void loadGivesTheFileText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one line") << QByteArray("unit Unit1;");
        QTest::newRow("line breaks of every kind") << QByteArray("a\r\nb\nc\rd\n\re\r\r\n");
        QTest::newRow("zero bytes") << QByteArray("a\0b\r\n\0", 6);
        QTest::newRow("large, crossing many pieces") << LargeFile();
    }
    void loadGivesTheFileText()
    {
        QFETCH(QByteArray, bytes);
        FMemo->setPlainText(QStringLiteral("before"));
        FChanges->clear();
        const QString path = FDirectory.filePath("file.pas");
        WriteFile(path, bytes);
        FMemo->LoadFromFile(path);
        QVERIFY(FMemo->RawText() == FileText::BytesToEditorText(bytes));
        QCOMPARE(FChanges->count(), 1);
        QVERIFY(!FMemo->Modified());
    }

    // The load replaces the text as setPlainText would: the modified flag is cleared, the cursor
    // stands at the start with nothing selected, and the edits before it cannot be undone.
    void loadReplacesTheTextAsOneChange()
    {
        QTest::keyClicks(FMemo.get(), "typed");
        QVERIFY(FMemo->Modified());
        const QString path = FDirectory.filePath("file.pas");
        WriteFile(path, "first\r\nsecond");
        FChanges->clear();

        FMemo->LoadFromFile(path);
        QCOMPARE(FChanges->count(), 1);
        QVERIFY(!FMemo->Modified());
        QVERIFY(!FMemo->document()->isModified());
        QCOMPARE(FMemo->textCursor().position(), 0);
        QVERIFY(!FMemo->textCursor().hasSelection());
        QVERIFY(!FMemo->document()->isUndoAvailable());
        QVERIFY(FMemo->document()->isUndoRedoEnabled());
        QCOMPARE(FMemo->document()->blockCount(), 2);

        // Typing goes on as usual, from the start, and can be undone back to the loaded text.
        QTest::keyClicks(FMemo.get(), "x");
        QCOMPARE(FMemo->RawText(), QString("xfirst") + Sep + "second");
        QVERIFY(FMemo->Modified());
        FMemo->undo();
        QCOMPARE(FMemo->RawText(), QString("first") + Sep + "second");
    }

    // A load shows the new text from its first line, wherever the old one was scrolled to.
    void loadShowsTheTextFromItsStart()
    {
        QByteArray lines;
        for (int line = 0; line < 500; ++line)
            lines += "line " + QByteArray::number(line) + "\r\n";
        const QString path = FDirectory.filePath("lines.pas");
        WriteFile(path, lines);
        FMemo->LoadFromFile(path);
        FMemo->moveCursor(QTextCursor::End);
        QVERIFY(FMemo->cursorForPosition(QPoint(5, 5)).blockNumber() > 400);

        WriteFile(path, "other\r\n" + lines);
        FMemo->LoadFromFile(path);
        QCOMPARE(FMemo->cursorForPosition(QPoint(5, 5)).blockNumber(), 0);
    }

    void sameTextLeavesTheEditorUntouched_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file, empty editor") << QByteArray();
        QTest::newRow("other line breaks") << QByteArray("a\nb\rc");
        QTest::newRow("large") << LargeFile();
    }
    void sameTextLeavesTheEditorUntouched()
    {
        QFETCH(QByteArray, bytes);
        const QString path = FDirectory.filePath("file.pas");
        WriteFile(path, bytes);
        FMemo->setPlainText(FileText::BytesToEditorText(bytes));
        FMemo->SetModified(true);
        QTextCursor cursor = FMemo->textCursor();
        cursor.setPosition(FMemo->document()->characterCount() - 1);
        FMemo->setTextCursor(cursor);
        FChanges->clear();

        FMemo->LoadFromFile(path);
        QCOMPARE(FChanges->count(), 0);
        QVERIFY(FMemo->Modified());
        QCOMPARE(FMemo->textCursor().position(), FMemo->document()->characterCount() - 1);
    }

    // A text of the same length is not taken for the same text.
    void sameLengthOtherTextIsLoaded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("held");
        QTest::newRow("last character") << QByteArray("abc") << QStringLiteral("abd");
        QTest::newRow("line break for a character")
            << QByteArray("a\r\nb") << QStringLiteral("a b");
        const QByteArray large = LargeFile();
        QString held = FileText::BytesToEditorText(large);
        held[held.size() / 2] = QChar(held[held.size() / 2] == u'x' ? u'y' : u'x');
        QTest::newRow("large, one character in the middle") << large << held;
    }
    void sameLengthOtherTextIsLoaded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, held);
        const QString path = FDirectory.filePath("file.pas");
        WriteFile(path, bytes);
        FMemo->setPlainText(held);
        QCOMPARE(FileText::EditorTextLength(bytes), held.size());
        FChanges->clear();

        FMemo->LoadFromFile(path);
        QCOMPARE(FChanges->count(), 1);
        QVERIFY(FMemo->RawText() == FileText::BytesToEditorText(bytes));
    }

    // The text is drawn in the widget's font, whole, without the optional shaping.
    void textTakesTheWidgetsFont()
    {
        QFont chosen(QStringLiteral("DejaVu Serif"), 17);
        chosen.setItalic(true);
        chosen.setBold(true);
        FMemo->setFont(chosen);
        const QFont text = FMemo->document()->defaultFont();
        QCOMPARE(text.family(), chosen.family());
        QCOMPARE(text.pointSize(), 17);
        QVERIFY(text.italic() && text.bold());
        QVERIFY(text.styleStrategy() & QFont::PreferNoShaping);
        QCOMPARE(FMemo->font(), chosen);
    }

    // Typing in a very long line and moving between it and short lines: the long line keeps its
    // shaped text while the cursor is in it, which must not change what is typed or shown.
    void editingAVeryLongLine()
    {
        const QByteArray longLine = QByteArray(40000, 'v').replace(QByteArray(9, 'v'), "value(1) ");
        const QString path = FDirectory.filePath("long.pas");
        WriteFile(path, "short\r\n" + longLine + "\r\nend.");
        FMemo->LoadFromFile(path);
        FMemo->setFocus();

        QTest::keyClick(FMemo.get(), Qt::Key_Down);
        QTest::keyClicks(FMemo.get(), "ab");
        FMemo->moveCursor(QTextCursor::EndOfBlock);
        QTest::keyClicks(FMemo.get(), "cd");
        FMemo->moveCursor(QTextCursor::StartOfBlock);
        QTest::keyClick(FMemo.get(), Qt::Key_Up);
        QTest::keyClick(FMemo.get(), Qt::Key_Home);
        QTest::keyClicks(FMemo.get(), "1");
        QTest::keyClick(FMemo.get(), Qt::Key_Down);
        QTest::keyClick(FMemo.get(), Qt::Key_Home);
        QTest::keyClick(FMemo.get(), Qt::Key_Right);
        QTest::keyClicks(FMemo.get(), "2");
        FMemo->viewport()->repaint();

        const QString expected =
            QString("1short") + Sep + "a2b" + QString::fromLatin1(longLine) + "cd" + Sep + "end.";
        QVERIFY(FMemo->RawText() == expected);
        const QTextBlock block = FMemo->document()->findBlockByNumber(1);
        QVERIFY(WrapsAt(block, FMemo->viewport()->width()));
        // The cursor's place on screen follows the text typed into the long line.
        const QRect before = FMemo->cursorRect();
        QTest::keyClicks(FMemo.get(), "wwww");
        QVERIFY(FMemo->cursorRect().left() > before.left());
    }

    // A load into an editor that has never been shown, as at start-up: once the window is shown,
    // the text wraps at the editor's width.
    void loadBeforeTheFirstShowWrapsAtTheShownWidth()
    {
        QMainWindow window;
        auto *memo = new TMemo;
        memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window.setCentralWidget(memo);
        window.resize(300, 200);
        const QString path = FDirectory.filePath("long.pas");
        WriteFile(path, QByteArray(2000, 'w').replace(QByteArray(7, 'w'), "word w ") + "\r\nend.");
        memo->LoadFromFile(path);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(WrapsAt(memo->document()->firstBlock(), memo->viewport()->width()));

        // And it wraps anew when the window is made narrower.
        window.resize(200, 200);
        QTRY_VERIFY(memo->viewport()->width() < 250);
        memo->viewport()->repaint();
        QVERIFY(WrapsAt(memo->document()->firstBlock(), memo->viewport()->width()));
    }

    // The text never grows beyond the capacity, in bytes of the file it makes, whichever way the
    // user adds to it; each refusal says why.
    void editsStopAtTheCapacity_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("typing") << "type";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("pasting") << "paste";
        QTest::newRow("an input method") << "input method";
    }
    void editsStopAtTheCapacity()
    {
        QFETCH(QString, how);
        QStringList boxes;
        auto previous = TErrorBox::SetPresenter(
            [&](const QString &, const QString &text) { boxes << text; });
        constexpr qint64 capacity = 40;
        FMemo->SetCapacity(capacity);
        // Multi-byte characters and line breaks, so that characters and bytes differ.
        FMemo->setPlainText(QString::fromUtf8("\xE2\x82\xAC\xE2\x82\xAC\nline"));
        FMemo->moveCursor(QTextCursor::End);
        for (int attempt = 0; attempt < 30; ++attempt) {
            if (how == "type") {
                QTest::keyClicks(FMemo.get(), "x");
            } else if (how == "enter") {
                QTest::keyClick(FMemo.get(), Qt::Key_Return);
            } else if (how == "paste") {
                QApplication::clipboard()->setText(QStringLiteral("abcdefgh"));
                FMemo->paste();
            } else {
                QInputMethodEvent event;
                event.setCommitString(QString::fromUtf8("\xC3\xA9"));
                QCoreApplication::sendEvent(FMemo.get(), &event);
            }
            QVERIFY(FMemo->ToFileBytes().size() <= capacity);
        }
        TErrorBox::SetPresenter(previous);
        QVERIFY(FMemo->ToFileBytes().size() > capacity - 10); // it did take what fitted
        QVERIFY(!boxes.isEmpty());
        QCOMPARE(boxes.first(), QStringLiteral("Text exceeds memo capacity."));
    }

private:
    QTemporaryDir FDirectory;
    std::unique_ptr<TMemo> FMemo;
    std::unique_ptr<QSignalSpy> FChanges;
};

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
