// What the edit control shows of a line, measured on its pictures: characters that hide or
// reorder text (direction controls, invisible characters) shown framed and not obeyed, with
// the text around them where it stands without them; C and Pascal sources that read otherwise
// than they compile; what a screen reader reads beside what the screen shows; and rows that do
// not depend on the way the view came to them.
#include "core/displaytext.h"
#include "core/textoffsets.h"
#include "core/textstore.h"
#include "editor/editcontrol.h"
#include "editor/editcontrolaccessible.h"
#include "support/testfiles.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// The UTF-8 of a character (QString::fromUcs4 would drop a byte-order mark).
QByteArray Utf8(char32_t character)
{
    QByteArray bytes;
    if (character < 0x80) {
        bytes += char(character);
    } else if (character < 0x800) {
        bytes += char(0xC0 | character >> 6);
        bytes += char(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        bytes += char(0xE0 | character >> 12);
        bytes += char(0x80 | (character >> 6 & 0x3F));
        bytes += char(0x80 | (character & 0x3F));
    } else {
        bytes += char(0xF0 | character >> 18);
        bytes += char(0x80 | (character >> 12 & 0x3F));
        bytes += char(0x80 | (character >> 6 & 0x3F));
        bytes += char(0x80 | (character & 0x3F));
    }
    return bytes;
}

// The characters that the editor shows framed and never obeys: the direction controls and
// marks, and the characters that draw nothing and that no word needs.
QList<char32_t> HiddenCharacters()
{
    QList<char32_t> characters;
    const auto range = [&](char32_t first, char32_t last) {
        for (char32_t c = first; c <= last; ++c)
            characters << c;
    };
    range(0x202A, 0x202E);
    range(0x2066, 0x2069);
    characters << 0x200E << 0x200F << 0x061C;
    characters << 0x00AD << 0x034F << 0x115F << 0x1160 << 0x17B4 << 0x17B5 << 0x180E << 0x200B;
    range(0x2060, 0x2064);
    characters << 0x3164 << 0xFEFF << 0xFFA0;
    range(0xE0000, 0xE007F);
    return characters;
}

// The bytes of a fixture under tests/fixtures/hidden: each "\u{XXXX}" there stands for that
// character (so that the files hide nothing from a reader), and its lines end in CR LF, as the
// editor saves them. With hidden, where each such character begins in the editor's text (whose
// line breaks are one byte) and its code point.
QByteArray Fixture(const QString &name, QList<std::pair<qsizetype, char32_t>> *hidden = nullptr)
{
    QFile file(QStringLiteral(BS_FIXTURES_DIR "/hidden/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray escaped = file.readAll();
    static const QRegularExpression escape(QStringLiteral("\\\\u\\{([0-9A-F]{4,6})\\}"));
    QByteArray bytes;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &match : escape.globalMatch(QString::fromLatin1(escaped))) {
        bytes += escaped.mid(from, match.capturedStart() - from);
        const char32_t character = match.captured(1).toUInt(nullptr, 16);
        if (hidden)
            hidden->append({bytes.size(), character});
        bytes += Utf8(character);
        from = match.capturedEnd();
    }
    bytes += escaped.mid(from);
    return TestFiles::AdjustLineBreaks(bytes);
}

QImage Picture(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    widget->render(&image);
    return image;
}

// Whether two pictures have the same pixels in the columns [from, to) of one and [from + shift,
// to + shift) of the other, within the rows of band.
bool SameColumns(const QImage &a, const QImage &b, int from, int to, int shift, const QRect &band)
{
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = from; x < to; ++x)
            if (a.pixel(x, y) != b.pixel(x + shift, y))
                return false;
    return true;
}

int Ink(const QImage &picture, const QRect &area, QRgb background)
{
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += picture.pixel(x, y) != background;
    return ink;
}

} // namespace

class TestEditShown : public QObject
{
    Q_OBJECT
private slots:
    // Screen readers read the editor through its accessible interface, as in the program.
    void initTestCase() { TEditControlAccessible::Install(); }
    void init()
    {
        FWindow = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(FWindow.get());
        layout->setContentsMargins(0, 0, 0, 0);
        FEditor = new TEditControl;
        layout->addWidget(FEditor);
        FWindow->resize(600, 300);
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
        QPalette colours = FEditor->palette();
        colours.setColor(QPalette::Base, Qt::white);
        colours.setColor(QPalette::Text, Qt::black);
        FEditor->setPalette(colours);
        FEditor->setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        FEditor->setFocus();
    }
    void cleanup() { FWindow.reset(); }

    // ---- Characters that hide or reorder text ------------------------------------------------

    // Each character of the list shows in a frame and is not obeyed: the text around it keeps
    // its order and its places, those of the same line without it, with the frame's width
    // inserted where it stands, in a line of code, in right-to-left text and in Hebrew within a
    // Latin line. It is one caret step; Delete and Backspace remove it whole; copying carries
    // the character; and the file is saved with its bytes as they were.
    void hiddenCharactersShownFramed_data()
    {
        QTest::addColumn<QByteArray>("character");
        for (const char32_t character : HiddenCharacters())
            QTest::addRow("U+%04X", unsigned(character)) << Utf8(character);
    }
    void hiddenCharactersShownFramed()
    {
        QFETCH(QByteArray, character);
        const QList<std::pair<QByteArray, QByteArray>> contexts = {
            {"x = f(1) ", " + g(2);"},
            {QString::fromUtf8("שלום 12 ").toUtf8(), QString::fromUtf8(" 34 עולם").toUtf8()},
            {QString::fromUtf8("s = \"אבג ").toUtf8(), QString::fromUtf8(" דהו\" + s;").toUtf8()},
            {"", "program Demo;"}, // at the start of a line, where a file's first bytes stand
        };
        FEditor->clearFocus(); // no caret in the pictures
        const QRgb background = qRgb(255, 255, 255);
        for (const auto &[before, after] : contexts) {
            const QByteArray without = before + after;
            const QByteArray with = before + character + after;
            FEditor->SetText(without);
            const QImage plain = Picture(FEditor);
            FEditor->SetText(with);
            const QImage shown = Picture(FEditor);
            const QRect row = FEditor->PositionRect(0);
            const QRect band(0, row.top(), FEditor->width(), row.height());
            // Where the frame stands: between the caret places before and after the character.
            const int x1 = FEditor->PositionRect(before.size()).left();
            const int x2 = FEditor->PositionRect(with.size() - after.size()).left();
            const int frame = std::min(x1, x2);
            const int width = std::abs(x2 - x1);
            const QString where = QString::fromUtf8(with);
            QVERIFY2(width >= QFontMetricsF(FEditor->font()).averageCharWidth(), qPrintable(where));
            // Left of it, the picture of the line without it; right of it, that picture moved on
            // by the frame's width. (A pixel either side is the frame's own.)
            const int right = FEditor->contentsRect().right() - width;
            QVERIFY2(SameColumns(shown, plain, 0, frame - 1, 0, band), qPrintable(where));
            QVERIFY2(SameColumns(shown, plain, frame + width + 2, right, -width, band),
                     qPrintable(where));
            // The frame: its two sides, and its digits inside.
            const QRect inside(frame + 2, band.top() + 3, width - 4, band.height() - 6);
            QVERIFY2(Ink(shown, inside, background) > 10, qPrintable(where));
            QVERIFY2(Ink(shown, QRect(frame, band.top() + 3, 2, band.height() - 6), background) >=
                         band.height() - 6,
                     qPrintable(where));
        }

        // Editing, in the line of code.
        const QByteArray before = "x = f(1) ";
        const QByteArray after = " + g(2);";
        const QByteArray line = before + character + after;
        const qint64 at = before.size();
        const qint64 past = at + character.size();
        FEditor->setFocus();
        FEditor->SetText(line);
        FEditor->SetSelection(at, at);
        QTest::keyClick(FEditor, Qt::Key_Right);
        QCOMPARE(FEditor->CaretPosition(), past);
        QTest::keyClick(FEditor, Qt::Key_Left);
        QCOMPARE(FEditor->CaretPosition(), at);
        QTest::keyClick(FEditor, Qt::Key_Delete);
        QCOMPARE(FEditor->Text(), before + after);
        FEditor->SetText(line);
        FEditor->SetSelection(past, past);
        QTest::keyClick(FEditor, Qt::Key_Backspace);
        QCOMPARE(FEditor->Text(), before + after);

        // Copied and pasted, it is the character itself.
        FEditor->SetText(line);
        FEditor->SetSelection(at, past);
        FEditor->Copy();
        QCOMPARE(QGuiApplication::clipboard()->text().toUtf8(), character);
        FEditor->SetSelection(line.size(), line.size());
        FEditor->Paste();
        QCOMPARE(FEditor->Text(), line + character);
        FEditor->SetText("");
        FEditor->SetSelection(0, 0);
        QTest::keyClick(FEditor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(FEditor->Text(), character);

        // Saved as it was loaded.
        const QString path = FDirectory.filePath(QStringLiteral("hidden.c"));
        TestFiles::WriteBytes(path, line);
        FEditor->LoadFromFile(path);
        const QString saved = FDirectory.filePath(QStringLiteral("saved.c"));
        FEditor->SaveToFile(saved);
        QCOMPARE(TestFiles::ReadBytes(saved), line);
    }

    // A line without such characters is laid out as before: the characters that scripts and
    // emoji need (the joiners, a variation selector) are no placeholders and change the line's
    // picture as the toolkit draws them.
    void charactersScriptsNeedStayAsTheyAre_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("zero width non-joiner in Persian") << QString::fromUtf8("می‌خواهم");
        QTest::newRow("zero width joiner in an emoji") << QString::fromUtf8("👩‍💻 ok");
        QTest::newRow("variation selector") << QString::fromUtf8("☺️ ok");
    }
    void charactersScriptsNeedStayAsTheyAre()
    {
        QFETCH(QString, line);
        const TDisplayText display(line.toUtf8());
        QVERIFY(display.Placeholders().empty());
        QCOMPARE(display.Text(), line);
    }

    // ---- Source that reads otherwise than it compiles -----------------------------------------

    // The published constructions, in C and in Pascal: every hidden character shows framed and
    // every line in the order of its bytes (the caret's places go left to right along each
    // line), the same while viewing and in the printed picture, and the file saves unchanged.
    void sourcesShowWhatCompilersRead_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *construction :
             {"commenting-out", "early-return", "stretched-string", "invisible-name"})
            for (const char *extension : {".c", ".pas"})
                QTest::newRow(qPrintable(QLatin1String(construction) + extension))
                    << QLatin1String(construction) + QLatin1String(extension);
    }
    void sourcesShowWhatCompilersRead()
    {
        QFETCH(QString, name);
        QList<std::pair<qsizetype, char32_t>> hidden;
        const QByteArray bytes = Fixture(name, &hidden);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!hidden.isEmpty());
        FWindow->resize(900, 300); // a row for every line
        const QString path = FDirectory.filePath(name);
        TestFiles::WriteBytes(path, bytes);
        FEditor->LoadFromFile(path);
        FEditor->clearFocus();
        const TTextStore &store = FEditor->Store();

        // Each hidden character is one placeholder that names it, on screen and to a reader.
        QAccessibleTextInterface *reader =
            QAccessible::queryAccessibleInterface(FEditor)->textInterface();
        for (const auto &[position, character] : hidden) {
            const qint64 line = store.LineOf(position);
            const qint64 start = store.LineStart(line);
            const TDisplayText display(store.Bytes(start, store.LineEnd(line) - start));
            const auto found =
                std::find_if(display.Placeholders().begin(), display.Placeholders().end(),
                             [&](const TPlaceholder &placeholder) {
                                 return start + placeholder.Byte == position;
                             });
            QVERIFY(found != display.Placeholders().end());
            QCOMPARE(found->Item.Value, character);
            const QString label = QString::number(uint(character), 16).toUpper();
            QCOMPARE(found->Label(), label);
            const int offset = int(FEditor->Offsets().OffsetOf(position));
            QCOMPARE(reader->text(offset, offset + int(label.size())), label);
        }

        // Every line in byte order: each character stands right of the one before it in its
        // row (a row further down begins anew at the left).
        for (qint64 line = 0; line < store.LineCount(); ++line) {
            const qint64 start = store.LineStart(line);
            const qint64 end = store.LineEnd(line);
            const TDisplayText display(store.Bytes(start, end - start));
            QRect previous(-1, -1, 0, 0);
            for (qint64 at = 0; at < end - start; at = display.NextCharacter(at)) {
                const QRect caret = FEditor->PositionRect(start + at);
                QVERIFY(caret.top() >= previous.top());
                QVERIFY2(caret.top() > previous.top() || caret.left() > previous.left(),
                         qPrintable(QStringLiteral("line %1, byte %2").arg(line + 1).arg(at)));
                previous = caret;
            }
        }

        const QImage editing = Picture(FEditor);
        FEditor->SetReadOnly(true);
        QCOMPARE(Picture(FEditor), editing);
        QCOMPARE(FEditor->grab().toImage().convertToFormat(QImage::Format_RGB32), editing);
        FEditor->SetReadOnly(false);

        const QString saved = FDirectory.filePath(QStringLiteral("saved-") + name);
        FEditor->SaveToFile(saved);
        QCOMPARE(TestFiles::ReadBytes(saved), bytes);
    }

    // ---- What a screen reader reads ----------------------------------------------------------

    // For every kind of placeholder, a screen reader reads the digits that the frame shows,
    // from the same decoder: the text, its length, the character at an offset (the whole
    // placeholder, wherever in its digits), and the caret's offsets around it.
    void readerReadsWhatTheScreenShows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The digits of each placeholder, one after another.
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("byte that is not UTF-8") << QByteArray("\xE9") << QStringList{"E9"};
        QTest::newRow("stray continuation byte") << QByteArray("\x80") << QStringList{"80"};
        QTest::newRow("sequence cut short") << QByteArray("\xE2\x82") << QStringList{"E2", "82"};
        QTest::newRow("encoded surrogate")
            << QByteArray("\xED\xA0\x80") << QStringList{"ED", "A0", "80"};
        QTest::newRow("zero byte") << QByteArray("\0", 1) << QStringList{"00"};
        QTest::newRow("escape") << QByteArray("\x1B") << QStringList{"1B"};
        QTest::newRow("delete") << QByteArray("\x7F") << QStringList{"7F"};
        QTest::newRow("C1 control character") << QByteArray("\xC2\x85") << QStringList{"0085"};
        QTest::newRow("direction override") << Utf8(0x202E) << QStringList{"202E"};
        QTest::newRow("direction isolate") << Utf8(0x2067) << QStringList{"2067"};
        QTest::newRow("Arabic letter mark") << Utf8(0x061C) << QStringList{"061C"};
        QTest::newRow("zero width space") << Utf8(0x200B) << QStringList{"200B"};
        QTest::newRow("byte-order mark") << Utf8(0xFEFF) << QStringList{"FEFF"};
        QTest::newRow("tag") << Utf8(0xE0041) << QStringList{"E0041"};
        QTest::newRow("line separator") << Utf8(0x2028) << QStringList{"2028"};
        QTest::newRow("noncharacter") << Utf8(0xFFFE) << QStringList{"FFFE"};
        QTest::newRow("private use of the last plane") << Utf8(0x10FFFD) << QStringList{"10FFFD"};
    }
    void readerReadsWhatTheScreenShows()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, labels);
        const QString shown = labels.join(QString());
        const QByteArray line = "a" + bytes + "\xC3\xA9z";
        const QString expected = "a" + shown + QString::fromUtf8("\xC3\xA9z");
        FEditor->SetText(line);
        // The screen: the frames' digits in the text as shown.
        QCOMPARE(TDisplayText(line).ShownText(), expected);
        // The reader, as assistive technology asks.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(FEditor);
        QAccessibleTextInterface *reader = accessible->textInterface();
        QCOMPARE(reader->characterCount(), expected.size());
        QCOMPARE(reader->text(0, int(expected.size())), expected);
        QCOMPARE(accessible->text(QAccessible::Value), expected);
        QCOMPARE(TTextOffsets::Text(line), expected);
        QCOMPARE(TTextOffsets::UnitCount(line), expected.size());
        int start = -1;
        int end = -1;
        int first = 1;
        for (const QString &label : labels) {
            for (int offset = first; offset < first + label.size(); ++offset) {
                QCOMPARE(reader->textAtOffset(offset, QAccessible::CharBoundary, &start, &end),
                         label);
                QCOMPARE(start, first);
                QCOMPARE(end, first + label.size());
            }
            first += int(label.size());
        }
        FEditor->SetSelection(1 + bytes.size(), 1 + bytes.size());
        QCOMPARE(reader->cursorPosition(), 1 + shown.size());
        reader->setCursorPosition(1 + int(labels.first().size()) / 2);
        QCOMPARE(FEditor->CaretPosition(), 1);
    }

    // ---- Layout that does not depend on the way there ----------------------------------------

    // A run of placeholders wrapped at the edge breaks between placeholders, never inside
    // one: each row begins with a whole one, at the left edge.
    void placeholdersAreNeverSplitAcrossRows()
    {
        FWindow->resize(223, 300);
        QByteArray line;
        for (int k = 0; k < 60; ++k)
            line += k % 7 == 3 ? Utf8(0x202E) : QByteArray("\xFF");
        FEditor->SetText(line + "\nend");
        const std::vector<qint64> starts = FEditor->RowStarts(0);
        QVERIFY(starts.size() > 3);
        const int left = FEditor->TextRect().left();
        int top = -1;
        for (const qint64 start : starts) {
            const QRect caret = FEditor->PositionRect(start);
            QCOMPARE(caret.left(), left);
            QVERIFY(caret.top() > top);
            top = caret.top();
        }
    }

    // In a long line, whose Latin text is drawn without the optional shaping, a placeholder
    // takes the width of its frame as in a short line.
    void placeholdersTakeTheirFramesInLongLines()
    {
        const QByteArray override = Utf8(0x202E);
        QByteArray line = QByteArray("word ").repeated(8 * 1024);
        const qint64 at = 20 * 1024 + 2; // inside a word, which a row holds whole
        line.insert(at, override);
        const QByteArray first = "short " + override + " x\n";
        FEditor->SetText(first + line);
        const QRect before = FEditor->PositionRect(6);
        const QRect after = FEditor->PositionRect(6 + override.size());
        const int width = after.left() - before.left();
        QVERIFY(width >= QFontMetricsF(FEditor->font()).averageCharWidth());
        FEditor->SetSelection(first.size() + at, first.size() + at);
        const QRect longBefore = FEditor->CaretRect();
        const QRect longAfter = FEditor->PositionRect(first.size() + at + override.size());
        QCOMPARE(longAfter.top(), longBefore.top());
        QCOMPARE(longAfter.left() - longBefore.left(), width);
    }

    // A long line has the same rows whether the view comes to them from the top or from the
    // end of the line (Ctrl+End passes over its first blocks, which are laid out when shown).
    void longLineRowsDoNotDependOnTheWayThere_data()
    {
        QTest::addColumn<QByteArray>("line");
        QByteArray noBlanks;
        for (int k = 0; noBlanks.size() < 200 * 1024; ++k)
            noBlanks += "item" + QByteArray::number(k) + "-x/y;(z)";
        QTest::newRow("no blanks, breaks after hyphens and slashes") << noBlanks;
        QByteArray words;
        for (int k = 0; words.size() < 200 * 1024; ++k)
            words += QByteArray("w").repeated(1 + k * 7 % 13) + (k % 5 ? " " : "\t");
        QTest::newRow("words and tabs") << words;
        QByteArray runs;
        for (int k = 0; runs.size() < 200 * 1024; ++k)
            runs += QByteArray::number(k * 7919) + (k % 1500 == 0 ? " " : "");
        QTest::newRow("runs longer than a row of chunks") << runs;
        QByteArray bytes;
        for (int k = 0; bytes.size() < 200 * 1024; ++k)
            bytes += k % 3 ? QByteArray("\xFE\x01 x") : QByteArray("data ");
        QTest::newRow("bytes that are not text") << bytes;
    }
    void longLineRowsDoNotDependOnTheWayThere()
    {
        QFETCH(QByteArray, line);
        FEditor->SetText(line + "\nend");
        FEditor->SetSelection(0, 0);
        const std::vector<qint64> fromTheTop = FEditor->RowStarts(0);
        FEditor->SetText(line + "\nend");
        QTest::keyClick(FEditor, Qt::Key_End, Qt::ControlModifier);
        const std::vector<qint64> fromTheEnd = FEditor->RowStarts(0);
        QCOMPARE(fromTheEnd.size(), fromTheTop.size());
        QVERIFY(fromTheEnd == fromTheTop);
    }

    // Scrolled into the middle of a long line, the margin above the first row shows nothing
    // of the row above it.
    void nothingOfTheRowAboveInTheMargin()
    {
        QByteArray line;
        for (int k = 0; line.size() < 300 * 1024; ++k)
            line += "gjpqy" + QByteArray::number(k) + " ";
        FEditor->SetText(line);
        FEditor->clearFocus();
        QTest::keyClick(FEditor, Qt::Key_End, Qt::ControlModifier);
        // Scrolled, the rows begin at the frame, as in the toolkit's plain text editor: the
        // margin above the text shows only above the text's first row.
        const QRect contents = FEditor->contentsRect();
        QCOMPARE(FEditor->TextRect().top(), contents.top());
        // The row at the top shows its own text and nothing of the row above it: its picture is
        // that of the same text alone in an editor, as its first row.
        const qint64 top = FEditor->PositionAt(FEditor->TextRect().topLeft());
        const auto [start, end] = FEditor->RowRange(top);
        const int height = FEditor->PositionRect(top).height();
        const QImage scrolled =
            Picture(FEditor).copy(contents.left(), contents.top(), contents.width(), height);
        TEditControl alone;
        alone.setPalette(FEditor->palette());
        alone.setFont(FEditor->font());
        alone.resize(FEditor->size());
        alone.SetText(line.mid(start, end - start));
        const QImage first =
            Picture(&alone).copy(contents.left(), alone.TextRect().top(), contents.width(), height);
        QVERIFY(Ink(first, first.rect(), qRgb(255, 255, 255)) > 0);
        QCOMPARE(scrolled, first);
    }

private:
    QTemporaryDir FDirectory;
    std::unique_ptr<QWidget> FWindow;
    TEditControl *FEditor = nullptr;
};

QTEST_MAIN(TestEditShown)
#include "tst_editshown.moc"
