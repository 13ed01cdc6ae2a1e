// The editor control's load: the file's text replaces the editor's as one change, a file that
// gives the same text leaves the editor untouched, and a load before the first show wraps at the
// width the editor is shown with. Read-only mode by keyboard, and tab stops for every font.
#include "core/filetext.h"
#include "framework/errorbox.h"
#include "framework/memo.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFile>
#include <QInputMethodEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMainWindow>
#include <QApplication>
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

// Where a text position of a one-line block is drawn, across from the start of the line.
qreal XOf(const TMemo &memo, int block, int position)
{
    const QTextBlock line = memo.document()->findBlockByNumber(block);
    // Asking for the block's place lays it out.
    memo.document()->documentLayout()->blockBoundingRect(line);
    const QTextLine first = line.layout()->lineAt(0);
    return first.cursorToX(position) - first.cursorToX(0);
}

// Sixty lines "line 00" to "line 59", loaded for viewing, the cursor in "line 10" after "li".
void LoadForViewing(TMemo &memo, const QString &path)
{
    QByteArray lines;
    for (int line = 0; line < 60; ++line)
        lines += QByteArray("line ") + (line < 10 ? "0" : "") + QByteArray::number(line) + "\r\n";
    lines.chop(2);
    WriteFile(path, lines);
    memo.LoadFromFile(path);
    memo.SetReadOnly(true);
    memo.setFocus();
    QTextCursor cursor(memo.document()->findBlockByNumber(10));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    memo.setTextCursor(cursor);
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

    // Viewing keeps the caret: it moves and selects by keyboard as in editing. Shift keeps the
    // selection's anchor where the caret stood.
    void viewModeMovesAndSelectsByKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("column");
        const int shift = Qt::ShiftModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 10 << 3;
        QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 10 << 1;
        QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 11 << 2;
        QTest::newRow("Up") << int(Qt::Key_Up) << 0 << 9 << 2;
        QTest::newRow("End") << int(Qt::Key_End) << 0 << 10 << 7;
        QTest::newRow("Home") << int(Qt::Key_Home) << 0 << 10 << 0;
        QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << ctrl << 10 << 5;
        QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << ctrl << 0 << 0;
        QTest::newRow("Ctrl+End") << int(Qt::Key_End) << ctrl << 59 << 7;
        QTest::newRow("Shift+Right") << int(Qt::Key_Right) << shift << 10 << 3;
        QTest::newRow("Shift+Left") << int(Qt::Key_Left) << shift << 10 << 1;
        QTest::newRow("Shift+End") << int(Qt::Key_End) << shift << 10 << 7;
        QTest::newRow("Shift+Down") << int(Qt::Key_Down) << shift << 11 << 2;
        QTest::newRow("Ctrl+Shift+End") << int(Qt::Key_End) << (ctrl | shift) << 59 << 7;
        QTest::newRow("Ctrl+Shift+Home") << int(Qt::Key_Home) << (ctrl | shift) << 0 << 0;
    }
    void viewModeMovesAndSelectsByKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, block);
        QFETCH(int, column);
        LoadForViewing(*FMemo, FDirectory.filePath("lines.pas"));
        const int start = FMemo->textCursor().position();
        FChanges->clear();

        QTest::keyClick(FMemo.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const QTextCursor cursor = FMemo->textCursor();
        QCOMPARE(cursor.blockNumber(), block);
        QCOMPARE(cursor.positionInBlock(), column);
        QCOMPARE(cursor.anchor(), (modifiers & Qt::ShiftModifier) ? start : cursor.position());
        QVERIFY(FMemo->ReadOnly());
        QVERIFY(!FMemo->Modified());
        QCOMPARE(FChanges->count(), 0);
    }

    void viewModePagesByKeyboard()
    {
        LoadForViewing(*FMemo, FDirectory.filePath("lines.pas"));
        FMemo->moveCursor(QTextCursor::Start);
        QTest::keyClick(FMemo.get(), Qt::Key_PageDown);
        const int pageDown = FMemo->textCursor().blockNumber();
        QVERIFY2(pageDown > 5, "Page Down moved less than a page");
        QVERIFY(FMemo->cursorForPosition(QPoint(5, 5)).blockNumber() > 0);
        QTest::keyClick(FMemo.get(), Qt::Key_PageDown, Qt::ShiftModifier);
        QVERIFY(FMemo->textCursor().blockNumber() > pageDown);
        QVERIFY(FMemo->textCursor().hasSelection());
        QTest::keyClick(FMemo.get(), Qt::Key_PageUp);
        QTest::keyClick(FMemo.get(), Qt::Key_PageUp);
        QCOMPARE(FMemo->textCursor().blockNumber(), 0);
        QVERIFY(!FMemo->textCursor().hasSelection());
    }

    // Nothing that changes the text works while viewing, with a selection there to work on;
    // Ctrl+C copies it.
    void viewModeChangesNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("a letter") << int(Qt::Key_X) << 0;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0;
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0;
        QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0;
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << int(Qt::ControlModifier);
    }
    void viewModeChangesNothing()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const QString path = FDirectory.filePath("lines.pas");
        LoadForViewing(*FMemo, path);
        // An edit made before the file was viewed leaves nothing to undo: the load cleared it.
        const QString loaded = FMemo->RawText();
        QTest::keyClick(FMemo.get(), Qt::Key_End, Qt::ShiftModifier);
        QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
        FChanges->clear();

        QTest::keyClick(FMemo.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(FMemo->RawText() == loaded);
        QVERIFY(!FMemo->Modified());
        QCOMPARE(FChanges->count(), 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("on the clipboard"));

        QTest::keyClick(FMemo.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ne 10"));

        // Editing again types as before.
        FMemo->SetReadOnly(false);
        QTest::keyClick(FMemo.get(), Qt::Key_X);
        QVERIFY(FMemo->RawText() != loaded);
        QVERIFY(FMemo->Modified());
    }

    // Tab stops stand every 8 average character widths of the font; in a fixed-pitch font that
    // is every eighth column, so text after a tab lines up however many characters went before.
    void tabStopsFollowTheFont_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("sans 8") << QFont(QStringLiteral("DejaVu Sans"), 8);
        QTest::newRow("sans 14 bold") << QFont(QStringLiteral("DejaVu Sans"), 14, QFont::Bold);
        QTest::newRow("serif 36") << QFont(QStringLiteral("DejaVu Serif"), 36);
        QTest::newRow("a name the system lacks") << QFont(QStringLiteral("MS San Serif"), 8);
        QTest::newRow("mono 8") << QFont(QStringLiteral("DejaVu Sans Mono"), 8);
        QTest::newRow("mono 9") << QFont(QStringLiteral("DejaVu Sans Mono"), 9);
        QTest::newRow("mono 12") << QFont(QStringLiteral("DejaVu Sans Mono"), 12);
        QTest::newRow("mono 36") << QFont(QStringLiteral("DejaVu Sans Mono"), 36);
    }
    void tabStopsFollowTheFont()
    {
        QFETCH(QFont, font);
        // Wide enough for two tabs at 36 points on one line.
        FMemo->resize(1000, 300);
        FMemo->setFont(font);
        FMemo->setPlainText(QStringLiteral("\tX\n\t\tX\nabcdefgh\tX\nabc\tX"));
        const QFontMetricsF metrics(font);
        const bool fixedPitch = QFontInfo(font).fixedPitch();
        const qreal average =
            fixedPitch ? metrics.horizontalAdvance(QLatin1Char('x')) : metrics.averageCharWidth();
        const qreal tab = 8 * average;
        // Glyphs are placed in 64ths of a pixel.
        const qreal tolerance = 1.0 / 32;
        QVERIFY2(qAbs(XOf(*FMemo, 0, 1) - tab) < tolerance, qPrintable(QString::number(tab)));
        QVERIFY(qAbs(XOf(*FMemo, 1, 2) - 2 * tab) < tolerance);
        QVERIFY(qAbs(XOf(*FMemo, 3, 4) - tab) < tolerance);
        if (fixedPitch) {
            // Eight characters fill a tab exactly, so the next tab goes to the next stop.
            QVERIFY(qAbs(XOf(*FMemo, 2, 9) - 2 * tab) < tolerance);
            QVERIFY(qAbs(XOf(*FMemo, 2, 8) - tab) < tolerance);
        }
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
