// The editor control's load: the file's text replaces the editor's as one change, a file that
// gives the same text leaves the editor untouched, and a load before the first show wraps at the
// width the editor is shown with. Read-only mode by keyboard, and tab stops for every font. How it
// shows text: words longer than a line broken at its right edge, bytes that are no text as
// placeholders, right-to-left lines as shaped text.
#include "core/textstore.h"
#include "editor/editcontrol.h"
#include "support/testfiles.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <memory>

namespace {

// The editor's text of a file: its lines ended by one LF each.
QByteArray EditorText(const QByteArray &file)
{
    return TestFiles::AdjustLineBreaks(file).replace("\r\n", "\n");
}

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

// Whether the line's rows on screen are broken to fit the width: none wider, and each but the
// last filled up to about a word of it.
bool WrapsAt(const TEditControl &memo, qint64 line, int width)
{
    const std::vector<qint64> starts = memo.RowStarts(line);
    if (starts.size() < 3)
        return false;
    for (size_t row = 0; row < starts.size(); ++row) {
        const qreal used = memo.RowTextWidth(memo.Store().LineStart(line) + starts[row]);
        if (used > width || (row + 1 < starts.size() && used < width - 80))
            return false;
    }
    return true;
}

// Where a text position of a one-row line is drawn, across from the start of the line.
qreal XOf(const TEditControl &memo, int line, int position)
{
    const qint64 start = memo.Store().LineStart(line);
    return memo.PositionX(start + position) - memo.PositionX(start);
}

// The line shown at the top of the editor.
qint64 TopLine(const TEditControl &memo)
{
    return memo.Store().LineOf(memo.PositionAt(memo.TextRect().topLeft() + QPoint(1, 1)));
}

// Sixty lines "line 00" to "line 59", loaded for viewing, the cursor in "line 10" after "li".
void LoadForViewing(TEditControl &memo, const QString &path)
{
    QByteArray lines;
    for (int line = 0; line < 60; ++line)
        lines += QByteArray("line ") + (line < 10 ? "0" : "") + QByteArray::number(line) + "\r\n";
    lines.chop(2);
    WriteFile(path, lines);
    memo.LoadFromFile(path);
    memo.SetReadOnly(true);
    memo.setFocus();
    const qint64 caret = memo.Store().LineStart(10) + 2;
    memo.SetSelection(caret, caret);
}

// A word of hexadecimal digits, which holds no break opportunity.
QByteArray HexWord(qsizetype length)
{
    QByteArray word(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        word[i] = "0123456789abcdef"[(i * 7 + i / 16) % 16];
    return word;
}

// Where each screen line of a line starts.
QList<int> LineStarts(const TEditControl &memo, qint64 line)
{
    QList<int> starts;
    for (const qint64 start : memo.RowStarts(line))
        starts << int(start);
    return starts;
}

QList<int> LineStarts(const QTextLayout *layout)
{
    QList<int> starts;
    for (int line = 0; line < layout->lineCount(); ++line)
        starts << layout->lineAt(line).textStart();
    return starts;
}

// Where Qt's own line breaking starts each screen line of a text laid out alone in the font the
// editor lays out the line in, its wrap mode and width.
QList<int> QtLineStarts(const TEditControl &memo, const QString &text)
{
    QTextLayout layout(text, memo.RowFont(0));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal width = memo.TextRect().width();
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
        FMemo = std::make_unique<TEditControl>();
        FMemo->resize(400, 300);
        FMemo->show();
        QVERIFY(QTest::qWaitForWindowExposed(FMemo.get()));
        FChanges = std::make_unique<QSignalSpy>(FMemo.get(), &TEditControl::OnChange);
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
        QVERIFY(FMemo->Text() == EditorText(bytes));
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
        QCOMPARE(FMemo->CaretPosition(), 0);
        QVERIFY(!FMemo->HasSelection());
        QVERIFY(!FMemo->CanUndo());
        QCOMPARE(FMemo->Store().LineCount(), 2);

        // Typing goes on as usual, from the start, and can be undone back to the loaded text.
        QTest::keyClicks(FMemo.get(), "x");
        QCOMPARE(FMemo->Text(), QByteArray("xfirst\nsecond"));
        QVERIFY(FMemo->Modified());
        QVERIFY(FMemo->CanUndo());
        FMemo->Undo();
        QCOMPARE(FMemo->Text(), QByteArray("first\nsecond"));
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
        QVERIFY(TopLine(*FMemo) > 400);

        WriteFile(path, "other\r\n" + lines);
        FMemo->LoadFromFile(path);
        QCOMPARE(TopLine(*FMemo), 0);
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
        FMemo->SetText(EditorText(bytes));
        FMemo->SetModified(true);
        const qint64 end = FMemo->Store().Size();
        FMemo->SetSelection(end, end);
        FChanges->clear();

        FMemo->LoadFromFile(path);
        QCOMPARE(FChanges->count(), 0);
        QVERIFY(FMemo->Modified());
        QCOMPARE(FMemo->CaretPosition(), end);
    }

    // A text of the same length is not taken for the same text.
    void sameLengthOtherTextIsLoaded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("held");
        QTest::newRow("last character") << QByteArray("abc") << QByteArray("abd");
        QTest::newRow("line break for a character") << QByteArray("a\r\nb") << QByteArray("a b");
        const QByteArray large = LargeFile();
        QByteArray held = EditorText(large);
        held[held.size() / 2] = held[held.size() / 2] == 'x' ? 'y' : 'x';
        QTest::newRow("large, one byte in the middle") << large << held;
    }
    void sameLengthOtherTextIsLoaded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, held);
        const QString path = FDirectory.filePath("file.pas");
        WriteFile(path, bytes);
        FMemo->SetText(held);
        QCOMPARE(EditorText(bytes).size(), held.size());
        FChanges->clear();

        FMemo->LoadFromFile(path);
        QCOMPARE(FChanges->count(), 1);
        QVERIFY(FMemo->Text() == EditorText(bytes));
    }

    // The text is drawn in the widget's font, whole, and shaped as Qt shapes text (but for long
    // lines that look the same unshaped; see longPlainLinesAreDrawnUnshaped).
    void textTakesTheWidgetsFont()
    {
        QFont chosen(QStringLiteral("DejaVu Serif"), 17);
        chosen.setItalic(true);
        chosen.setBold(true);
        FMemo->setFont(chosen);
        const QFont text = FMemo->RowFont(0);
        QCOMPARE(text.family(), chosen.family());
        QCOMPARE(text.pointSize(), 17);
        QVERIFY(text.italic() && text.bold());
        QVERIFY(!(text.styleStrategy() & QFont::PreferNoShaping));
        QCOMPARE(FMemo->font(), chosen);
    }

    // Typing in a very long line and moving between it and short lines: the long line is laid
    // out a piece at a time around the caret, which must not change what is typed or shown.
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
        FMemo->repaint();

        const QByteArray expected = "1short\na2b" + longLine + "cd\nend.";
        QVERIFY(FMemo->Text() == expected);
        QVERIFY(WrapsAt(*FMemo, 1, FMemo->TextRect().width()));
        // The cursor's place on screen follows the text typed into the long line.
        const QRect before = FMemo->CaretRect();
        QTest::keyClicks(FMemo.get(), "wwww");
        QVERIFY(FMemo->CaretRect().left() > before.left());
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
        const qint64 start = FMemo->CaretPosition();
        FChanges->clear();

        QTest::keyClick(FMemo.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const qint64 caret = FMemo->CaretPosition();
        QCOMPARE(FMemo->Store().LineOf(caret), block);
        QCOMPARE(caret - FMemo->Store().LineStart(block), column);
        QCOMPARE(FMemo->AnchorPosition(), (modifiers & Qt::ShiftModifier) ? start : caret);
        QVERIFY(FMemo->ReadOnly());
        QVERIFY(!FMemo->Modified());
        QCOMPARE(FChanges->count(), 0);
    }

    void viewModePagesByKeyboard()
    {
        LoadForViewing(*FMemo, FDirectory.filePath("lines.pas"));
        FMemo->moveCursor(QTextCursor::Start);
        const auto caretLine = [this] { return FMemo->Store().LineOf(FMemo->CaretPosition()); };
        QTest::keyClick(FMemo.get(), Qt::Key_PageDown);
        const qint64 pageDown = caretLine();
        QVERIFY2(pageDown > 5, "Page Down moved less than a page");
        QVERIFY(TopLine(*FMemo) > 0);
        QTest::keyClick(FMemo.get(), Qt::Key_PageDown, Qt::ShiftModifier);
        QVERIFY(caretLine() > pageDown);
        QVERIFY(FMemo->HasSelection());
        QTest::keyClick(FMemo.get(), Qt::Key_PageUp);
        QTest::keyClick(FMemo.get(), Qt::Key_PageUp);
        QCOMPARE(caretLine(), 0);
        QVERIFY(!FMemo->HasSelection());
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
        const QByteArray loaded = FMemo->Text();
        QTest::keyClick(FMemo.get(), Qt::Key_End, Qt::ShiftModifier);
        QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
        FChanges->clear();

        QTest::keyClick(FMemo.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(FMemo->Text() == loaded);
        QVERIFY(!FMemo->Modified());
        QCOMPARE(FChanges->count(), 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("on the clipboard"));

        QTest::keyClick(FMemo.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ne 10"));

        // Editing again types as before.
        FMemo->SetReadOnly(false);
        QTest::keyClick(FMemo.get(), Qt::Key_X);
        QVERIFY(FMemo->Text() != loaded);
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
        auto *memo = new TEditControl;
        window.setCentralWidget(memo);
        window.resize(300, 200);
        const QString path = FDirectory.filePath("long.pas");
        WriteFile(path, QByteArray(2000, 'w').replace(QByteArray(7, 'w'), "word w ") + "\r\nend.");
        memo->LoadFromFile(path);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(WrapsAt(*memo, 0, memo->TextRect().width()));

        // And it wraps anew when the window is made narrower.
        window.resize(200, 200);
        QTRY_VERIFY(memo->contentsRect().width() < 250);
        memo->repaint();
        QVERIFY(WrapsAt(*memo, 0, memo->TextRect().width()));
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
            QTest::addRow("shorter than the line%s", mode)
                << QByteArray("begin ") << 20 << QByteArray(" end") << readOnly;
            QTest::addRow("longer than the line%s", mode)
                << QByteArray("begin ") << 500 << QByteArray(" end") << readOnly;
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
        FMemo->repaint();

        const QByteArray text = before + word + after;
        const QList<int> starts = LineStarts(*FMemo, 0);
        QCOMPARE(starts, QtLineStarts(*FMemo, QString::fromLatin1(text)));
        // Within the word, lines start only where the one before is full.
        const qreal width = FMemo->TextRect().width();
        const QFontMetricsF metrics(FMemo->RowFont(0));
        const int wordStart = int(before.size());
        const int wordEnd = wordStart + wordLength;
        int linesInWord = 0;
        for (int line = 0; line < starts.size(); ++line) {
            const int start = starts[line];
            const int end = line + 1 < starts.size() ? starts[line + 1] : int(text.size());
            if (start <= wordStart || start >= wordEnd)
                continue;
            ++linesInWord;
            const qreal previous = FMemo->RowTextWidth(starts[line - 1]);
            QVERIFY(previous <= width);
            // Full: the next character does not fit, its advance and any part of its glyph
            // beyond that (a negative right bearing) counted, as the toolkit counts them.
            const QChar next = QLatin1Char(word[start - wordStart]);
            QVERIFY(previous + metrics.horizontalAdvance(next) -
                        std::min<qreal>(0, metrics.rightBearing(next)) >
                    width);
            QVERIFY(end <= text.size());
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
        const QFontMetricsF metrics(FMemo->RowFont(0));
        // The frame and the margins on either side of the text.
        const int frame = FMemo->width() - FMemo->TextRect().width();
        FMemo->resize(int(std::ceil(metrics.horizontalAdvance(QString::fromLatin1(word)))) + frame,
                      FMemo->height());
        FMemo->SetReadOnly(readOnly);
        const QString path = FDirectory.filePath("word.pas");
        for (const int extra : {0, 1}) {
            const QByteArray longer = word + HexWord(41).right(extra);
            WriteFile(path, longer + " next");
            FMemo->LoadFromFile(path);
            FMemo->repaint();
            // The word and its blank, then "next"; or the word but its last digit, then that
            // digit and " next".
            const QList<int> expected = extra == 0 ? QList<int>{0, 41} : QList<int>{0, 40};
            QCOMPARE(LineStarts(*FMemo, 0), expected);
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
        FMemo->repaint();
        QCOMPARE(FMemo->Store().LineCount(), 1);
        QVERIFY(FMemo->RowStarts(0).size() > 1000);
        FMemo->SaveToFile(saved);
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);
    }

    // Bytes that are no text, loaded into the editor: each shows as a placeholder with ink of
    // its own on screen, in viewing mode and in the picture that printing paints; the caret
    // passes each in one step; Delete and Backspace remove exactly its byte. A character that
    // would show as nothing is one placeholder for all its bytes, passed and removed whole.
    void bytesShowAsPlaceholders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The bytes of each placeholder.
        QTest::addColumn<int>("step");
        QTest::newRow("stray continuation byte") << QByteArray("\x80") << 1;
        QTest::newRow("lead byte without its continuation") << QByteArray("\xC3") << 1;
        QTest::newRow("sequence cut short") << QByteArray("\xE2\x82") << 1;
        QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << 1;
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << 1;
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << 1;
        QTest::newRow("bytes never in UTF-8") << QByteArray("\xFF\xFE") << 1;
        QTest::newRow("zero bytes") << QByteArray("\0\0", 2) << 1;
        QTest::newRow("8-bit Latin letter") << QByteArray("\xE9") << 1;
        QTest::newRow("U+2029, shown as its code point") << QByteArray("\xE2\x80\xA9") << 3;
        QTest::newRow("U+FDD0, shown as its code point") << QByteArray("\xEF\xB7\x90") << 3;
        QTest::newRow("private use of the last plane") << QByteArray("\xF4\x8F\xBB\xA9") << 4;
        QTest::newRow("right-to-left override") << QByteArray("\xE2\x80\xAE") << 3;
    }
    void bytesShowAsPlaceholders()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, step);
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
            // The caret, which blinks, is not in the pictures.
            FMemo->clearFocus();
            const QImage screen = FMemo->grab().toImage();
            QImage printed(FMemo->size(), QImage::Format_RGB32);
            FMemo->render(&printed);
            for (int byte = 0; byte < bytes.size(); byte += step) {
                const QRect left = FMemo->PositionRect(first + byte);
                const QRect right = FMemo->PositionRect(first + byte + step);
                const QRect glyph(QPoint(left.left() + 1, left.top()),
                                  QPoint(right.left() - 1, right.bottom()));
                QVERIFY2(glyph.width() > 4, qPrintable(QString::number(byte)));
                QVERIFY2(Ink(screen, glyph, background) > 10, qPrintable(QString::number(byte)));
                QVERIFY2(Ink(printed, glyph, background) > 10, qPrintable(QString::number(byte)));
            }
        }

        FMemo->SetReadOnly(false);
        FMemo->setFocus();
        FMemo->SetSelection(first, first);
        for (int byte = 0; byte < bytes.size(); byte += step) {
            QTest::keyClick(FMemo.get(), Qt::Key_Right);
            QCOMPARE(FMemo->CaretPosition(), first + byte + step);
        }
        QTest::keyClick(FMemo.get(), Qt::Key_Right);
        QCOMPARE(FMemo->CaretPosition(), first + bytes.size() + 1);

        for (int byte = 0; byte < bytes.size(); byte += step) {
            for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
                FMemo->LoadFromFile(path); // back to the file's text after the last edit
                const qint64 caret = first + byte + (key == Qt::Key_Backspace ? step : 0);
                FMemo->SetSelection(caret, caret);
                QTest::keyClick(FMemo.get(), key);
                QByteArray expected = file;
                expected.remove(first + byte, step);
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
        FMemo->repaint();

        // The first line inside the frame, where the toolkit's editor has its viewport.
        const QRect inside = FMemo->contentsRect();
        const QRect firstLine(0, 0, inside.width(),
                              FMemo->PositionRect(0).bottom() + 1 - inside.top());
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
        const QImage memo = FMemo->grab().toImage().copy(firstLine.translated(inside.topLeft()));
        QVERIFY(memo == picture(shaped));
        // Drawn unshaped, every one of these lines comes out otherwise.
        QVERIFY(memo != picture(unshaped));
    }

    // A long line that looks the same unshaped is drawn so, which is much faster to lay out: it
    // stays so while it stays long and plain, whether loaded or typed.
    void longPlainLinesAreDrawnUnshaped()
    {
        const QByteArray latin = QByteArray("Values[1] := 'Gr\xC3\xBC\xC3\x9F"
                                            "e' + \xE2\x80\x93 ")
                                     .repeated(1500);
        const QByteArray hebrew = QByteArray("x := '\xD7\xA9' ").repeated(2500);
        // Devanagari, written left to right, needs its shaping to join its letters and marks.
        const QByteArray devanagari =
            QByteArray("s := '\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7' ").repeated(2000);
        const QString path = FDirectory.filePath("long.pas");
        WriteFile(path, latin + "\r\n" + hebrew + "\r\nshort line\r\n" + HexWord(20000) + "\r\n" +
                            devanagari);
        FMemo->LoadFromFile(path);
        const auto unshaped = [this](int line) {
            const qint64 start = FMemo->Store().LineStart(line);
            return (FMemo->RowFont(start).styleStrategy() & QFont::PreferNoShaping) != 0;
        };
        QVERIFY(unshaped(0));
        QVERIFY(!unshaped(1));
        QVERIFY(!unshaped(2));
        QVERIFY(unshaped(3));
        QVERIFY(!unshaped(4));

        // A Hebrew letter typed into the long Latin line has it shaped; gone again, not.
        FMemo->setFocus();
        FMemo->SetSelection(10, 10);
        QTest::sendKeyEvent(QTest::Click, FMemo.get(), Qt::Key_unknown, QString::fromUtf8("ש"),
                            Qt::NoModifier);
        QVERIFY(!unshaped(0));
        QTest::keyClick(FMemo.get(), Qt::Key_Backspace);
        QVERIFY(unshaped(0));
        // Joined to a short line, the short line's text is part of a long plain line; joined to
        // a long line of Hebrew, it is shaped with it.
        for (const int line : {3, 2}) {
            const qint64 start = FMemo->Store().LineStart(line);
            FMemo->SetSelection(start, start);
            QTest::keyClick(FMemo.get(), Qt::Key_Backspace);
            QCOMPARE(unshaped(line - 1), line == 3);
        }
    }

private:
    QTemporaryDir FDirectory;
    std::unique_ptr<TEditControl> FMemo;
    std::unique_ptr<QSignalSpy> FChanges;
};

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
