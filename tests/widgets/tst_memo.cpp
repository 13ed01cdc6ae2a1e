// The editor control's load: the file's text replaces the editor's as one change, a file that
// gives the same text leaves the editor untouched, and a load before the first show wraps at the
// width the editor is shown with. Read-only mode by keyboard, and tab stops for every font. How it
// shows text: words longer than a line broken at its right edge, bytes that are no text as
// placeholders, right-to-left lines as shaped text.
#include "core/filetext.h"
#include "framework/errorbox.h"
#include "framework/memo.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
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

// A word of hexadecimal digits, which holds no break opportunity.
QByteArray HexWord(qsizetype length)
{
    QByteArray word(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        word[i] = "0123456789abcdef"[(i * 7 + i / 16) % 16];
    return word;
}

// Where each screen line of a block starts.
QList<int> LineStarts(const QTextLayout *layout)
{
    QList<int> starts;
    for (int line = 0; line < layout->lineCount(); ++line)
        starts << layout->lineAt(line).textStart();
    return starts;
}

// Where Qt's own line breaking starts each screen line of a text laid out alone in the editor's
// font, wrap mode and width.
QList<int> QtLineStarts(const TMemo &memo, const QString &text)
{
    QTextLayout layout(text, memo.document()->defaultFont());
    layout.setTextOption(memo.document()->defaultTextOption());
    const qreal width = memo.viewport()->width() - 2 * memo.document()->documentMargin();
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
    return LineStarts(&layout);
}

// The pixels of a picture within a rectangle that differ from the background.
int Ink(const QImage &picture, const QRect &area, QRgb background)
{
    int ink = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += picture.pixel(x, y) != background;
    return ink;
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

    // The text is drawn in the widget's font, whole, and shaped as Qt shapes text (but for long
    // lines that look the same unshaped; see longPlainLinesAreDrawnUnshaped).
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
        QVERIFY(!(text.styleStrategy() & QFont::PreferNoShaping));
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

    // A word longer than the line is broken at the right edge, one that fits is kept whole, on
    // lines of every length (those of thousands of characters have line breaking of their own),
    // in editing and in viewing mode; and the lines are those Qt's own line breaking gives.
    void longWordsBreakAtTheRightEdge_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("wordLength");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("readOnly");
        const QByteArray words = QByteArray("procedure Value(x) ").repeated(200);
        for (const bool readOnly : {false, true}) {
            const char *mode = readOnly ? ", viewing" : ", editing";
            QTest::addRow("shorter than the line%s", mode) << QByteArray("begin ") << 20
                                                            << QByteArray(" end") << readOnly;
            QTest::addRow("longer than the line%s", mode) << QByteArray("begin ") << 500
                                                           << QByteArray(" end") << readOnly;
            QTest::addRow("longer than the line, in a long line%s", mode)
                << words << 20000 << words << readOnly;
            QTest::addRow("the whole of a long line%s", mode)
                << QByteArray() << 30000 << QByteArray() << readOnly;
            QTest::addRow("a long line without blanks, broken after hyphens%s", mode)
                << QByteArray("x-").repeated(3000) << 0 << QByteArray() << readOnly;
        }
    }
    void longWordsBreakAtTheRightEdge()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, wordLength);
        QFETCH(QByteArray, after);
        QFETCH(bool, readOnly);
        const QByteArray word = HexWord(wordLength);
        const QString path = FDirectory.filePath("words.pas");
        WriteFile(path, before + word + after + "\r\nend.");
        FMemo->SetReadOnly(readOnly);
        FMemo->LoadFromFile(path);
        FMemo->viewport()->repaint();

        const QTextBlock block = FMemo->document()->firstBlock();
        const QTextLayout *layout = block.layout();
        const QList<int> starts = LineStarts(layout);
        QCOMPARE(starts, QtLineStarts(*FMemo, block.text()));
        // Within the word, lines start only where the one before is full.
        const qreal width = FMemo->viewport()->width() - 2 * FMemo->document()->documentMargin();
        const QFontMetricsF metrics(FMemo->document()->defaultFont());
        const int wordStart = int(before.size());
        const int wordEnd = wordStart + wordLength;
        int linesInWord = 0;
        for (int line = 0; line < layout->lineCount(); ++line) {
            const QTextLine screenLine = layout->lineAt(line);
            const int start = screenLine.textStart();
            const int end = start + screenLine.textLength();
            if (start <= wordStart || start >= wordEnd)
                continue;
            ++linesInWord;
            const QTextLine previous = layout->lineAt(line - 1);
            QVERIFY(previous.naturalTextWidth() <= width);
            QVERIFY(previous.naturalTextWidth() + metrics.horizontalAdvance(word[start - wordStart]) >
                    width);
            QVERIFY(end <= block.length());
        }
        const int fitting = int(width / metrics.horizontalAdvance(QStringLiteral("0")));
        QCOMPARE(linesInWord > 0, wordLength > fitting);
    }

    // A word exactly as wide as the line stays whole; one character more and it is broken at
    // the right edge, in both modes.
    void wordAsWideAsTheLine_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("editing") << false;
        QTest::newRow("viewing") << true;
    }
    void wordAsWideAsTheLine()
    {
        QFETCH(bool, readOnly);
        const QByteArray word = HexWord(40);
        const QFontMetricsF metrics(FMemo->document()->defaultFont());
        const int frame = FMemo->width() - FMemo->viewport()->width();
        FMemo->resize(int(std::ceil(metrics.horizontalAdvance(QString::fromLatin1(word)))) +
                          int(2 * FMemo->document()->documentMargin()) + frame,
                      FMemo->height());
        FMemo->SetReadOnly(readOnly);
        const QString path = FDirectory.filePath("word.pas");
        for (const int extra : {0, 1}) {
            const QByteArray longer = word + HexWord(41).right(extra);
            WriteFile(path, longer + " next");
            FMemo->LoadFromFile(path);
            FMemo->viewport()->repaint();
            // The word and its blank, then "next"; or the word but its last digit, then that
            // digit and " next".
            const QList<int> expected = extra == 0 ? QList<int>{0, 41} : QList<int>{0, 40};
            QCOMPARE(LineStarts(FMemo->document()->firstBlock().layout()), expected);
        }
    }

    // A file of one line of a few megabytes without a break opportunity loads, is broken into
    // screen lines and saves byte for byte.
    void singleLineFileRoundTrips()
    {
        const QByteArray bytes = HexWord(3 * 1024 * 1024 + 5);
        const QString path = FDirectory.filePath("dump.txt");
        const QString saved = FDirectory.filePath("saved.txt");
        WriteFile(path, bytes);
        FMemo->LoadFromFile(path);
        FMemo->viewport()->repaint();
        QCOMPARE(FMemo->document()->blockCount(), 1);
        QVERIFY(FMemo->document()->firstBlock().layout()->lineCount() > 1000);
        FMemo->SaveToFile(saved);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);
    }

    // Bytes that are no text, loaded into the editor: each shows as a placeholder with ink of
    // its own on screen, in viewing mode and in the picture that printing paints; the caret
    // passes each in one step; Delete and Backspace remove exactly its byte.
    void bytesShowAsPlaceholders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("stray continuation byte") << QByteArray("\x80");
        QTest::newRow("lead byte without its continuation") << QByteArray("\xC3");
        QTest::newRow("sequence cut short") << QByteArray("\xE2\x82");
        QTest::newRow("overlong form") << QByteArray("\xC0\xAF");
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80");
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
        QTest::newRow("bytes never in UTF-8") << QByteArray("\xFF\xFE");
        QTest::newRow("zero bytes") << QByteArray("\0\0", 2);
        QTest::newRow("8-bit Latin letter") << QByteArray("\xE9");
        QTest::newRow("U+2029, shown as its bytes") << QByteArray("\xE2\x80\xA9");
        QTest::newRow("U+FDD0, shown as its bytes") << QByteArray("\xEF\xB7\x90");
        QTest::newRow("private use of the placeholders' range")
            << QByteArray("\xF4\x8F\xBB\xA9");
    }
    void bytesShowAsPlaceholders()
    {
        QFETCH(QByteArray, bytes);
        const QByteArray file = "x = '" + bytes + "';\r\nend.";
        const QString path = FDirectory.filePath("bytes.pas");
        WriteFile(path, file);
        QFont font = FMemo->font();
        font.setPointSize(14);
        FMemo->setFont(font);
        FMemo->LoadFromFile(path);
        const QRgb background = FMemo->palette().color(QPalette::Base).rgb();
        const int first = 5; // after "x = '"

        for (const bool readOnly : {false, true}) {
            FMemo->SetReadOnly(readOnly);
            const QImage screen = FMemo->viewport()->grab().toImage();
            QImage printed(FMemo->size(), QImage::Format_RGB32);
            FMemo->render(&printed);
            const QPoint viewport = FMemo->viewport()->mapTo(FMemo.get(), QPoint());
            for (int byte = 0; byte < bytes.size(); ++byte) {
                QTextCursor cursor(FMemo->document());
                cursor.setPosition(first + 2 * byte);
                const QRect left = FMemo->cursorRect(cursor);
                cursor.setPosition(first + 2 * byte + 2);
                const QRect right = FMemo->cursorRect(cursor);
                const QRect glyph(QPoint(left.left() + 1, left.top()),
                                  QPoint(right.left() - 1, right.bottom()));
                QVERIFY2(glyph.width() > 4, qPrintable(QString::number(byte)));
                QVERIFY2(Ink(screen, glyph, background) > 10, qPrintable(QString::number(byte)));
                QVERIFY2(Ink(printed, glyph.translated(viewport), background) > 10,
                         qPrintable(QString::number(byte)));
            }
        }

        FMemo->SetReadOnly(false);
        QTextCursor cursor(FMemo->document());
        cursor.setPosition(first);
        FMemo->setTextCursor(cursor);
        for (int byte = 0; byte < bytes.size(); ++byte) {
            QTest::keyClick(FMemo.get(), Qt::Key_Right);
            QCOMPARE(FMemo->textCursor().position(), first + 2 * (byte + 1));
        }
        QTest::keyClick(FMemo.get(), Qt::Key_Right);
        QCOMPARE(FMemo->textCursor().position(), first + 2 * int(bytes.size()) + 1);

        for (int byte = 0; byte < bytes.size(); ++byte) {
            for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
                FMemo->LoadFromFile(path); // back to the file's text after the last edit
                cursor.setPosition(first + 2 * byte + (key == Qt::Key_Backspace ? 2 : 0));
                FMemo->setTextCursor(cursor);
                QTest::keyClick(FMemo.get(), key);
                QByteArray expected = file;
                expected.remove(first + byte, 1);
                QCOMPARE(FMemo->ToFileBytes(), expected);
            }
        }
    }

    // Lines that hold right-to-left text are drawn as Qt draws them with shaping on: brackets
    // mirrored, letters joined; also in a line long enough for the editor's own line breaking.
    void rightToLeftLinesAsShaped_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("Hebrew in brackets") << QString::fromUtf8("(עולם)");
        QTest::newRow("Hebrew with brackets of each kind") << QString::fromUtf8("שלום [א] {ב} <ג>");
        QTest::newRow("Hebrew and Latin") << QString::fromUtf8("(שלום) is hello");
        QTest::newRow("Latin with Hebrew") << QString::fromUtf8("x := 'עולם'; { שלום }");
        QTest::newRow("Arabic") << QString::fromUtf8("مرحبا (عالم)");
        QTest::newRow("numbers in Hebrew") << QString::fromUtf8("גרסה (1.2) [3]");
        QTest::newRow("a long line of Hebrew")
            << QString::fromUtf8("(שלום) [עולם] ").repeated(2000);
    }
    void rightToLeftLinesAsShaped()
    {
        QFETCH(QString, line);
        const QString path = FDirectory.filePath("rtl.pas");
        WriteFile(path, line.toUtf8() + "\r\nend.");
        FMemo->LoadFromFile(path);
        // Pictures without the caret, which blinks.
        FMemo->clearFocus();
        FMemo->viewport()->repaint();

        const QRect firstLine(0, 0, FMemo->viewport()->width(),
                              FMemo->cursorRect(QTextCursor(FMemo->document())).bottom() + 1);
        const auto picture = [&](const QFont &font) {
            QPlainTextEdit editor;
            editor.setFrameStyle(FMemo->frameStyle());
            editor.setLineWrapMode(QPlainTextEdit::WidgetWidth);
            editor.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            editor.setFont(font);
            editor.resize(FMemo->size());
            editor.setPlainText(FMemo->toPlainText());
            editor.show();
            editor.clearFocus();
            return editor.viewport()->grab().toImage().copy(firstLine);
        };
        QFont shaped = FMemo->font();
        QFont unshaped = shaped;
        unshaped.setStyleStrategy(QFont::PreferNoShaping);
        const QImage memo = FMemo->viewport()->grab().toImage().copy(firstLine);
        QVERIFY(memo == picture(shaped));
        // Drawn unshaped, every one of these lines comes out otherwise.
        QVERIFY(memo != picture(unshaped));
    }

    // A long line that looks the same unshaped is drawn so, which is much faster to lay out: it
    // stays so while it stays long and plain, whether loaded or typed.
    void longPlainLinesAreDrawnUnshaped()
    {
        const QByteArray latin = QByteArray("Values[1] := 'Gr\xC3\xBC\xC3\x9F" "e' + \xE2\x80\x93 ").repeated(1500);
        const QByteArray hebrew = QByteArray("x := '\xD7\xA9' ").repeated(2500);
        const QString path = FDirectory.filePath("long.pas");
        WriteFile(path, latin + "\r\n" + hebrew + "\r\nshort line\r\n" + HexWord(20000));
        FMemo->LoadFromFile(path);
        const auto unshaped = [this](int line) {
            const QList<QTextLayout::FormatRange> formats =
                FMemo->document()->findBlockByNumber(line).layout()->formats();
            return !formats.isEmpty() &&
                   (formats.first().format.font().styleStrategy() & QFont::PreferNoShaping);
        };
        QVERIFY(unshaped(0));
        QVERIFY(!unshaped(1));
        QVERIFY(!unshaped(2));
        QVERIFY(unshaped(3));

        // A Hebrew letter typed into the long Latin line has it shaped; gone again, not.
        FMemo->setFocus();
        QTextCursor cursor(FMemo->document());
        cursor.setPosition(10);
        FMemo->setTextCursor(cursor);
        QTest::sendKeyEvent(QTest::Click, FMemo.get(), Qt::Key_unknown, QString::fromUtf8("ש"),
                            Qt::NoModifier);
        QVERIFY(!unshaped(0));
        QTest::keyClick(FMemo.get(), Qt::Key_Backspace);
        QVERIFY(unshaped(0));
        // Joined to a short line, the short line's text is part of a long plain line; joined to
        // a long line of Hebrew, it is shaped with it.
        for (const int line : {3, 2}) {
            cursor.setPosition(FMemo->document()->findBlockByNumber(line).position());
            FMemo->setTextCursor(cursor);
            QTest::keyClick(FMemo.get(), Qt::Key_Backspace);
            QCOMPARE(unshaped(line - 1), line == 3);
        }
    }

private:
    QTemporaryDir FDirectory;
    std::unique_ptr<TMemo> FMemo;
    std::unique_ptr<QSignalSpy> FChanges;
};

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
