// The edit control of the program's own, driven as a user drives it (keys, mouse, clipboard,
// input methods) on the offscreen platform: the memo's rules, the caret and the selection, undo
// grouped as the toolkit's text widget groups it, placeholders for undecodable bytes, wrapping,
// tab stops, long lines cut into segments, and the picture that printing takes.
#include "core/failure.h"
#include "core/textstore.h"
#include "editor/editannouncer.h"
#include "editor/editcontrol.h"
#include "editor/editcontrolaccessible.h"
#include "editor/textmimedata.h"
#include "framework/errorbox.h"
#include "fuzz/oracle/cases.h"
#include "fuzz/oracle/exceptions.h"
#include "fuzz/oracle/notation.h"
#include "support/testfiles.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace {

using TestFiles::AdjustLineBreaks;

// The editor alone in a window of its own, shown, with the keyboard focus.
struct TWindow
{
    // The window owns the editor: addWidget() makes the editor a child of Window, so destroying
    // this struct destroys both. Editor is a plain pointer for the tests' use and must not be
    // deleted on its own.
    QWidget Window;
    TEditControl *Editor;

    explicit TWindow(QSize size = QSize(400, 300))
    {
        // With the layout's margins at zero the editor fills the whole window, so the size given
        // to the constructor is the editor's own size. Tests that count rows or place clicks near
        // an edge depend on that.
        auto *layout = new QVBoxLayout(&Window);
        layout->setContentsMargins(0, 0, 0, 0);
        Editor = new TEditControl;
        layout->addWidget(Editor);
        Window.resize(size);
        Window.show();
        // Activation comes before the focus request because a widget gets the keyboard focus only
        // in the active window. Without it, the caret would not be drawn and the check on
        // focusWidget() in userEditsAreChanges() would fail.
        Window.activateWindow();
        Editor->setFocus();
    }
};

// Sends each combination as a press and a release, straight to the widget and in order. The calls
// return once the widget has handled the keys, so callers can check the result on the next line
// without running the event loop.
void Keys(QWidget *widget, const QList<QKeyCombination> &keys)
{
    for (const QKeyCombination key : keys)
        QTest::keyClick(widget, key.key(), key.keyboardModifiers());
}

// The position of the caret after a sequence of keys.
qint64 CaretAfter(TEditControl *editor, qint64 start, const QList<QKeyCombination> &keys)
{
    // An empty selection at start puts the caret there and drops any earlier selection, so the
    // keys begin from a known place. The positions here and in the result are byte offsets into
    // the text, not character counts.
    editor->SetSelection(start, start);
    Keys(editor, keys);
    return editor->CaretPosition();
}

// Whether the picture of the editor has pixels of the text colour inside rect.
bool HasTextPixels(const QImage &image, const QRect &rect, const QColor &text)
{
    // The loops include right() and bottom(), which in a QRect are the last pixels inside it. The
    // comparison is exact: a pixel blended with the background at the edge of a glyph does not
    // count, so callers set plain black or another solid colour and need one fully covered pixel.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) == text)
                return true;
    return false;
}

// What the widget answers an input method, asked as the input method asks.
QVariant Query(QWidget *widget, Qt::InputMethodQuery query)
{
    // The query event is sent synchronously and the widget writes its answer into it. A query the
    // widget leaves unanswered gives an invalid QVariant, which turns into an empty string, 0 or
    // false in the callers' conversions.
    QInputMethodQueryEvent event(query);
    QApplication::sendEvent(widget, &event);
    return event.value(query);
}

// The accessibility events sent while a recorder is installed: kind, offset and texts.
QStringList RecordedEvents;

// A plain function that writes to a namespace variable, so it can be installed as a recorder
// without carrying any state. Each event becomes one line of text, such as "insert 2 x" or
// "selection 4 5", which lets a test compare a whole sequence as a list. The type is checked
// before each cast, since the event classes add different members.
void RecordEvent(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        RecordedEvents << QStringLiteral("insert %1 %2")
                              .arg(inserted->changePosition())
                              .arg(inserted->textInserted());
        break;
    }
    case QAccessible::TextRemoved: {
        auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        RecordedEvents << QStringLiteral("remove %1 %2")
                              .arg(removed->changePosition())
                              .arg(removed->textRemoved());
        break;
    }
    case QAccessible::TextUpdated: {
        auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        // Both texts go into one arg() call so that they are filled in together. With two calls, a
        // removed text that contained something like %3 would be taken for a placeholder by the
        // second one.
        RecordedEvents << QStringLiteral("update %1 %2 %3")
                              .arg(updated->changePosition())
                              .arg(updated->textRemoved(), updated->textInserted());
        break;
    }
    case QAccessible::TextCaretMoved:
        RecordedEvents
            << QStringLiteral("caret %1")
                   .arg(static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition());
        break;
    case QAccessible::TextSelectionChanged: {
        auto *selection = static_cast<QAccessibleTextSelectionEvent *>(event);
        // Records the two ends of the selection but not the caret. The caret is reported by a
        // separate TextCaretMoved event, so one extension of the selection shows up as two lines
        // in the list.
        RecordedEvents << QStringLiteral("selection %1 %2")
                              .arg(selection->selectionStart())
                              .arg(selection->selectionEnd());
        break;
    }
    // Other kinds of event, such as focus or state changes, are left out so that the recorded list
    // depends on text, caret and selection alone.
    default:
        break;
    }
}

QImage Picture(QWidget *widget)
{
    // RGB32 is the format that the screen grabs are converted to as well. Two QImages of different
    // formats compare unequal even where they look the same, so the formats have to match before
    // pictures can be compared with ==.
    QImage image(widget->size(), QImage::Format_RGB32);
    widget->render(&image);
    return image;
}

// Where the caret at position stands in the editor, half-way down its row.
QPoint PointOf(const TEditControl *editor, qint64 position)
{
    // The x is the caret's left edge, which is the boundary before the character at position, and
    // the y is the middle of the row. A click there is therefore nearest to that boundary and puts
    // the caret at position.
    const QRect caret = editor->PositionRect(position);
    return {caret.left(), caret.center().y()};
}

// Builds mouse events by hand so that a test decides their exact order and kind, including a
// double click without waiting for one to be recognised. The event is delivered before the
// function returns.
void SendMouse(QWidget *widget, QEvent::Type type, const QPoint &point,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Follows the toolkit's convention for mouse events: a move is caused by no button but reports
    // the left one as held, and a release names the left button but reports none as held. A move
    // that did not report the held button would not count as a drag.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, point, widget->mapToGlobal(point), button, held, modifiers);
    QApplication::sendEvent(widget, &event);
}

// Carries a drag to a point of a widget as the windowing system would, with the keys held at
// the drop: enter, move and drop events, and the drag's outcome.
class TDropAt
{
public:
    // The drag runner is a static setting shared by all editors, so only one TDropAt should exist
    // at a time. Constructing one replaces what a drag does from then on; the destructor sets the
    // runner back to null. Create it before the mouse events that start the drag.
    TDropAt(QWidget *target, QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        TEditControl::SetDragRunner(
            [=, this](QDrag &drag, Qt::DropActions actions, Qt::DropAction) {
                // Counted before anything can refuse the drag, so Drags tells whether the editor
                // started one, not whether it succeeded. A drop on a read-only editor still gives
                // 1, while a click without movement gives 0.
                ++Drags;
                const QMimeData *data = drag.mimeData();
                QDragEnterEvent enter(point, actions, data, Qt::LeftButton, modifiers);
                QApplication::sendEvent(target, &enter);
                // A target that refuses the enter event gets neither a move nor a drop, and the
                // source is told IgnoreAction, so that it has no reason to remove its text.
                if (!enter.isAccepted())
                    return Qt::IgnoreAction;
                QDragMoveEvent move(point, actions, data, Qt::LeftButton, modifiers);
                QApplication::sendEvent(target, &move);
                // The target accepted the enter event and may be showing a drop position. The
                // leave event tells it that the drag is gone, as a windowing system would when the
                // pointer moves off.
                if (!move.isAccepted()) {
                    QDragLeaveEvent leave;
                    QApplication::sendEvent(target, &leave);
                    return Qt::IgnoreAction;
                }
                QDropEvent drop(point, actions, data, Qt::LeftButton, modifiers);
                QApplication::sendEvent(target, &drop);
                // The result plays the part of the value returned by a real drag: the source
                // learns from it whether the text was moved, copied or not taken at all. The drop
                // action is read after the event is handled, because the target may change it.
                return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
            });
    }
    ~TDropAt() { TEditControl::SetDragRunner(nullptr); }
    // The runner's lambda keeps this object's address in order to count the drags. A copy would
    // leave the counter in the wrong object, and its destructor would take the runner away while
    // the first was still in use.
    TDropAt(const TDropAt &) = delete;
    TDropAt &operator=(const TDropAt &) = delete;
    int Drags = 0;
};

// Drags the editor's selection with the mouse, from its first character.
void DragSelection(TEditControl *editor)
{
    // The selection may have been made in either direction, so its first character is at the
    // smaller of the two positions. The selection must not be empty, as the press below has to
    // land inside it.
    const qint64 from = std::min(editor->AnchorPosition(), editor->CaretPosition());
    // The midpoint between the caret places before and after the first character lies on that
    // character, well inside the selection. This takes the character to be one byte long and on
    // the same row as the next position, which holds for the "beta " used here.
    const QPoint start = (PointOf(editor, from) + PointOf(editor, from + 1)) / 2;
    SendMouse(editor, QEvent::MouseButtonPress, start);
    // The move has to exceed the distance at which the toolkit takes a press for a drag; two more
    // pixels put it beyond the limit. The drop itself happens during this event, through the
    // runner, at the point TDropAt was given and not at this one.
    SendMouse(editor, QEvent::MouseMove, start + QPoint(QApplication::startDragDistance() + 2, 0));
    SendMouse(editor, QEvent::MouseButtonRelease,
              start + QPoint(QApplication::startDragDistance() + 2, 0));
}

// An input given alike to the editor and to the toolkit's text widget.
using TInput = std::function<void(QWidget *)>;

// Keys of a QKeySequence's portable text ("Shift+Left"), or a key that types text.
TInput Press(const QString &keys)
{
    // The returned function keeps its own copy of the string, since it is stored in a data table
    // and run long after Press() has returned. Keys are separated by single blanks: "Ctrl+End
    // PgUp" gives two strokes, and only the first combination of each parsed sequence is used.
    return [=](QWidget *widget) {
        for (const QString &key : keys.split(u' ')) {
            const QKeyCombination combination = QKeySequence(key)[0];
            QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
        }
    };
}
TInput TypeText(const QString &text)
{
    return [=](QWidget *widget) {
        // The key code is 0 and the text alone carries the character, so that one event can type
        // something no key stands for, such as a character outside the BMP. A widget has to decide
        // from the text whether to insert it.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &press);
    };
}
// An input method's event: what it commits, over a replacement range from the caret, with the
// text being composed and a selection attribute (from the start of the line) when given.
TInput Compose(const QString &commit, int replaceFrom = 0, int replaceLength = 0,
               const QString &preedit = {}, int selectionStart = -1, int selectionLength = 0)
{
    // All arguments are captured by value, so the same input can be run twice, first on the
    // toolkit's widget and then on the editor, with a new event each time. An event cannot be
    // shared, because a receiver changes its accepted state.
    return [=](QWidget *widget) {
        QList<QInputMethodEvent::Attribute> attributes;
        // The default of -1 means that no selection attribute is sent at all. That differs from an
        // attribute of 0, which would ask for the caret to go to the start of the line.
        if (selectionStart >= 0)
            attributes.append(
                {QInputMethodEvent::Selection, selectionStart, selectionLength, QVariant()});
        QInputMethodEvent event(preedit, attributes);
        // The replacement range counts UTF-16 units from the caret: -4 with a length of 2 covers
        // the fourth and third characters before it. With an empty commit string and a length
        // above 0 the event only removes text.
        event.setCommitString(commit, replaceFrom, replaceLength);
        QApplication::sendEvent(widget, &event);
    };
}

} // namespace

// Lets the test tables hold a TInput in a column and QFETCH take it out again. The macro
// specialises a template of the toolkit and so has to stand at global scope, after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(TInput)

class TestEditControl : public QObject
{
    Q_OBJECT
private slots:
    // Screen readers read the editor through its accessible interface, as in the program.
    void initTestCase() { TEditControlAccessible::Install(); }
    // Called before each test function, and again for each row of its data table, so every case
    // starts with a new, empty and writable editor of default size. Settings made on the editor
    // itself do not reach the next case; application-wide ones do and have to be put back by the
    // test.
    void init()
    {
        FWindow = std::make_unique<TWindow>();
        // Waits until the window is really shown. Caret rectangles, row breaks and pictures depend
        // on the final size, and a window not yet exposed might not have been laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&FWindow->Window));
        FEditor = FWindow->Editor;
        // Counts the editor's change events from here on. Tests that set up a text first call
        // clear() on it afterwards, so that only what they check is counted.
        FChanges = std::make_unique<QSignalSpy>(FEditor, &TEditControl::OnChange);
    }
    void cleanup()
    {
        // The spy goes first because it is connected to the editor that the window is about to
        // destroy. FEditor is not valid again until the next init() has run.
        FChanges.reset();
        FWindow.reset();
    }

    // The tests see the fonts of tests/fonts/fonts.conf alone. The cases with a row of another
    // height rely on its one fallback: U+200C, which DejaVu Sans Mono lacks, comes from DejaVu Math
    // TeX Gyre, whose rows are taller. Should the set change, this says so, not those cases.
    void theTestFontsGiveTheFallbackTheCasesNeed()
    {
        QFont font(QStringLiteral("DejaVu Sans Mono")); // the font of the check against the toolkit
        font.setPixelSize(13);
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("DejaVu Sans Mono"));
        // A row's height as the toolkit's plain text editor lays it out, leading included.
        const auto rowHeight = [&font](const QString &text, QStringList *families) {
            QTextLayout layout(text, font);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLeadingIncluded(true);
            layout.endLayout();
            for (const QGlyphRun &run : layout.glyphRuns())
                *families << run.rawFont().familyName();
            return line.height();
        };
        QStringList plain, withNonJoiner;
        const qreal plainHeight = rowHeight(QStringLiteral("xx"), &plain);
        const qreal otherHeight = rowHeight(QStringLiteral("x\u200Cx"), &withNonJoiner);
        QCOMPARE(plain, QStringList{QStringLiteral("DejaVu Sans Mono")});
        QVERIFY2(withNonJoiner.contains(QStringLiteral("DejaVu Math TeX Gyre")),
                 qPrintable(withNonJoiner.join(u',')));
        QVERIFY2(otherHeight > plainHeight,
                 qPrintable(QStringLiteral("%1, %2").arg(otherHeight).arg(plainHeight)));
    }

    // ---- The memo's rules --------------------------------------------------------------------

    void loadGivesTheFileTextAndSavesItBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one line") << QByteArray("unit Unit1;");
        // Besides the three plain kinds, the row has LF before CR and a lone CR before CR LF.
        // Those are the orders in which a reader that looks one byte ahead could join two breaks
        // into one or split one into two.
        QTest::newRow("line breaks of every kind") << QByteArray("a\r\nb\nc\rd\n\re\r\r\n");
        // The length of 16 is given because the data contains zero bytes, at which a length taken
        // from the literal would stop. E2 82 at the end begins a three-byte character that never
        // finishes, so the input also ends inside a sequence.
        QTest::newRow("zero bytes and undecodable bytes")
            << QByteArray("a\0b\r\n\0\xFF\xFE\x80 caf\xE9\xE2\x82", 16);
        // 25 bytes repeated 30000 times make 750000 bytes, with CR LF, LF and CR mixed throughout.
        // That is enough for the text to be read and written in more than one go if the reader
        // works in blocks.
        QTest::newRow("large") << QByteArray("procedure X;\r\nbegin\nend;\r").repeated(30000);
    }
    void loadGivesTheFileTextAndSavesItBack()
    {
        QFETCH(QByteArray, bytes);
        // A different text has to be there first. Loading the same text raises no change, so
        // without this the row for the empty file would give no event and the count of 1 below
        // would fail.
        FEditor->setPlainText(QStringLiteral("before"));
        FChanges->clear();
        const QString path = FDirectory.filePath("file.pas");
        TestFiles::WriteBytes(path, bytes);
        FEditor->LoadFromFile(path);
        // The load replaces the whole text yet raises one change event, and the checks that follow
        // pin the state it must leave: not modified, caret at the start, no selection and nothing
        // to undo.
        QCOMPARE(FChanges->count(), 1);
        QVERIFY(!FEditor->Modified());
        QCOMPARE(FEditor->CaretPosition(), 0);
        QVERIFY(!FEditor->HasSelection());
        QVERIFY(!FEditor->CanUndo());
        QVERIFY(FEditor->ToFileBytes() == AdjustLineBreaks(bytes));

        const QString saved = FDirectory.filePath("saved.pas");
        FEditor->SaveToFile(saved);
        QVERIFY(TestFiles::ReadBytes(saved) == AdjustLineBreaks(bytes));
        QCOMPARE(FChanges->count(), 1); // saving raises none
    }

    void sameTextLeavesTheEditorUntouched()
    {
        // The file and the text set below differ only in their line breaks. Once these are read as
        // the editor's own, both are a, b and c on three lines, and the load must see them as
        // equal.
        const QByteArray bytes("a\nb\rc");
        const QString path = FDirectory.filePath("file.pas");
        TestFiles::WriteBytes(path, bytes);
        FEditor->SetText("a\r\nb\nc");
        // Modified and the selection are given values that a real load would reset. If the text
        // were replaced by an equal one, the flag would become false and the caret 0, and the
        // checks below would show it.
        FEditor->SetModified(true);
        FEditor->SetSelection(2, 4);
        FChanges->clear();
        FEditor->LoadFromFile(path);
        QCOMPARE(FChanges->count(), 0);
        QVERIFY(FEditor->Modified());
        QCOMPARE(FEditor->AnchorPosition(), 2);
        QCOMPARE(FEditor->CaretPosition(), 4);
    }

    // A load shows the wait cursor while it runs (its change event comes before it ends), and
    // takes it away again.
    void aLoadShowsTheWaitCursor()
    {
        const QString path = FDirectory.filePath("file.pas");
        TestFiles::WriteBytes(path, "unit Unit1;\r\n");
        QList<Qt::CursorShape> shapes;
        connect(FEditor, &TEditControl::OnChange, this, [&shapes] {
            // overrideCursor() is null when no wait cursor is set, and the arrow is then recorded
            // in its place, so a missing wait cursor shows up as a wrong shape and not as a crash.
            // The list also proves that the load raised exactly one change.
            const QCursor *cursor = QApplication::overrideCursor();
            shapes << (cursor ? cursor->shape() : Qt::ArrowCursor);
        });
        FEditor->LoadFromFile(path);
        QCOMPARE(shapes, QList<Qt::CursorShape>{Qt::WaitCursor});
        QVERIFY(!QApplication::overrideCursor());
        // The cursor must also be taken away when the load leaves by an exception. An override
        // left on the application's stack would stay for all later windows, so both ways out are
        // checked.
        try {
            FEditor->LoadFromFile(FDirectory.filePath("missing.pas"));
        } catch (const EFailure &) {
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    void aFailedLoadKeepsTheText()
    {
        FEditor->SetText("kept");
        FChanges->clear();
        const QString path = FDirectory.filePath("missing.pas");
        try {
            // QFAIL is reached only when the load returns normally, and it ends the test there. On
            // the expected path the exception carries the message for the user, which names the
            // full path.
            FEditor->LoadFromFile(path);
            QFAIL("a missing file was loaded");
        } catch (const EFailure &failure) {
            QCOMPARE(failure.Message(), FormatMessage("Cannot open file %s", path));
        }
        QCOMPARE(FEditor->Text(), QByteArray("kept"));
        // A failed load must find out that it fails before it touches the text: neither the
        // content nor the number of changes may move.
        QCOMPARE(FChanges->count(), 0);
    }

    // A new text (a load) shows from its top, and an edit in it keeps the view there whatever
    // the view of the previous text was.
    void aNewTextKeepsNothingOfThePreviousView()
    {
        QByteArray lines;
        for (int line = 0; line < 300; ++line)
            lines += "line " + QByteArray::number(line) + "\n";
        FEditor->SetText(lines);
        FEditor->SetSelection(0, 0);
        Keys(FEditor, {Qt::Key_PageDown, Qt::Key_PageDown});
        QVERIFY(FEditor->FirstVisibleLine() > 2);
        const QString path = FDirectory.filePath("other.pas");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("other " + lines);
        file.close();
        FEditor->LoadFromFile(path);
        QCOMPARE(FEditor->FirstVisibleLine(), 0);
        const qint64 thirdLine = FEditor->Store().LineStart(2);
        FEditor->SetSelection(thirdLine, thirdLine);
        QTest::keyClick(FEditor, Qt::Key_X);
        QCOMPARE(FEditor->FirstVisibleLine(), 0);
    }

    // Each user edit is one change event and sets the modified flag; Enter and Shift+Enter
    // both break the line; Tab inserts nothing and leaves the focus where it is.
    void userEditsAreChanges()
    {
        QTest::keyClicks(FEditor, "one");
        // Three keys give three events: changes are counted by keystroke, although the undo
        // history may later take the whole word back in one step.
        QCOMPARE(FChanges->count(), 3);
        QVERIFY(FEditor->Modified());
        FEditor->SetModified(false);
        QTest::keyClick(FEditor, Qt::Key_Return);
        QTest::keyClicks(FEditor, "two");
        QTest::keyClick(FEditor, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(FEditor, "three");
        QVERIFY(FEditor->Modified());
        FChanges->clear();
        // Tab would normally insert a tab or move the focus to another widget. In all three forms
        // it must do neither, which the event count and the focus check below confirm together.
        QTest::keyClick(FEditor, Qt::Key_Tab);
        QTest::keyClick(FEditor, Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(FEditor, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(FChanges->count(), 0);
        QCOMPARE(QApplication::focusWidget(), FEditor);
        // The same text read in two ways: the bytes for a file have CR LF, while toPlainText() has
        // a bare LF. Enter and Shift+Enter give the same break in both, so no separate kind of
        // line separator is stored.
        QCOMPARE(FEditor->ToFileBytes(), QByteArray("one\r\ntwo\r\nthree"));
        QCOMPARE(FEditor->toPlainText(), QStringLiteral("one\ntwo\nthree"));
    }

    // The text never grows beyond the capacity, in bytes of the file it makes (line breaks as
    // CR LF), whichever way the user adds to it; each refusal says why, and what fitted went in.
    void editsStopAtTheCapacity_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("typing") << "type";
        QTest::newRow("Enter") << "enter";
        QTest::newRow("pasting line breaks") << "paste";
        QTest::newRow("an input method") << "input method";
    }
    void editsStopAtTheCapacity()
    {
        QFETCH(QString, how);
        QStringList boxes;
        // SetPresenter() returns the presenter that was in use, which must be put back before the
        // function ends, since this one refers to the local list boxes. Without a presenter of its
        // own the test could be held up by a message box.
        auto previous =
            TErrorBox::SetPresenter([&](const QString &, const QString &text) { boxes << text; });
        constexpr qint64 capacity = 40;
        FEditor->SetCapacity(capacity);
        // Multi-byte characters and line breaks, so that characters and bytes differ.
        FEditor->SetText("\xE2\x82\xAC\xE2\x82\xAC\nline");
        FEditor->moveCursor(QTextCursor::End);
        // The starting text makes 12 bytes in a file: two characters of 3 bytes, a line break of 2
        // and "line". That leaves 28: typing fills it in 28 attempts, Enter and the two-byte
        // accent in 14, and the paste, 8 bytes each, in three with 4 bytes over. All four reach
        // the limit within 30 attempts.
        for (int attempt = 0; attempt < 30; ++attempt) {
            if (how == "type") {
                QTest::keyClicks(FEditor, "x");
            } else if (how == "enter") {
                QTest::keyClick(FEditor, Qt::Key_Return);
            } else if (how == "paste") {
                QApplication::clipboard()->setText(QStringLiteral("ab\ncd\r\n"));
                FEditor->Paste();
            } else {
                QInputMethodEvent event;
                event.setCommitString(QString::fromUtf8("\xC3\xA9"));
                QCoreApplication::sendEvent(FEditor, &event);
            }
            // Checked after each attempt, so that an overshoot corrected later would still be
            // caught. The size measured is that of the file, where a line break takes 2 bytes
            // although it is one position in the text.
            QVERIFY(FEditor->ToFileBytes().size() <= capacity);
        }
        // A lower bound against an editor that refuses too early. Three whole pastes give 12 + 24
        // = 36 bytes, which is above 30 even if nothing of the fourth one went in.
        QVERIFY(FEditor->ToFileBytes().size() > capacity - 10); // it did take what fitted
        QVERIFY(!boxes.isEmpty());
        QCOMPARE(boxes.first(), QStringLiteral("Text exceeds memo capacity."));

        // At the limit, what is typed over a selection takes the place of what it replaces.
        boxes.clear();
        // The text is now exactly full. Two bytes are selected and replaced by a character of two
        // bytes, so the size stays at 40. A check that added the new bytes before taking off the
        // selected ones would see 42 and refuse.
        FEditor->SetText(QByteArray(capacity, 'x'));
        FEditor->SetSelection(0, 2);
        QTest::sendKeyEvent(QTest::Click, FEditor, Qt::Key_Eacute, QStringLiteral("\u00E9"),
                            Qt::NoModifier);
        // Puts the earlier presenter back while boxes still exists; one left installed would write
        // to a list that is gone.
        TErrorBox::SetPresenter(previous);
        QCOMPARE(FEditor->ToFileBytes(), "\xC3\xA9" + QByteArray(capacity - 2, 'x'));
        QCOMPARE(boxes, QStringList());
    }

    // Read-only: the caret moves and selects, copying works, nothing changes the text.
    void readOnlyKeepsCaretAndSelection()
    {
        FEditor->SetText("first line\nsecond line");
        FEditor->SetReadOnly(true);
        FEditor->SetSelection(0, 0);
        FChanges->clear();
        // The refused keys are typing, Enter, both delete keys, both ways of pasting and undo.
        // They are sent with the caret at 0, where an insertion or a Delete that got through would
        // change the text.
        QTest::keyClicks(FEditor, "typed");
        Keys(FEditor,
             {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete, Qt::ControlModifier | Qt::Key_V,
              Qt::ShiftModifier | Qt::Key_Insert, Qt::ControlModifier | Qt::Key_Z});
        QCOMPARE(FEditor->Text(), QByteArray("first line\nsecond line"));
        QCOMPARE(FChanges->count(), 0);

        // Down goes to position 11 and End to 22. Shift+Left then selects the last letter, and
        // Ctrl+Shift+Left extends the selection back to 18, the start of the word, which gives
        // "line".
        Keys(FEditor, {Qt::Key_Down, Qt::Key_End, Qt::ShiftModifier | Qt::Key_Left,
                       Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Left});
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("line"));
        // The two cut keys follow the copy and must leave the text whole. The selection is still
        // in place for each of them, so a cut that ignored the read-only state would be noticed.
        Keys(FEditor, {Qt::ControlModifier | Qt::Key_C, Qt::ControlModifier | Qt::Key_X,
                       Qt::ShiftModifier | Qt::Key_Delete});
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line"));
        QCOMPARE(FEditor->Text(), QByteArray("first line\nsecond line"));
        Keys(FEditor, {Qt::ControlModifier | Qt::Key_Home,
                       Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_End});
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("first line\nsecond line"));
        // With the attribute off, the toolkit does not offer the widget to an input method, so
        // text cannot be composed into an editor that is only for viewing.
        QVERIFY(!FEditor->testAttribute(Qt::WA_InputMethodEnabled));
        QCOMPARE(FChanges->count(), 0);
    }

    // ---- Caret and selection by keys ---------------------------------------------------------

    void keysMoveTheCaret_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<qint64>("caret");
        const QByteArray lines("alpha beta\ngamma\n\ndelta epsilon");
        QTest::newRow("right") << lines << qint64(0)
                               << QList<QKeyCombination>{Qt::Key_Right, Qt::Key_Right} << qint64(2);
        QTest::newRow("right over the line break")
            << lines << qint64(10) << QList<QKeyCombination>{Qt::Key_Right} << qint64(11);
        QTest::newRow("left over the line break")
            << lines << qint64(11) << QList<QKeyCombination>{Qt::Key_Left} << qint64(10);
        QTest::newRow("home and end")
            << lines << qint64(13) << QList<QKeyCombination>{Qt::Key_End} << qint64(16);
        QTest::newRow("home") << lines << qint64(13) << QList<QKeyCombination>{Qt::Key_Home}
                              << qint64(11);
        QTest::newRow("ctrl+right by words")
            << lines << qint64(0) << QList<QKeyCombination>{Qt::ControlModifier | Qt::Key_Right}
            << qint64(6);
        QTest::newRow("ctrl+left by words")
            << lines << qint64(10) << QList<QKeyCombination>{Qt::ControlModifier | Qt::Key_Left}
            << qint64(6);
        QTest::newRow("down keeps the column")
            << lines << qint64(3) << QList<QKeyCombination>{Qt::Key_Down} << qint64(14);
        // The caret starts in column 3 of "gamma", has to stand in column 0 on the empty line, and
        // comes out at 18 + 3 = 21. The wanted column must outlive a row too short for it; taking
        // it from the caret each time would give 18.
        QTest::newRow("down through an empty line back to the column")
            << lines << qint64(14) << QList<QKeyCombination>{Qt::Key_Down, Qt::Key_Down}
            << qint64(21);
        QTest::newRow("up on the first row stays")
            << lines << qint64(3) << QList<QKeyCombination>{Qt::Key_Up} << qint64(3);
        QTest::newRow("down on the last row stays")
            << lines << qint64(20) << QList<QKeyCombination>{Qt::Key_Down} << qint64(20);
        QTest::newRow("ctrl+end") << lines << qint64(0)
                                  << QList<QKeyCombination>{Qt::ControlModifier | Qt::Key_End}
                                  << qint64(31);
        QTest::newRow("ctrl+home")
            << lines << qint64(20) << QList<QKeyCombination>{Qt::ControlModifier | Qt::Key_Home}
            << qint64(0);
        // The characters take 2, 3 and 4 bytes, so three steps to the right end at 9. A caret
        // stopping at any other offset would be inside a character, and an edit there would break
        // it into undecodable bytes.
        const QByteArray accents("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x");
        QTest::newRow("a character of several bytes is one step")
            << accents << qint64(0)
            << QList<QKeyCombination>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << qint64(9);
        QTest::newRow("a combining mark goes with its letter")
            << QByteArray("e\xCC\x81x") << qint64(0) << QList<QKeyCombination>{Qt::Key_Right}
            << qint64(3);
        // FF, FE and the zero byte are not text but each is shown as a placeholder of its own.
        // Three steps pass a, FF and FE and end at 3; neighbouring undecodable bytes are not taken
        // together.
        QTest::newRow("placeholders are one step each")
            << QByteArray("a\xFF\xFE\0b", 5) << qint64(0)
            << QList<QKeyCombination>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << qint64(3);
        QTest::newRow("left over a placeholder")
            << QByteArray("caf\xE9") << qint64(4) << QList<QKeyCombination>{Qt::Key_Left}
            << qint64(3);
    }
    void keysMoveTheCaret()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, start);
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(qint64, caret);
        // A fixed-pitch font, so that a column is a number of characters.
        FEditor->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        // The text is set after the font, and CaretAfter() then sets the starting position, so
        // nothing from an earlier row or font affects the column kept by Up and Down.
        FEditor->SetText(text);
        QCOMPARE(CaretAfter(FEditor, start, keys), caret);
        QVERIFY(!FEditor->HasSelection());
    }

    void shiftSelects()
    {
        FEditor->SetText("alpha beta\ngamma");
        FEditor->SetSelection(2, 2);
        // Shift+Right takes the caret to 3. Down then keeps the distance from the left edge, not
        // the number of characters: in this font, where letters differ in width, the end of "alp"
        // is nearest to the end of "ga", so the caret is expected at 13 and not at 14.
        Keys(FEditor, {Qt::ShiftModifier | Qt::Key_Right, Qt::ShiftModifier | Qt::Key_Down});
        QCOMPARE(FEditor->AnchorPosition(), 2);
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("pha beta\nga"));
        // Home moves only the caret, to 11, the start of the second line. The anchor stays at 2,
        // so the selection shrinks to the rest of the first line with its line break.
        Keys(FEditor, {Qt::ShiftModifier | Qt::Key_Home});
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("pha beta\n"));
        Keys(FEditor, {Qt::ControlModifier | Qt::Key_A});
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("alpha beta\ngamma"));
        Keys(FEditor, {Qt::Key_Left});
        QVERIFY(!FEditor->HasSelection());
    }

    // Page Down moves the caret a page on and the view with it; Ctrl+End shows the last line.
    void pagesAndTheEndStayInView()
    {
        QByteArray lines;
        // Each line ends in a break, so the text has 300 numbered lines and an empty one after
        // them. That is many times what the window shows, which leaves room to page without
        // meeting the end.
        for (int line = 0; line < 300; ++line)
            lines += "line " + QByteArray::number(line) + "\n";
        FEditor->SetText(lines);
        FEditor->SetSelection(0, 0);
        QCOMPARE(FEditor->FirstVisibleLine(), 0);
        // Rounded down to the rows that fit completely. The range checked below allows for a row
        // shown in part and for the rows a page may keep in common with the one before.
        const int rowsShown =
            int(FEditor->TextRect().height() / QFontMetricsF(FEditor->font()).lineSpacing());
        Keys(FEditor, {Qt::Key_PageDown});
        const qint64 line = FEditor->Store().LineOf(FEditor->CaretPosition());
        QVERIFY2(line >= rowsShown - 2 && line <= rowsShown + 1, qPrintable(QString::number(line)));
        QVERIFY(FEditor->FirstVisibleLine() > 0);
        // Scrolling and moving the caret are two steps, and this checks that they agree: wherever
        // the caret lands, its rectangle has to be wholly inside the area where text is drawn.
        QVERIFY(FEditor->TextRect().contains(FEditor->CaretRect()));

        Keys(FEditor, {Qt::ControlModifier | Qt::Key_End});
        QVERIFY(FEditor->FirstVisibleLine() > 250);
        QVERIFY(FEditor->TextRect().contains(FEditor->CaretRect()));
        Keys(FEditor, {Qt::Key_PageUp});
        QVERIFY(FEditor->TextRect().contains(FEditor->CaretRect()));
        Keys(FEditor, {Qt::ControlModifier | Qt::Key_Home});
        QCOMPARE(FEditor->FirstVisibleLine(), 0);
    }

    // ---- Editing and undo --------------------------------------------------------------------

    void deletingRemovesCharactersAndPlaceholders_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("caret");
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("backspace a placeholder")
            << QByteArray("caf\xE9!") << qint64(4) << int(Qt::Key_Backspace) << QByteArray("caf!");
        QTest::newRow("delete a placeholder")
            << QByteArray("a\xFF\xFE") << qint64(1) << int(Qt::Key_Delete) << QByteArray("a\xFE");
        QTest::newRow("backspace a zero byte")
            << QByteArray("a\0b", 3) << qint64(2) << int(Qt::Key_Backspace) << QByteArray("ab");
        QTest::newRow("backspace a character of four bytes")
            << QByteArray("x\xF0\x9F\x98\x80") << qint64(5) << int(Qt::Key_Backspace)
            << QByteArray("x");
        // Backspace and Delete differ on purpose for a letter with a combining mark. Backspace at
        // 3 removes only the mark's two bytes and leaves the e, while Delete at 0, in the next
        // row, takes letter and mark together, 3 bytes.
        QTest::newRow("backspace leaves the letter of a combining mark")
            << QByteArray("e\xCC\x81") << qint64(3) << int(Qt::Key_Backspace) << QByteArray("e");
        QTest::newRow("delete takes the letter with its mark")
            << QByteArray("e\xCC\x81x") << qint64(0) << int(Qt::Key_Delete) << QByteArray("x");
        QTest::newRow("backspace joins lines")
            << QByteArray("ab\ncd") << qint64(3) << int(Qt::Key_Backspace) << QByteArray("abcd");
        QTest::newRow("delete joins lines")
            << QByteArray("ab\ncd") << qint64(2) << int(Qt::Key_Delete) << QByteArray("abcd");
    }
    void deletingRemovesCharactersAndPlaceholders()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, caret);
        QFETCH(int, key);
        QFETCH(QByteArray, after);
        // SetText() gives the exact bytes, decodable or not. The expected value is again bytes, so
        // a deletion that removed half a character or a neighbouring byte shows up in the
        // comparison.
        FEditor->SetText(text);
        FEditor->SetSelection(caret, caret);
        QTest::keyClick(FEditor, Qt::Key(key));
        QCOMPARE(FEditor->Text(), after);
    }

    // The same keys in the toolkit's own text widget and in the editor give the same texts,
    // undo after undo, and back again with redo.
    void undoGroupsAsTheToolkitDoes()
    {
        QPlainTextEdit reference;
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference));
        // Runs one action on both widgets before the next, as each line of the script is given.
        // The casts to QWidget give both calls the same argument type and keep the action from
        // using anything that only one of the two has.
        const auto both = [&](auto act) {
            act(static_cast<QWidget *>(&reference));
            act(static_cast<QWidget *>(FEditor));
        };
        both([](QWidget *w) { QTest::keyClicks(w, "ab cd"); });
        both([](QWidget *w) { QTest::keyClick(w, Qt::Key_Return); });
        both([](QWidget *w) { QTest::keyClicks(w, "ef"); });
        both([](QWidget *w) { Keys(w, {Qt::Key_Backspace, Qt::Key_Backspace}); });
        both([](QWidget *w) { QTest::keyClicks(w, "gh"); });
        both([](QWidget *w) { Keys(w, {Qt::Key_Left}); });
        both([](QWidget *w) { QTest::keyClicks(w, "ij"); });
        both([](QWidget *w) { Keys(w, {Qt::Key_End}); });
        both([](QWidget *w) { QTest::keyClicks(w, "kl"); });
        // At this point the second line reads "gijhkl". Home and Shift+Right select the g, and
        // typing XY puts the line at "XYijhkl". The replaced character and the typed ones form the
        // last steps to undo, the case where the grouping is least obvious.
        both([](QWidget *w) { Keys(w, {Qt::Key_Home, Qt::ShiftModifier | Qt::Key_Right}); });
        both([](QWidget *w) { QTest::keyClicks(w, "XY"); });
        const auto text = [&] { return FEditor->toPlainText(); };
        const QString final = text();
        QCOMPARE(final, reference.toPlainText());

        QStringList referenceSteps;
        QStringList steps;
        // Takes the toolkit's widget back to the start and notes the text after each step. The
        // number of steps is not written down anywhere: it is the widget that decides how many
        // there are, and the editor must have the same number with the same texts.
        while (reference.document()->isUndoAvailable()) {
            reference.undo();
            referenceSteps << reference.toPlainText();
        }
        while (FEditor->CanUndo()) {
            QTest::keyClick(FEditor, Qt::Key_Z, Qt::ControlModifier);
            steps << text();
        }
        QCOMPARE(steps, referenceSteps);
        // After n undos the text is that of the last entry, so the first redo must give the entry
        // before it. For three steps the loop checks entries 1 and 0, and the redo after the loop
        // has to bring back the final text, which is not in the list.
        for (qsizetype k = referenceSteps.size() - 2; k >= 0; --k) {
            QTest::keyClick(FEditor, Qt::Key_Y, Qt::ControlModifier);
            QCOMPARE(text(), referenceSteps[k]);
        }
        QTest::keyClick(FEditor, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(text(), final);
    }

    // Deletes and Backspaces in a row are one step only over text that went in as one run (typed
    // in one go, or loaded), and typing after an undo joins the step before it only where nothing
    // went in between: the toolkit's widget and the editor, given the same text and the same
    // keys ("=" types the rest), go back through the same texts.
    void undoStepsFollowHowTheTextWentIn_data()
    {
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("deletes over loaded text")
            << "loaded text" << QStringList{"Delete", "Delete", "Delete"};
        // Typing XY in the middle gives "abXYcd", whose letters went in as two runs lying in three
        // pieces: ab, XY, cd. Five Deletes from the start cross both borders, so the widget's way
        // of splitting them into steps becomes visible.
        QTest::newRow("deletes over text typed in two runs")
            << "" << QStringList{"=abcd",  "Left",   "Left",   "=XY",    "Home",
                                 "Delete", "Delete", "Delete", "Delete", "Delete"};
        QTest::newRow("backspaces over text typed in two runs")
            << "" << QStringList{"=abcd",     "Left",      "Left",      "=XY",       "End",
                                 "Backspace", "Backspace", "Backspace", "Backspace", "Backspace"};
        // The text becomes "oneABC two" and the caret goes back to 2. The five Deletes take the e,
        // then ABC, then the blank, so they begin and end in loaded text with a typed run between.
        QTest::newRow("deletes over loaded and typed text")
            << "one two"
            << QStringList{"Right", "Right",  "Right",  "=ABC",   "Left",   "Left",  "Left",
                           "Left",  "Delete", "Delete", "Delete", "Delete", "Delete"};
        QTest::newRow("typing on after an undo")
            << "" << QStringList{"=abc", "Backspace", "Ctrl+Z", "=d"};
        QTest::newRow("typing on after an undone line break")
            << "" << QStringList{"=ab", "Return", "Ctrl+Z", "=c"};
        QTest::newRow("deleting on after an undo")
            << "abcdef" << QStringList{"Delete", "Delete", "=x", "Ctrl+Z", "Delete"};
        // The paste puts in a copy of c, which makes "abcc", and typing goes on right after it to
        // "abccdef". The pasted letter touches typed text on both sides, so position alone cannot
        // tell which step it belongs to.
        QTest::newRow("typing, a paste, typing")
            << "" << QStringList{"=abc", "Shift+Left", "Ctrl+C", "Right", "Ctrl+V", "=def"};
        QTest::newRow("two Ctrl+Backspace")
            << "one two three" << QStringList{"Ctrl+End", "Ctrl+Backspace", "Ctrl+Backspace"};
        QTest::newRow("cut, typing, a paste")
            << "one two three"
            << QStringList{"Ctrl+Right", "Shift+Ctrl+Right", "Ctrl+X", "=xy", "Ctrl+V"};
        QTest::newRow("typing over a selection, then on")
            << "one two" << QStringList{"Shift+Ctrl+Right", "=x", "=y", "Left", "=z"};
        // Delete at 3 removes d and Backspace then removes c, leaving "abef". The two removals
        // adjoin but go in opposite directions, which decides whether they can share a step.
        QTest::newRow("a Delete and a Backspace that touch")
            << "abcdef" << QStringList{"Right", "Right", "Right", "Delete", "Backspace"};
        QTest::newRow("Backspaces over a line break")
            << "ab\ncd" << QStringList{"Down", "Home", "Backspace", "Backspace", "Backspace"};
        // Neither key has anything to remove here, so the text stays "ab". What is compared is
        // that such a key leaves the same history in both widgets.
        QTest::newRow("Ctrl+Backspace at the start, Ctrl+Delete at the end")
            << "ab" << QStringList{"Ctrl+Backspace", "End", "Ctrl+Delete"};
    }
    void undoStepsFollowHowTheTextWentIn()
    {
        QFETCH(QString, loaded);
        QFETCH(QStringList, actions);
        QPlainTextEdit reference;
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference));
        reference.setPlainText(loaded);
        reference.moveCursor(QTextCursor::Start);
        FEditor->SetText(loaded.toUtf8());
        FEditor->SetSelection(0, 0);
        // One widget gets the whole list before the other starts. Copies and pastes go through the
        // one system clipboard, so this order makes each widget paste what it copied itself.
        for (QWidget *widget :
             {static_cast<QWidget *>(&reference), static_cast<QWidget *>(FEditor)})
            for (const QString &action : actions) {
                // The equals sign marks text to type; anything else is the name of a key. A name
                // could otherwise not be told from text, since "Delete" might be either.
                if (action.startsWith(u'='))
                    QTest::keyClicks(widget, action.mid(1));
                else
                    Keys(widget, {QKeySequence(action)[0]});
            }
        QCOMPARE(FEditor->toPlainText(), reference.toPlainText());
        // The texts undo goes back through, with the caret after each.
        QStringList referenceSteps;
        QStringList steps;
        // The caret's position is attached to each text behind a bar, so one comparison of lists
        // covers both. Positions can be compared directly because the texts are ASCII, where a
        // UTF-16 unit and a byte count the same.
        while (reference.document()->isUndoAvailable()) {
            reference.undo();
            referenceSteps << reference.toPlainText() + u'|' +
                                  QString::number(reference.textCursor().position());
        }
        while (FEditor->CanUndo()) {
            FEditor->Undo();
            steps << FEditor->toPlainText() + u'|' + QString::number(FEditor->CaretPosition());
        }
        QCOMPARE(steps, referenceSteps);
    }

    // Delete takes a character with what joins it, as the toolkit's widget finds its end, also
    // where its parts went in by separate keys; one undo gives back exactly its bytes, and redo
    // takes them again. (The toolkit's widget undoes such a Delete a part at a time, its first
    // undo giving back a mark or half a flag alone; the editor does not copy that.)
    void deleteOfACharacterTypedInPartsUndoesInOneStep_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");
        QTest::newRow("a combining mark after its letter")
            << QStringLiteral("h") << QStringLiteral("\u0301");
        QTest::newRow("a variation selector after its emoji")
            << QStringLiteral("\u2764") << QStringLiteral("\uFE0F");
        QTest::newRow("the second half of a flag")
            << QString::fromUcs4(U"\U0001F1EA") << QString::fromUcs4(U"\U0001F1E9");
        QTest::newRow("a mark after a letter outside the first plane")
            << QString::fromUcs4(U"\U0001D465") << QStringLiteral("\u0301\uFE0F");
    }
    void deleteOfACharacterTypedInPartsUndoesInOneStep()
    {
        QFETCH(QString, first);
        QFETCH(QString, then);
        QPlainTextEdit reference;
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference));
        // The character's first part and a letter after it, then the rest of the character.
        for (QWidget *widget :
             {static_cast<QWidget *>(&reference), static_cast<QWidget *>(FEditor)}) {
            TypeText(first + u'z')(widget);
            Press(QStringLiteral("Left"))(widget);
            TypeText(then)(widget);
            Press(QStringLiteral("Home Delete"))(widget);
        }
        QCOMPARE(FEditor->toPlainText(), QStringLiteral("z"));
        QCOMPARE(reference.toPlainText(), QStringLiteral("z"));

        const QByteArray whole = (first + then + u'z').toUtf8();
        const qint64 characterEnd = (first + then).toUtf8().size();
        FEditor->Undo();
        QCOMPARE(FEditor->Text(), whole);
        QCOMPARE(FEditor->CaretPosition(), characterEnd);
        FEditor->Redo();
        QCOMPARE(FEditor->Text(), QByteArray("z"));
        FEditor->Undo();
        QCOMPARE(FEditor->Text(), whole);
        // The step before is the typing of the rest.
        FEditor->Undo();
        QCOMPARE(FEditor->Text(), (first + u'z').toUtf8());
    }

    // Undo and redo are user edits: each is one change event.
    void undoIsAChange()
    {
        // The three letters are typed without a break and so form one step: a single undo takes
        // them all away and a single redo brings them back, each with one event.
        QTest::keyClicks(FEditor, "abc");
        FEditor->SetModified(false);
        FChanges->clear();
        // The flag was cleared just before, so only the undo can have set it again. Going back in
        // the history still leaves a text that differs from what was last marked as unmodified.
        FEditor->Undo();
        QCOMPARE(FChanges->count(), 1);
        QVERIFY(FEditor->Modified());
        FEditor->Redo();
        QCOMPARE(FChanges->count(), 2);
        QCOMPARE(FEditor->Text(), QByteArray("abc"));
    }

    // ---- Clipboard ---------------------------------------------------------------------------

    // Bytes that are not UTF-8 survive a copy and paste in the program; other programs get
    // text. Cut, copy and paste answer to the usual keys and to Shift+Del, Ctrl+Ins, Shift+Ins.
    void clipboardKeepsTheBytes()
    {
        // Ten bytes, among them E9, which is no valid UTF-8 before a blank, and a zero byte. The
        // length is given because the literal contains a zero.
        FEditor->SetText(QByteArray("caf\xE9 \0 end", 10));
        FEditor->SetSelection(0, 6);
        Keys(FEditor, {Qt::ControlModifier | Qt::Key_C});
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // The clipboard holds two forms of the selection: the raw bytes under the editor's own
        // type, and text, in which the undecodable byte has become U+FFFD. Pasting the second form
        // would put three bytes in place of one, so within the program the first must be
        // preferred.
        QCOMPARE(data->data(TEditControl::BytesMimeType), QByteArray("caf\xE9 \0", 6));
        QCOMPARE(data->text(), QString::fromUtf8(QByteArray("caf\xE9 \0", 6)));
        Keys(FEditor, {Qt::ControlModifier | Qt::Key_End, Qt::ControlModifier | Qt::Key_V});
        QCOMPARE(FEditor->Text(), QByteArray("caf\xE9 \0 endcaf\xE9 \0", 16));

        // Shift+Delete cuts the first three bytes, which leaves 13. Shift+Insert at the end then
        // puts "caf" back and gives 16, showing that the cut also filled the clipboard.
        FEditor->SetSelection(0, 3);
        Keys(FEditor, {Qt::ShiftModifier | Qt::Key_Delete});
        QCOMPARE(FEditor->Text(), QByteArray("\xE9 \0 endcaf\xE9 \0", 13));
        Keys(FEditor, {Qt::Key_End, Qt::ShiftModifier | Qt::Key_Insert});
        QCOMPARE(FEditor->Text(), QByteArray("\xE9 \0 endcaf\xE9 \0"
                                             "caf",
                                             16));
        FEditor->SetSelection(0, 1);
        Keys(FEditor, {Qt::ControlModifier | Qt::Key_Insert});
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(TEditControl::BytesMimeType),
                 QByteArray("\xE9"));

        // Text from another program comes in as UTF-8, its line breaks as the editor's.
        QGuiApplication::clipboard()->setText(QStringLiteral("x\r\ny\u00E9"));
        // The clipboard's new content has no raw bytes, so the paste has to fall back on the text.
        // CR LF arrives as the single break of the editor, and the accented letter as two bytes.
        FEditor->SetText("");
        Keys(FEditor, {Qt::ControlModifier | Qt::Key_V});
        QCOMPARE(FEditor->Text(), QByteArray("x\ny\xC3\xA9"));
    }

    // Other programs find the text in each type they ask for, and its bytes are put together
    // only when one asks: copying, and what the toolkit's clipboards look at when the data is
    // set (the types listed, whether each is held), build nothing.
    void clipboardOffersTextTypesWhenAsked()
    {
        const QByteArray bytes("caf\xE9 \xC3\xA9\n\xF0\x9F\x98\x80 \xED\xA0\x80!");
        const QByteArray utf8("caf\xEF\xBF\xBD \xC3\xA9\n\xF0\x9F\x98\x80 "
                              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!");
        FEditor->SetText(bytes + "tail");
        FEditor->SetSelection(0, bytes.size());
        Keys(FEditor, {Qt::ControlModifier | Qt::Key_C});
        const auto *data =
            dynamic_cast<const TTextMimeData *>(QGuiApplication::clipboard()->mimeData());
        QVERIFY(data);
        const QString plain = QStringLiteral("text/plain");
        const QString withCharset = QStringLiteral("text/plain;charset=utf-8");
        const QString own = QString::fromLatin1(TEditControl::BytesMimeType);
        QCOMPARE(data->formats(), (QStringList{plain, withCharset, own}));
        for (const QString &format : {plain, withCharset, own})
            QVERIFY(data->hasFormat(format));
        QVERIFY(!data->hasFormat(QStringLiteral("text/html")));
        QVERIFY(data->hasText());
        QCOMPARE(data->Renderings(), 0);

        // Each type once, each when asked.
        QCOMPARE(data->data(withCharset), utf8);
        QCOMPARE(data->Renderings(), 1);
        QCOMPARE(data->data(plain), utf8);
        QCOMPARE(data->text(), QString::fromUtf8(utf8));
        QCOMPARE(data->data(own), bytes);
        QCOMPARE(data->data(QStringLiteral("text/html")), QByteArray());
        // The copy keeps its text after the editor's has changed.
        FEditor->SelectAll();
        Keys(FEditor, {Qt::Key_Delete});
        QCOMPARE(data->data(withCharset), utf8);
    }

    // The program's own text pastes as the pieces it is made of: a copy of a large text pasted
    // after it, or a cut pasted back, grows the store's buffers by nothing like its size, builds
    // none of the clipboard's types, and is one undoable step.
    void ownTextPastesWithoutACopy_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("copy, paste at the end") << false;
        QTest::newRow("cut, paste back") << true;
    }
    void ownTextPastesWithoutACopy()
    {
        QFETCH(bool, cut);
        const QByteArray text = QByteArray("caf\xE9 line of text\n").repeated(400000) + "end";
        FEditor->SetText(text);
        const qint64 buffers = FEditor->Store().BufferBytes();
        Keys(FEditor,
             {Qt::ControlModifier | Qt::Key_A, Qt::ControlModifier | (cut ? Qt::Key_X : Qt::Key_C),
              Qt::ControlModifier | Qt::Key_End, Qt::ControlModifier | Qt::Key_V});
        const QByteArray expected = cut ? text : text + text;
        QVERIFY(FEditor->Text() == expected);
        QCOMPARE(FEditor->Store().LineCount(), (cut ? 1 : 2) * 400000 + 1);
        QVERIFY2(FEditor->Store().BufferBytes() - buffers < 64 * 1024,
                 qPrintable(QString::number(FEditor->Store().BufferBytes() - buffers)));
        const auto *data =
            dynamic_cast<const TTextMimeData *>(QGuiApplication::clipboard()->mimeData());
        QVERIFY(data);
        QCOMPARE(data->Renderings(), 0);
        FEditor->Undo();
        QVERIFY(FEditor->Text() == (cut ? QByteArray() : text));
        FEditor->Redo();
        QVERIFY(FEditor->Text() == expected);
        QVERIFY(FEditor->Store().CheckInvariants().isEmpty());
    }

    // A paste of the program's own text beyond the capacity is refused before any of it is
    // copied: nothing is put together, nothing changes, the box says why.
    void ownTextBeyondTheCapacityIsRefusedFirst()
    {
        QStringList boxes;
        auto previous =
            TErrorBox::SetPresenter([&](const QString &, const QString &text) { boxes << text; });
        const auto restore = qScopeGuard([&] { TErrorBox::SetPresenter(previous); });
        const QByteArray text = QByteArray("line\n").repeated(100000);
        FEditor->SetText(text);
        // Room for the text twice over as a file, CR LF between lines, less one byte.
        FEditor->SetCapacity(2 * (text.size() + text.count('\n')) - 1);
        const qint64 buffers = FEditor->Store().BufferBytes();
        FChanges->clear();
        Keys(FEditor, {Qt::ControlModifier | Qt::Key_A, Qt::ControlModifier | Qt::Key_C,
                       Qt::ControlModifier | Qt::Key_End, Qt::ControlModifier | Qt::Key_V});
        QCOMPARE(boxes, QStringList{QStringLiteral("Text exceeds memo capacity.")});
        QVERIFY(FEditor->Text() == text);
        QCOMPARE(FChanges->count(), 0);
        QCOMPARE(FEditor->Store().BufferBytes(), buffers);
        const auto *data =
            dynamic_cast<const TTextMimeData *>(QGuiApplication::clipboard()->mimeData());
        QVERIFY(data);
        QCOMPARE(data->Renderings(), 0);
        // What fits still goes in.
        FEditor->SetCapacity(2 * (text.size() + text.count('\n')));
        Keys(FEditor, {Qt::ControlModifier | Qt::Key_V});
        QVERIFY(FEditor->Text() == text + text);
    }

    // ---- Mouse -------------------------------------------------------------------------------

    void mouseSetsCaretAndSelects()
    {
        FEditor->SetText("alpha beta gamma\nsecond line here");
        const QRect text = FEditor->TextRect();
        const QFontMetricsF metrics(FEditor->font());
        // Both heights are the middle of a row, where a small error in the font's measures cannot
        // move the click to a neighbouring row. The second is one line spacing below the first.
        const int firstRow = text.top() + int(metrics.height() / 2);
        const int secondRow = firstRow + int(metrics.lineSpacing());
        // The width of "alpha be" gives the boundary before position 8. Cutting it to a whole
        // pixel may put the click slightly to the left, but still nearer to 8 than to 7.
        const QPoint inBeta(text.left() + int(metrics.horizontalAdvance("alpha be")), firstRow);
        QTest::mouseClick(FEditor, Qt::LeftButton, {}, inBeta);
        QCOMPARE(FEditor->CaretPosition(), 8);

        // Shift keeps the anchor at 8 and moves the caret to the click, 17 + 6 = 23. The selection
        // runs over the line break and ends after "second".
        QTest::mouseClick(
            FEditor, Qt::LeftButton, Qt::ShiftModifier,
            QPoint(text.left() + int(metrics.horizontalAdvance("second")), secondRow));
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("ta gamma\nsecond"));

        // The double click starts a new selection from the word under the pointer, whatever was
        // selected before. It also begins the interval in which the click below counts as a third.
        QTest::mouseDClick(FEditor, Qt::LeftButton, {}, inBeta);
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("beta"));
        // A third click soon after selects the line with its line break.
        QTest::mouseClick(FEditor, Qt::LeftButton, {}, inBeta);
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("alpha beta gamma\n"));

        // Dragging selects.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mousePress(FEditor, Qt::LeftButton, {}, QPoint(text.left() + 1, firstRow));
        // This event is built by hand so that it says the left button is held. Going straight down
        // from the start of one line to the start of the next selects the first line with its
        // break and nothing of the second.
        QMouseEvent move(QEvent::MouseMove, QPointF(text.left() + 1, secondRow),
                         FEditor->mapToGlobal(QPointF(text.left() + 1, secondRow)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(FEditor, &move);
        QTest::mouseRelease(FEditor, Qt::LeftButton, {}, QPoint(text.left() + 1, secondRow));
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("alpha beta gamma\n"));
    }

    // After a double click, dragging selects on by whole words; after a triple click, by whole
    // lines; either way the word or line first clicked stays selected.
    void dragAfterADoubleOrTripleClickSelectsWholeWordsOrLines()
    {
        const QByteArray text("alpha beta gamma delta\nsecond line here\nthird");
        FEditor->SetText(text);
        const QPoint inBeta = PointOf(FEditor, 7);
        SendMouse(FEditor, QEvent::MouseButtonPress, inBeta);
        SendMouse(FEditor, QEvent::MouseButtonDblClick, inBeta);
        SendMouse(FEditor, QEvent::MouseMove, PointOf(FEditor, 21)); // in "delta", near its end
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("beta gamma delta"));
        QCOMPARE(FEditor->AnchorPosition(), 6);
        SendMouse(FEditor, QEvent::MouseMove, PointOf(FEditor, 2)); // in "alpha"
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("alpha beta"));
        QCOMPARE(FEditor->AnchorPosition(), 10);
        SendMouse(FEditor, QEvent::MouseMove, PointOf(FEditor, 8)); // back in "beta"
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("beta"));
        SendMouse(FEditor, QEvent::MouseButtonRelease, PointOf(FEditor, 8));

        // The third click, on the second line.
        const QPoint onSecondLine = PointOf(FEditor, 26);
        SendMouse(FEditor, QEvent::MouseButtonPress, onSecondLine);
        SendMouse(FEditor, QEvent::MouseButtonDblClick, onSecondLine);
        SendMouse(FEditor, QEvent::MouseButtonRelease, onSecondLine);
        SendMouse(FEditor, QEvent::MouseButtonPress, onSecondLine);
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("second line here\n"));
        SendMouse(FEditor, QEvent::MouseMove, PointOf(FEditor, 42)); // in "third"
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("second line here\nthird"));
        SendMouse(FEditor, QEvent::MouseMove, PointOf(FEditor, 3)); // in the first line
        QCOMPARE(FEditor->SelectedBytes(),
                 QByteArray("alpha beta gamma delta\nsecond line here\n"));
        QCOMPARE(FEditor->CaretPosition(), 0);
        SendMouse(FEditor, QEvent::MouseButtonRelease, PointOf(FEditor, 3));
        // A plain drag afterwards selects by characters again.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        SendMouse(FEditor, QEvent::MouseButtonPress, PointOf(FEditor, 41));
        SendMouse(FEditor, QEvent::MouseMove, PointOf(FEditor, 43));
        SendMouse(FEditor, QEvent::MouseButtonRelease, PointOf(FEditor, 43));
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("hi"));
    }

    // Dragging the selection moves it, with Ctrl copies it, within the editor, into another
    // editor or to another program; a drop from another program goes in where it lands; a
    // read-only editor lets its selection be copied away but takes no drop. A move or copy within
    // one editor, and each side of a move between two, is one undoable step; the caret is after
    // the dropped text, nothing selected.
    void dragAndDropMovesOrCopiesText_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("drags");
        const QByteArray text("alpha beta gamma\ndelta");
        QTest::newRow("move within, forward")
            << "within" << QByteArray("alpha gamma\ndebeta lta") << QByteArray() << 1;
        QTest::newRow("move within, backward")
            << "within backward" << QByteArray("beta alpha gamma\ndelta") << QByteArray() << 1;
        QTest::newRow("copy within")
            << "within ctrl" << QByteArray("alpha beta gamma\ndebeta lta") << QByteArray() << 1;
        QTest::newRow("onto its own selection") << "own selection" << text << QByteArray() << 1;
        QTest::newRow("a click on the selection without dragging")
            << "click" << text << QByteArray() << 0;
        QTest::newRow("move to another editor")
            << "other" << QByteArray("alpha gamma\ndelta") << QByteArray("xbeta y") << 1;
        QTest::newRow("copy to another editor")
            << "other ctrl" << text << QByteArray("xbeta y") << 1;
        QTest::newRow("to a read-only editor")
            << "other read-only" << text << QByteArray("xy") << 1;
        QTest::newRow("from a read-only editor")
            << "read-only other" << text << QByteArray("xbeta y") << 1;
        QTest::newRow("from another program")
            << "program" << text << QByteArray("xdrop\nped y") << 0;
        QTest::newRow("from another program that hands over nothing")
            << "program, nothing read" << text << QByteArray() << 0;
        QTest::newRow("beyond the capacity") << "other capacity" << text << QByteArray("xy") << 1;
    }
    void dragAndDropMovesOrCopiesText()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, target);
        QFETCH(int, drags);
        const QByteArray text("alpha beta gamma\ndelta");
        FEditor->SetText(text);
        FEditor->SetSelection(6, 11); // "beta "
        TWindow other(QSize(300, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&other.Window));
        other.Editor->SetText("xy");
        QSignalSpy otherChanges(other.Editor, &TEditControl::OnChange);
        QStringList boxes;
        auto previous = TErrorBox::SetPresenter(
            [&](const QString &, const QString &message) { boxes << message; });
        const Qt::KeyboardModifiers keys =
            how.endsWith(QLatin1String("ctrl")) ? Qt::ControlModifier : Qt::NoModifier;
        if (how.endsWith(QLatin1String("read-only")))
            other.Editor->SetReadOnly(true);
        if (how.startsWith(QLatin1String("read-only")))
            FEditor->SetReadOnly(true);
        if (how.endsWith(QLatin1String("capacity")))
            other.Editor->SetCapacity(4);
        FChanges->clear();

        if (how.startsWith(QLatin1String("program"))) {
            // A program whose data cannot be read offers text but hands over nothing: neither
            // the drag nor the drop is taken (as the toolkit's text widget takes none), so that
            // it keeps its text.
            const bool nothing = how == "program, nothing read";
            QMimeData data;
            data.setText(nothing ? QString() : QStringLiteral("drop\r\nped "));
            const QPoint at = PointOf(other.Editor, 1);
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(other.Editor, &enter);
            QCOMPARE(enter.isAccepted(), !nothing);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(other.Editor, &drop);
            QCOMPARE(drop.isAccepted(), !nothing);
        } else if (how == "click") {
            TDropAt never(other.Editor, QPoint());
            const QPoint inBeta = PointOf(FEditor, 8);
            SendMouse(FEditor, QEvent::MouseButtonPress, inBeta);
            SendMouse(FEditor, QEvent::MouseButtonRelease, inBeta);
            QCOMPARE(never.Drags, 0);
            QCOMPARE(FEditor->CaretPosition(), 8);
            QVERIFY(!FEditor->HasSelection());
        } else {
            QWidget *to = how.startsWith(QLatin1String("within")) || how == "own selection"
                              ? static_cast<QWidget *>(FEditor)
                              : other.Editor;
            const QPoint at = how == "within backward" ? PointOf(FEditor, 0)
                              : how == "own selection" ? PointOf(FEditor, 8)
                              : to == FEditor          ? PointOf(FEditor, 19)
                                                       : PointOf(other.Editor, 1);
            TDropAt drop(to, at, keys);
            DragSelection(FEditor);
            QCOMPARE(drop.Drags, drags);
        }
        TErrorBox::SetPresenter(previous);

        QCOMPARE(FEditor->Text(), source);
        QCOMPARE(other.Editor->Text(), target.isEmpty() ? QByteArray("xy") : target);
        if (how == "other capacity")
            QCOMPARE(boxes, QStringList{QStringLiteral("Text exceeds memo capacity.")});
        else
            QCOMPARE(boxes, QStringList());
        // Each editor whose text changed: one change, undone in one step, the caret after the
        // dropped text.
        QCOMPARE(FChanges->count(), source == text ? 0 : 1);
        QCOMPARE(otherChanges.count(), other.Editor->Text() == "xy" ? 0 : 1);
        if (how.startsWith(QLatin1String("within"))) {
            QVERIFY(!FEditor->HasSelection());
            QCOMPARE(FEditor->CaretPosition(), source.lastIndexOf("beta ") + 5);
        }
        if (source != text) {
            FEditor->Undo();
            QCOMPARE(FEditor->Text(), text);
        }
        if (other.Editor->Text() != "xy") {
            QVERIFY(!other.Editor->HasSelection());
            QCOMPARE(other.Editor->CaretPosition(), other.Editor->Text().lastIndexOf('y'));
            other.Editor->Undo();
            QCOMPARE(other.Editor->Text(), QByteArray("xy"));
        }
    }

    // Dragging past the bottom scrolls on and selects on while the button is held; the wheel
    // scrolls without moving the caret.
    void dragAndWheelScroll()
    {
        QByteArray lines;
        for (int line = 0; line < 200; ++line)
            lines += "line " + QByteArray::number(line) + "\n";
        FEditor->SetText(lines);
        FEditor->SetSelection(0, 0);
        const QRect text = FEditor->TextRect();
        // The press is just left of the text on the first row, which sets the anchor to 0. The
        // anchor is checked again at the end, to show that scrolling under a held button does not
        // move it.
        QTest::mousePress(FEditor, Qt::LeftButton, {}, QPoint(text.left() - 2, text.top() + 2));
        // Twenty pixels below the editor's lower edge. One move event goes there and no other
        // follows, so any further scrolling has to come from the editor itself while the button
        // stays down.
        const QPoint below(text.left() + 2, FEditor->height() + 20);
        QMouseEvent move(QEvent::MouseMove, below, FEditor->mapToGlobal(below), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(FEditor, &move);
        const int rowsShown = int(text.height() / QFontMetricsF(FEditor->font()).lineSpacing());
        // Keeps the event loop running until five lines have gone by, and fails only after the
        // macro's time limit. A fixed wait would depend on how fast the machine is.
        QTRY_VERIFY(FEditor->FirstVisibleLine() >= 5);
        QTest::mouseRelease(FEditor, Qt::LeftButton, {}, below);
        const qint64 top = FEditor->FirstVisibleLine();
        QTest::qWait(200);
        QCOMPARE(FEditor->FirstVisibleLine(), top); // no more scrolling once released
        QCOMPARE(FEditor->AnchorPosition(), 0);
        QVERIFY(FEditor->Store().LineOf(FEditor->CaretPosition()) >= rowsShown + 4);

        FEditor->SetSelection(0, 0);
        // An angle of -120 is one notch of a wheel turned towards the user, and a notch moves as
        // many lines as the system setting says. The expected number comes from that setting and
        // is not fixed here.
        QWheelEvent wheel(QPointF(50, 50), FEditor->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(FEditor, &wheel);
        QCOMPARE(FEditor->FirstVisibleLine(), QApplication::wheelScrollLines());
        QCOMPARE(FEditor->CaretPosition(), 0);
    }

    // The wheel, a touchpad, the page keys and clicks below the text move the view and the caret
    // as in the toolkit's text widget of the same size: turns of any size add up, no event moves
    // more than a page, the view stops with the last page full, Page Down and Page Up keep the
    // caret's height on screen, and a click below the last line goes to the end of the text.
    void scrollingAsTheToolkitScrolls_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<TInput>("input");
        // Makes an input that sends the same wheel event a given number of times. Angles are in
        // the toolkit's units, 120 to a notch; a pixel distance marks the event as one of a
        // touchpad, and then it is also given a scroll phase, which a wheel does not have.
        const auto wheel = [](int events, QPoint angle, QPoint pixels,
                              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            return TInput([=](QWidget *widget) {
                for (int k = 0; k < events; ++k) {
                    QWheelEvent event(QPointF(50, 50), widget->mapToGlobal(QPointF(50, 50)), pixels,
                                      angle, Qt::NoButton, modifiers,
                                      pixels.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate,
                                      false);
                    QApplication::sendEvent(widget, &event);
                }
            });
        };
        // Eight turns of 15 add up to -120, one full notch. An editor that rounded each event by
        // itself would drop all eight, since 15 is far less than a line.
        QTest::newRow("a fine wheel") << 400 << wheel(8, {0, -15}, {});
        QTest::newRow("a touchpad") << 400 << wheel(20, {0, -15}, {0, -12});
        QTest::newRow("a touchpad, down then up") << 400 << TInput([=](QWidget *widget) {
            wheel(11, {0, -40}, {0, -30})(widget);
            wheel(3, {0, 25}, {0, 20})(widget);
        });
        QTest::newRow("the wheel far down") << 400 << wheel(300, {0, -120}, {});
        // Ten notches in one event, which at the usual three lines a notch would be 30 lines. The
        // limit of a page applies to the event as a whole, so the view goes on from the last text
        // the user saw.
        QTest::newRow("a wheel turned fast, a page at most") << 400 << wheel(1, {0, -1200}, {});
        QTest::newRow("Ctrl with the wheel, a page")
            << 400 << wheel(2, {0, -120}, {}, Qt::ControlModifier);
        QTest::newRow("a sideways wheel") << 400 << wheel(3, {-120, 0}, {});
        QTest::newRow("a short text") << 5 << wheel(3, {0, -120}, {});
        // Thirty names are written without a gap and then parted by replacing "nP" with "n P",
        // which occurs only where one name ends and the next begins. Press() needs the blanks to
        // tell them apart.
        QTest::newRow("Page Down 30 times") << 400
                                            << Press(QStringLiteral("PgDown").repeated(30).replace(
                                                   QStringLiteral("nP"), QStringLiteral("n P")));
        QTest::newRow("Page Down, Page Up")
            << 400 << Press(QStringLiteral("Down Down PgDown PgDown PgUp"));
        QTest::newRow("Page Down, Shift+Page Down")
            << 400 << Press(QStringLiteral("Down PgDown Shift+PgDown"));
        QTest::newRow("Page Down at the end")
            << 40 << Press(QStringLiteral("PgDown PgDown PgDown"));
        QTest::newRow("Page Up at the start") << 400 << Press(QStringLiteral("Down Down PgUp"));
        QTest::newRow("Ctrl+End, Page Up") << 400 << Press(QStringLiteral("Ctrl+End PgUp PgUp"));
    }
    void scrollingAsTheToolkitScrolls()
    {
        QFETCH(int, lines);
        QFETCH(TInput, input);
        QString text;
        for (int line = 0; line < lines; ++line)
            text += QStringLiteral("line %1\n").arg(line);
        FEditor->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        QPlainTextEdit reference;
        reference.setFont(FEditor->font());
        // Scroll bars would take room from the text, changing the page height and, with wrapping,
        // the rows. The editor has none, so the widget's are switched off too.
        reference.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        reference.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The editor's frame is a pixel wider than the widget's: the texts get the same height.
        const int frames = FEditor->frameWidth() - reference.frameWidth();
        reference.resize(FEditor->size() - 2 * QSize(frames, frames));
        reference.setPlainText(text);
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference));
        // Guards the comparison itself: the number of rows in a page follows from this height. If
        // it differed, the checks below would fail for a reason that has nothing to do with
        // scrolling.
        QCOMPARE(reference.viewport()->height() - 4, FEditor->TextRect().height());
        FEditor->SetText(text.toUtf8());
        FEditor->SetSelection(0, 0);

        reference.setFocus();
        // Wheel events and clicks on the toolkit's widget belong to its viewport, the inner widget
        // that shows the text. Keys that the viewport does not take are passed on to the widget
        // around it, so one receiver serves for all inputs.
        input(reference.viewport());
        FEditor->setFocus();
        input(FEditor);
        // The scroll bar of this widget counts rows, not pixels. The lines are short enough not to
        // wrap, so its value is also the number of the first line shown, even though the bar
        // itself is hidden.
        QCOMPARE(FEditor->FirstVisibleLine(), reference.verticalScrollBar()->value());
        QCOMPARE(FEditor->CaretPosition(), reference.textCursor().position());
        QCOMPARE(FEditor->AnchorPosition(), reference.textCursor().anchor());

        // A click below the last line puts the caret at the end of the text.
        const QPoint below(20, FEditor->height() - 6);
        QTest::mouseClick(reference.viewport(), Qt::LeftButton, {}, below);
        QTest::mouseClick(FEditor, Qt::LeftButton, {}, below);
        // In a long text the point may lie on a row, and the click then lands in the middle of the
        // text. The check applies only where the toolkit's caret went to the end, so the short
        // texts are what exercises it.
        if (reference.textCursor().position() == text.size())
            QCOMPARE(FEditor->CaretPosition(), text.size());
    }

    // ---- What is shown -----------------------------------------------------------------------

    // A word longer than a row is broken at the edge; other rows break between words.
    void wrapsAtWordsOrAnywhere()
    {
        const QByteArray longWord(300, 'w');
        FEditor->SetText("short words come first " + longWord + " end");
        FEditor->SetSelection(0, 0);
        Keys(FEditor, {Qt::Key_End});
        // The first row ends at the blank before the long word, which does not fit on it.
        QCOMPARE(FEditor->CaretPosition(), 22);
        // The words before the long one take 23 bytes with the blank at 22. The blank stays at the
        // end of the first row, and the next row begins at 23 with the long word, which is moved
        // down whole before it is broken.
        Keys(FEditor, {Qt::Key_Down, Qt::Key_Home});
        QCOMPARE(FEditor->CaretPosition(), 23);
        Keys(FEditor, {Qt::Key_Down});
        const qint64 secondRowOfTheWord = FEditor->CaretPosition();
        QVERIFY2(secondRowOfTheWord > 23 && secondRowOfTheWord < 23 + 300,
                 qPrintable(QString::number(secondRowOfTheWord)));
        // Every row of the word fills the width.
        const qreal advance = QFontMetricsF(FEditor->font())
                                  .horizontalAdvance(QString(int(secondRowOfTheWord - 23), u'w'));
        QVERIFY(advance <= FEditor->TextRect().width());
        // A row of the word may leave a gap, but not one in which another letter would fit. Two of
        // the font's widest characters are allowed, which covers rounding and margins without
        // letting a row break early.
        QVERIFY(advance >
                FEditor->TextRect().width() - 2 * QFontMetricsF(FEditor->font()).maxWidth());
    }

    void tabStopsEveryEightAverageWidths_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("default") << QFont(QStringLiteral("MS San Serif"), 8);
        QTest::newRow("serif 14") << QFont(QStringLiteral("DejaVu Serif"), 14);
        QTest::newRow("mono 24") << QFont(QStringLiteral("DejaVu Sans Mono"), 24);
    }
    void tabStopsEveryEightAverageWidths()
    {
        QFETCH(QFont, font);
        FEditor->setFont(font);
        FEditor->SetText("\tx\ty");
        const qreal stop = 8 * QFontMetricsF(font).averageCharWidth();
        // Checks that both stops lie on the first row even for the largest font. If the second tab
        // wrapped, the caret would be near the left edge and the figures below would mean nothing.
        QVERIFY(2 * stop < FEditor->TextRect().width());
        const int left = FEditor->TextRect().left();
        FEditor->SetSelection(1, 1);
        // Position 1 is behind the first tab and 3 behind the second. The x between them is
        // narrower than a stop, so the second tab ends at exactly twice the distance, counted from
        // the left edge of the text and not from the x. A pixel is allowed for rounding.
        QVERIFY(std::abs(FEditor->CaretRect().left() - left - stop) <= 1);
        FEditor->SetSelection(3, 3);
        QVERIFY(std::abs(FEditor->CaretRect().left() - left - 2 * stop) <= 1);
    }

    // Each placeholder is drawn: the picture of a line with one differs from the line without.
    void placeholdersAreDrawn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("Latin-1 letter") << QByteArray("\xE9");
        // The length is needed: from the literal alone the array would come out empty, and the row
        // would compare two equal pictures.
        QTest::newRow("zero byte") << QByteArray("\0", 1);
        QTest::newRow("stray continuation byte") << QByteArray("\x80");
        QTest::newRow("escape character") << QByteArray("\x1B");
    }
    void placeholdersAreDrawn()
    {
        QFETCH(QByteArray, bytes);
        QPalette colours = FEditor->palette();
        // Plain black on white, so that HasTextPixels() can look for an exact colour and the
        // result does not depend on the colours of the style.
        colours.setColor(QPalette::Base, Qt::white);
        colours.setColor(QPalette::Text, Qt::black);
        FEditor->setPalette(colours);
        FEditor->clearFocus(); // no caret in the pictures
        FEditor->SetText("ab");
        const QImage without = Picture(FEditor);
        FEditor->SetText("a" + bytes + "b");
        const QImage with = Picture(FEditor);
        QVERIFY(with != without);
        // The placeholder stands between a and b, wider than nothing.
        FEditor->SetSelection(1, 1);
        // The placeholder stands for one byte, so the caret places at 1 and 2 are its left and
        // right edges. Their distance is its width, which must be at least that of an average
        // character.
        const int before = FEditor->CaretRect().left();
        FEditor->SetSelection(2, 2);
        const int after = FEditor->CaretRect().left();
        QVERIFY(after - before >= QFontMetricsF(FEditor->font()).averageCharWidth());
        // Looks only between the two edges, one pixel in from the left, so that the strokes of a
        // and b do not count. Together with the width this shows that something is drawn in the
        // gap and not just room left for it.
        QVERIFY(HasTextPixels(with,
                              QRect(before + 1, FEditor->CaretRect().top(), after - before - 1,
                                    FEditor->CaretRect().height()),
                              Qt::black));
    }

    // The font and the palette are the editor's: rows follow the font's height, the background
    // and the text their colours.
    void drawsInItsFontAndColours()
    {
        QPalette colours = FEditor->palette();
        colours.setColor(QPalette::Base, QColor(0, 0, 128));
        colours.setColor(QPalette::Text, QColor(255, 255, 0));
        FEditor->setPalette(colours);
        FEditor->setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        FEditor->SetText("MMMM\nMMMM");
        FEditor->clearFocus();
        const QImage picture = Picture(FEditor);
        const QRect text = FEditor->TextRect();
        // The lower right corner of the text area is far from the two short lines, so its pixel is
        // pure background. The colour must reach to the edges and not only behind the text.
        QCOMPARE(picture.pixelColor(text.right() - 2, text.bottom() - 2), QColor(0, 0, 128));
        QVERIFY(
            HasTextPixels(picture, QRect(text.left(), text.top(), 60, 20), QColor(255, 255, 0)));
        // Position 5 is the start of the second line. Its caret has to be one line spacing below
        // the top, which ties the height of a row to the font that was just set.
        FEditor->SetSelection(5, 5);
        QVERIFY(std::abs(FEditor->CaretRect().top() - text.top() -
                         QFontMetricsF(FEditor->font()).lineSpacing()) <= 1);
        // The frame is drawn in the style's colours, not the background's.
        QVERIFY(picture.pixelColor(0, 0) != QColor(0, 0, 128));
    }

    // Right-to-left text is laid out and drawn as the toolkit draws it with shaping, which
    // mirrors brackets, and not as it draws without (which leaves them the wrong way round).
    void rightToLeftTextAsShaped_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("mirrors");
        // The second column says whether leaving out the shaping would visibly change the line. It
        // is true where brackets belong to the right-to-left part and false where the letters
        // alone do, or where the brackets come out alike.
        QTest::newRow("brackets around Hebrew") << QString::fromUtf8("(עולם)") << true;
        QTest::newRow("Hebrew with brackets inside") << QString::fromUtf8("שלום [א] {ב}") << true;
        QTest::newRow("Hebrew in a Latin line") << QString::fromUtf8("abc (שלום) def") << false;
        QTest::newRow("Arabic string in code")
            << QString::fromUtf8("x = \"مرحبا\"; // (تعليق)") << false;
        QTest::newRow("Latin in a Hebrew line")
            << QString::fromUtf8("<עברית> and (English)") << true;
    }
    void rightToLeftTextAsShaped()
    {
        QFETCH(QString, line);
        QFETCH(bool, mirrors);
        QPalette colours = FEditor->palette();
        colours.setColor(QPalette::Base, Qt::white);
        colours.setColor(QPalette::Text, Qt::black);
        FEditor->setPalette(colours);
        FEditor->setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        FEditor->clearFocus();
        FEditor->SetText(line.toUtf8());
        const QImage shown = Picture(FEditor);
        const QRect text = FEditor->TextRect();

        // The toolkit's own layout of the line, as a paragraph of that width.
        const auto reference = [&](QFont::StyleStrategy strategy) {
            // Lays out the line a second time with the toolkit's own class and the given font
            // strategy. Direction, wrapping, leading and width all have to be set as the editor
            // sets them, since a difference in any would move glyphs and make the pictures
            // unequal.
            QFont font = FEditor->font();
            font.setStyleStrategy(strategy);
            QTextLayout layout(line, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            const bool rightToLeft = line.isRightToLeft();
            option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
            // Drawn from the left edge, as the toolkit's plain text editor draws it.
            option.setAlignment(Qt::AlignAbsolute | Qt::AlignLeft);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine row = layout.createLine();
            row.setLeadingIncluded(true);
            row.setLineWidth(text.width());
            layout.endLayout();
            // Starting from a copy of the editor's picture gives the same size and format. The
            // text area is painted white before the line is drawn into it, and only that area is
            // returned, so the frame takes no part in the comparison.
            QImage image = shown.copy();
            QPainter painter(&image);
            painter.fillRect(text, Qt::white);
            painter.setPen(Qt::black);
            layout.draw(&painter, text.topLeft());
            return image.copy(text);
        };
        QCOMPARE(shown.copy(text), reference(QFont::PreferDefault));
        // Shows that the comparison above can tell the two ways apart for this line. If both
        // strategies gave the same picture, the first check would pass whichever of them the
        // editor used.
        if (mirrors)
            QVERIFY(reference(QFont::PreferNoShaping) != reference(QFont::PreferDefault));
    }

    // After an edit or a move of the selection only the rows that changed are drawn again; what
    // the screen then shows is the whole picture the editor draws from scratch.
    void redrawsWhatChanged()
    {
        // About 3000 characters of numbered words wrap into many rows. An edit at the start moves
        // words down through them, so a row that was wrongly left undrawn shows an old number.
        QByteArray line;
        for (int word = 0; line.size() < 3000; ++word)
            line += "word" + QByteArray::number(word) + " ";
        FEditor->SetText(line + "\nsecond\n\xE9third\nfourth");
        FEditor->clearFocus();
        // What the screen shows of the editor, as drawn there (a grab of the widget would draw
        // it anew).
        const auto shown = [&] {
            // Paint requests are only queued by an edit. Running the event loop lets them reach
            // the screen before it is read, or the grab would show the state before the step.
            QCoreApplication::processEvents();
            const QPoint at = FEditor->mapTo(&FWindow->Window, QPoint(0, 0));
            // Grabs the pixels of the window from the screen, cut to the editor's rectangle within
            // it. These are what the partial repaints have left there, whereas Picture() draws
            // everything again.
            return FWindow->Window.screen()
                ->grabWindow(FWindow->Window.winId(), at.x(), at.y(), FEditor->width(),
                             FEditor->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        QVERIFY(!shown().isNull());
        // The steps build on each other: each starts from the text, caret and view left by the one
        // before, so their order matters and a new one is best added at the end. The lambdas refer
        // to the local variable line and run only within this function.
        const QList<std::function<void()>> steps = {
            [&] { FEditor->SetSelection(0, 0); },
            [&] { FEditor->InsertBytes("typed at the start "); },
            [&] { FEditor->SetSelection(5, 40); },
            [&] { FEditor->InsertBytes("x"); },
            [&] { FEditor->SetSelection(line.size() + 10, line.size() + 10); },
            [&] { FEditor->InsertBytes("\n"); },
            [&] { FEditor->Undo(); },
            [&] { FEditor->Undo(); },
            [&] { FEditor->SetSelection(200, line.size() + 20); },
            [&] { FEditor->DeleteSelection(); },
            [&] { FEditor->Undo(); },
            // With the caret shown (and not blinking): moves, typing, deleting, scrolling.
            [&] {
                // A flash time of 0 keeps the caret shown all the time. With blinking, the screen
                // and the fresh picture could be taken in different phases and differ by the caret
                // alone.
                QApplication::setCursorFlashTime(0);
                FEditor->setFocus();
                FEditor->SetSelection(30, 30);
            },
            [&] {
                Keys(FEditor, {Qt::Key_Down, Qt::Key_Right});
            },
            [&] { QTest::keyClicks(FEditor, "ab cd"); },
            [&] {
                Keys(FEditor, {Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Delete});
            },
            [&] { Keys(FEditor, {Qt::ShiftModifier | Qt::Key_Down}); },
            [&] { Keys(FEditor, {Qt::Key_Return}); },
            [&] { Keys(FEditor, {Qt::ControlModifier | Qt::Key_End}); },
            [&] {
                Keys(FEditor, {Qt::Key_Backspace, Qt::Key_Backspace});
            },
            // A character typed at the end of the text, and at the end of a line above it, each
            // drawn before the next.
            [&] { QTest::keyClicks(FEditor, "M"); },
            [&] {
                Keys(FEditor, {Qt::Key_Up, Qt::Key_End});
            },
            [&] { QTest::keyClicks(FEditor, "M"); },
            [&] {
                Keys(FEditor, {Qt::ControlModifier | Qt::Key_Home, Qt::Key_Delete});
            },
        };
        // The flash time belongs to the whole application, so it is read before the steps change
        // it and put back after the loop for the tests that follow.
        const int flashTime = QApplication::cursorFlashTime();
        for (qsizetype k = 0; k < steps.size(); ++k) {
            steps[k]();
            // Compares after each step, so that the number printed names the first one to leave
            // something stale. A later step could redraw the same rows and hide it.
            QVERIFY2(shown() == Picture(FEditor), qPrintable(QString::number(k)));
        }
        QApplication::setCursorFlashTime(flashTime);
    }

    // Printing takes the widget's own picture: render() gives what the screen shows.
    void renderGivesTheScreenPicture()
    {
        FEditor->SetText("procedure TMainFrm.PrintSource1Click;\nbegin\nend;");
        FEditor->clearFocus();
        // grab() gives a pixmap in a format of its own, so it is converted to the format of
        // Picture() before the two are compared.
        QCOMPARE(Picture(FEditor), FEditor->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    // A line far longer than a segment: the caret moves across the cuts, typing at either end
    // and in the middle lands where it is typed, and the text saves whole.
    void editsAVeryLongLine()
    {
        // More than 300 KiB of numbered pieces with a blank only after each value divisible by 97.
        // Breaks at words are rare, and because the numbers differ, bytes lost or doubled at a cut
        // do not go unnoticed.
        QByteArray line;
        for (int value = 0; line.size() < 300 * 1024; ++value)
            line += "v" + QByteArray::number(value) + (value % 97 == 0 ? " " : "");
        FEditor->SetText("short\n" + line + "\nend");
        // The long line starts at 6, after "short" and its break. With A, Z and M added in turn it
        // ends at 6 + size + 1, then + 2, then + 3, which explains the 7 and the 9 below.
        FEditor->SetSelection(6, 6);
        QTest::keyClicks(FEditor, "A");
        Keys(FEditor, {Qt::Key_End});
        // End goes to the end of the row, not of the line: the line is many rows.
        QVERIFY(FEditor->CaretPosition() < 6 + line.size());
        // EndOfBlock goes to the end of the line whatever its rows, which the End key does not. It
        // is needed here to type at the true end of the line.
        FEditor->moveCursor(QTextCursor::EndOfBlock);
        QCOMPARE(FEditor->CaretPosition(), 7 + line.size());
        QTest::keyClicks(FEditor, "Z");
        FEditor->SetSelection(6 + 100000, 6 + 100000);
        QTest::keyClicks(FEditor, "M");
        // Right from the start of the line to its end meets every cut on the way.
        FEditor->SetSelection(6, 6);
        qint64 steps = 0;
        // The line is ASCII, so each step must move exactly one byte; at a cut the caret could
        // stick or skip one. The limit of 400000 is above the length of the line and only keeps a
        // fault from running on without end.
        while (FEditor->CaretPosition() < 9 + line.size() && steps < 400000) {
            const qint64 before = FEditor->CaretPosition();
            FEditor->moveCursor(QTextCursor::Right);
            QCOMPARE(FEditor->CaretPosition(), before + 1);
            ++steps;
        }
        QByteArray expected = line;
        // The M was typed at 100000 from the line's start when the A was already there, so in the
        // original line its place is one less. The A and Z are added around it in the comparison.
        expected.insert(100000 - 1, "M");
        QVERIFY(FEditor->Text() == "short\nA" + expected + "Z\nend");
        // Down and up through the rows of the line come back where they began.
        FEditor->SetSelection(6 + 200000, 6 + 200000);
        const qint64 start = FEditor->CaretPosition();
        for (int k = 0; k < 40; ++k)
            QTest::keyClick(FEditor, Qt::Key_Down);
        for (int k = 0; k < 40; ++k)
            QTest::keyClick(FEditor, Qt::Key_Up);
        // Forty rows down and forty up return to the same row. Letters have different widths, so
        // the nearest place to the kept distance may be a character or two off.
        QVERIFY(std::abs(FEditor->CaretPosition() - start) <= 2);
    }

    // A long line is laid out a few kilobytes at a time, each piece from the start of a row:
    // its rows are those of the whole line laid out at once, also after edits that move words
    // from row to row.
    // Each row on screen is where a point in it finds it: its top as the caret's place gives it,
    // in and across the chunks of a long line and the short lines around it, whichever row of a
    // chunk is at the top.
    void rowsAreWhereAPointFindsThem()
    {
        QByteArray line;
        for (int word = 0; line.size() < 20 * 1024; ++word)
            line += "word" + QByteArray::number(word) + (word % 3 ? " " : "");
        const QByteArray text = "first\nsecond\n" + line + "\nthird\nfourth\nfifth";
        FEditor->SetText(text);
        for (const qint64 at : {qint64(0), qint64(line.size() / 3), qint64(line.size() / 2 + 7),
                                qint64(line.size()), qint64(text.size())}) {
            FEditor->SetSelection(at, at);
            const QRect area = FEditor->TextRect();
            int rows = 0;
            for (int y = area.top() + 1; y < area.bottom();) {
                const qint64 position = FEditor->PositionAt(QPoint(area.left() + 1, y));
                const QRect place = FEditor->PositionRect(position);
                QVERIFY2(place.top() <= y && y <= place.bottom(),
                         qPrintable(QStringLiteral("caret at %1, y %2: row at %3 to %4")
                                        .arg(at)
                                        .arg(y)
                                        .arg(place.top())
                                        .arg(place.bottom())));
                ++rows;
                if (position == text.size())
                    break;
                y = place.bottom() + 2;
            }
            QVERIFY(rows > 3);
        }
    }

    // A long line is laid out a few kilobytes at a time, each piece from the start of a row:
    // its rows are those of the whole line laid out at once, also after edits that move words
    // from row to row.
    void longLineRowsAsLaidOutWhole()
    {
        // Words of 1 to 13 letters in a changing order, with a tab in place of the blank after
        // every fifth, starting with the first. The rows so end at uneven places, and a tab's
        // width depends on where in the row it stands.
        QByteArray line;
        for (int word = 0; line.size() < 30 * 1024; ++word)
            line += QByteArray("w").repeated(1 + word * 7 % 13) + (word % 5 ? " " : "\t");
        // Walks down from the start of the text. The caret keeps its distance of 0 from the left,
        // so each place it reaches is the start of a row. The walk ends when Down no longer
        // advances or the end of the line is reached.
        const auto rowStarts = [&] {
            QList<qint64> starts;
            FEditor->SetSelection(0, 0);
            for (;;) {
                starts.append(FEditor->CaretPosition());
                const qint64 before = FEditor->CaretPosition();
                FEditor->moveCursor(QTextCursor::Down);
                if (FEditor->CaretPosition() <= before || FEditor->CaretPosition() >= line.size())
                    break;
            }
            return starts;
        };
        // The reference: the toolkit lays out the whole line in one piece, with the same font,
        // width, leading and tab stops. Shaping is switched off here, and since the text is ASCII
        // the row starts are byte offsets as they stand.
        const auto wholeRowStarts = [&] {
            QFont font = FEditor->font();
            font.setStyleStrategy(QFont::PreferNoShaping);
            QTextLayout layout(QString::fromLatin1(line), font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            option.setTabStopDistance(8 * QFontMetricsF(font).averageCharWidth());
            layout.setTextOption(option);
            QList<qint64> starts;
            layout.beginLayout();
            for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
                row.setLeadingIncluded(true);
                row.setLineWidth(FEditor->TextRect().width());
                starts.append(row.textStart());
            }
            layout.endLayout();
            return starts;
        };
        FEditor->SetText(line);
        QCOMPARE(rowStarts(), wholeRowStarts());
        // Typing and deleting in the middle, where earlier rows are kept and later ones found
        // again.
        for (const qint64 at : {qint64(10000), qint64(10003), qint64(20000)}) {
            // Two edits lie three bytes apart and one far behind them, so the second begins among
            // rows just laid out again. Each round inserts 14 bytes and removes 20, which checks
            // rows being pushed down as well as pulled up.
            FEditor->SetSelection(at, at);
            QTest::keyClicks(FEditor, "inserted words");
            // The local copy is edited in step with the editor. Both lambdas refer to this
            // variable, so the reference is laid out from what the text should be and not from
            // what the editor says it is.
            line.insert(at, "inserted words");
            QCOMPARE(rowStarts(), wholeRowStarts());
            FEditor->SetSelection(at, at + 20);
            QTest::keyClick(FEditor, Qt::Key_Delete);
            line.remove(at, 20);
            QCOMPARE(rowStarts(), wholeRowStarts());
        }
    }

    // ---- Input methods -----------------------------------------------------------------------

    void inputMethodComposesAtTheCaret()
    {
        FEditor->SetText("ab");
        FEditor->SetSelection(1, 1);
        FChanges->clear();
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        // Sends composed text without a commit: two underlined characters and the caret behind the
        // second. Nothing may enter the text yet, so the text and the number of changes must be as
        // before.
        QInputMethodEvent compose(QStringLiteral("xy"),
                                  {{QInputMethodEvent::TextFormat, 0, 2, underlined},
                                   {QInputMethodEvent::Cursor, 2, 1, QVariant()}});
        const QRect before = FEditor->CaretRect();
        QApplication::sendEvent(FEditor, &compose);
        // Shown, not yet text: the caret stands after the composed text.
        QCOMPARE(FEditor->Text(), QByteArray("ab"));
        QCOMPARE(FChanges->count(), 0);
        // The rectangle tells the input method where to put its window. It has to follow the
        // composed text, although the caret's position in the text, asked for below, is still 1.
        const QRect composing = Query(FEditor, Qt::ImCursorRectangle).toRect();
        QVERIFY(composing.left() > before.left());
        QCOMPARE(Query(FEditor, Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
        QCOMPARE(Query(FEditor, Qt::ImCursorPosition).toInt(), 1);
        QVERIFY(Query(FEditor, Qt::ImEnabled).toBool());

        // An event with a commit and no composed text ends the composing and puts the character in
        // at the caret. The event has to replace what was shown and not add to it.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("\u00FC"));
        QApplication::sendEvent(FEditor, &commit);
        QCOMPARE(FEditor->Text(), QByteArray("a\xC3\xBC"
                                             "b"));
        // The caret is at byte 3, as the new letter takes two bytes, but the input method is told
        // 2 below, since it counts in UTF-16 units. The two counts differ from the first such
        // letter on.
        QCOMPARE(FEditor->CaretPosition(), 3);
        QCOMPARE(FChanges->count(), 1);
        QCOMPARE(Query(FEditor, Qt::ImCursorPosition).toInt(), 2);

        FEditor->SetReadOnly(true);
        QVERIFY(!Query(FEditor, Qt::ImEnabled).toBool());
    }

    // An input method reads the text, not the pictures of bytes that are not text; a click on
    // the text being composed is the input method's, a click elsewhere ends the composing (the
    // text is dropped where the input method does not commit it).
    void inputMethodSeesTheTextAndLosesItsPreeditToAClick()
    {
        // Seven bytes, of which E9 cannot be decoded. The input method gets U+FFFD for it, one
        // unit for one byte, so position 6 is the same in both counts here; in UTF-8 the expected
        // string has 9 bytes.
        FEditor->SetText(QByteArray("caf\xE9 \0x", 7));
        FEditor->SetSelection(6, 6);
        QCOMPARE(Query(FEditor, Qt::ImSurroundingText).toString(),
                 QString::fromUtf8("caf\xEF\xBF\xBD \0x", 9));
        QCOMPARE(Query(FEditor, Qt::ImCursorPosition).toInt(), 6);
        QCOMPARE(Query(FEditor, Qt::ImTextBeforeCursor).toString(),
                 QString::fromUtf8("caf\xEF\xBF\xBD \0", 8));

        // The text is composed at 6, behind the place of the click, so the point for position 1 is
        // not shifted by it. The click ends the composing without a commit, and zz must then be
        // gone from both text and picture.
        QInputMethodEvent compose(QStringLiteral("zz"), {});
        QApplication::sendEvent(FEditor, &compose);
        QTest::mouseClick(FEditor, Qt::LeftButton, {}, PointOf(FEditor, 1));
        QCOMPARE(FEditor->Text(), QByteArray("caf\xE9 \0x", 7));
        QCOMPARE(FEditor->CaretPosition(), 1);
        // Nothing composed is left to be drawn: the row looks as it did before the composing.
        const QImage after = Picture(FEditor);
        // Sets the same text and caret anew and compares the pictures. A row still holding the
        // composed letters would differ, even though the text itself is right.
        FEditor->SetText(QByteArray("caf\xE9 \0x", 7));
        FEditor->SetSelection(1, 1);
        QCOMPARE(Picture(FEditor), after);
    }

    // A composition under way when the focus goes to another window or another control stays
    // in the text, once, where it was composed (through a menu it goes on). An input method that
    // commits its composition when it is reset sends that text once more, which is dropped; a
    // key the input method let through, or any other event of its own, means no copy is coming.
    void compositionStaysOnceThroughAFocusChange_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("caret");
        QTest::newRow("another window") << "window" << QStringList() << QByteArray("azzb") << 3ll;
        QTest::newRow("another control") << "control" << QStringList() << QByteArray("azzb") << 3ll;
        QTest::newRow("the copy of a reset")
            << "window" << QStringList{"commit"} << QByteArray("azzb") << 3ll;
        QTest::newRow("the copy, once")
            << "control" << QStringList{"commit", "commit"} << QByteArray("azzzzb") << 5ll;
        QTest::newRow("a key let through first")
            << "window" << QStringList{"key", "commit"} << QByteArray("azzzzb") << 5ll;
        QTest::newRow("a composition first")
            << "window" << QStringList{"compose", "commit"} << QByteArray("azzzzb") << 5ll;
        QTest::newRow("an empty event first")
            << "window" << QStringList{"empty", "commit"} << QByteArray("azzb") << 3ll;
        QTest::newRow("a menu") << "menu" << QStringList() << QByteArray("ab") << 1ll;
        QTest::newRow("a menu, then the commit")
            << "menu" << QStringList{"commit"} << QByteArray("azzb") << 3ll;
    }

    void compositionStaysOnceThroughAFocusChange()
    {
        QFETCH(QString, focus);
        QFETCH(QStringList, after);
        QFETCH(QByteArray, text);
        QFETCH(qint64, caret);
        FEditor->SetText("ab");
        FEditor->SetSelection(1, 1);
        QInputMethodEvent compose(QStringLiteral("zz"), {});
        QApplication::sendEvent(FEditor, &compose);
        if (focus == QLatin1String("window")) {
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            QVERIFY(!FEditor->hasFocus());
            FWindow->Window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&FWindow->Window));
        } else if (focus == QLatin1String("control")) {
            auto *other = new QPlainTextEdit(&FWindow->Window);
            other->show();
            other->setFocus();
            QVERIFY(other->hasFocus());
            FEditor->setFocus();
        } else {
            QMenu menu;
            menu.addAction(QStringLiteral("Item"));
            menu.popup(FEditor->mapToGlobal(QPoint(10, 10)));
            QVERIFY(QTest::qWaitForWindowExposed(&menu));
            menu.close();
        }
        QVERIFY(FEditor->hasFocus());
        for (const QString &event : after) {
            if (event == QLatin1String("key")) {
                QTest::keyClick(FEditor, Qt::Key_Shift);
            } else {
                QInputMethodEvent input(
                    event == QLatin1String("compose") ? QStringLiteral("q") : QString(), {});
                if (event == QLatin1String("commit"))
                    input.setCommitString(QStringLiteral("zz"));
                QApplication::sendEvent(FEditor, &input);
            }
        }
        QCOMPARE(FEditor->Text(), text);
        QCOMPARE(FEditor->CaretPosition(), caret);
    }

    // While viewing, Space and Shift+Space scroll a page, as in the toolkit's text widget made
    // read-only, and leave the caret where it is.
    void spacePagesWhileViewing()
    {
        QString text;
        for (int line = 0; line < 200; ++line)
            text += QStringLiteral("line %1\n").arg(line);
        FEditor->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        QPlainTextEdit reference;
        reference.setFont(FEditor->font());
        reference.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const int frames = FEditor->frameWidth() - reference.frameWidth();
        reference.resize(FEditor->size() - 2 * QSize(frames, frames));
        reference.setPlainText(text);
        reference.setReadOnly(true);
        // Comes after setReadOnly(), which sets the interaction flags itself and would undo this
        // line. The keyboard flag makes the toolkit's widget one that can be used by keys while
        // its text stays fixed.
        reference.setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference));
        FEditor->SetText(text.toUtf8());
        FEditor->SetSelection(0, 0);
        FEditor->SetReadOnly(true);
        // Two pages down and one up leave the view one page from the top. It is compared with the
        // scroll bar's value, while the caret, which must not follow the view, is still at 0.
        for (QWidget *widget :
             {static_cast<QWidget *>(&reference), static_cast<QWidget *>(FEditor)})
            Press(QStringLiteral("Space Space Shift+Space"))(widget);
        QVERIFY(FEditor->FirstVisibleLine() > 0);
        QCOMPARE(FEditor->FirstVisibleLine(), reference.verticalScrollBar()->value());
        QCOMPARE(FEditor->CaretPosition(), 0);
    }

    // ---- Accessibility -----------------------------------------------------------------------

    // A screen reader reads the text by characters, words, lines and paragraphs, finds the
    // caret and the selection, and sets them; an undecodable byte reads as the digits that its
    // placeholder shows.
    void accessibleTextInterface()
    {
        // The text mixes the three counts that can go wrong: an accented letter with two bytes for
        // one unit, a byte that reads as the two digits E9, and a character with four bytes for
        // two units.
        FEditor->SetText("first line\nsecond w\xC3\xB6rd \xE9nd \xF0\x9F\x98\x80!");
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(FEditor);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().multiLine && accessible->state().editable);
        QAccessibleTextInterface *text = accessible->textInterface();
        QVERIFY(text);
        const QString expected =
            QString::fromUtf8("first line\nsecond w\xC3\xB6rd E9nd \xF0\x9F\x98\x80!");
        // The interface counts in UTF-16 units of the text as it is read out. The placeholder
        // gives two units for its one byte, so the count is neither the number of bytes nor that
        // of characters.
        QCOMPARE(text->characterCount(), expected.size());
        QCOMPARE(text->text(0, expected.size()), expected);
        QCOMPARE(accessible->text(QAccessible::Value), expected);

        FEditor->SetSelection(13, 13); // in "second"
        QCOMPARE(text->cursorPosition(), 13);
        int start = -1;
        int end = -1;
        // The offset is inside "second", and the word is reported with its limits, which start at
        // 11, the beginning of the line. The limits are set to -1 beforehand, so an answer that
        // did not fill them in would be seen.
        QCOMPARE(text->textAtOffset(13, QAccessible::WordBoundary, &start, &end),
                 QStringLiteral("second"));
        QCOMPARE(start, 11);
        QCOMPARE(text->textAtOffset(20, QAccessible::WordBoundary, &start, &end),
                 QStringLiteral("w\u00F6rd"));
        QCOMPARE(text->textAtOffset(13, QAccessible::ParagraphBoundary, &start, &end),
                 expected.mid(11));
        QCOMPARE(text->textAtOffset(3, QAccessible::LineBoundary, &start, &end),
                 QStringLiteral("first line"));
        // (From the end of a word the toolkit's widget finds that word again, and so does the
        // editor: see wordsAsTheToolkitFindsThem.)
        QCOMPARE(text->textAfterOffset(3, QAccessible::WordBoundary, &start, &end),
                 QStringLiteral("first"));
        QCOMPARE(text->textBeforeOffset(11, QAccessible::CharBoundary, &start, &end),
                 QStringLiteral("\n"));
        // The character is a surrogate pair. Asked at its first half, the interface must return
        // both units, hence a length of 2; half a pair would be an invalid string for a screen
        // reader.
        const int smiley = int(expected.indexOf(QString::fromUtf8("\xF0\x9F\x98\x80")));
        QCOMPARE(text->textAtOffset(smiley, QAccessible::CharBoundary, &start, &end),
                 QString::fromUtf8("\xF0\x9F\x98\x80"));
        QCOMPARE(end - start, 2);

        text->setSelection(0, 0, 5);
        QCOMPARE(FEditor->SelectedBytes(), QByteArray("first"));
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(start, 0);
        QCOMPARE(end, 5);
        // Offset 22 is the end of the accented word. The letter before it takes one unit but two
        // bytes, so the editor's own position becomes 23. Setting the caret also removes the
        // selection made above.
        text->setCursorPosition(22);
        QCOMPARE(FEditor->CaretPosition(), 23); // after the two bytes of the o with umlaut
        QVERIFY(!FEditor->HasSelection());

        // Characters are where they are drawn.
        const QRect character = text->characterRect(12);
        // The interface gives rectangles in screen coordinates, so the editor's own area is mapped
        // to the screen before the two are compared. The middle of the rectangle must then lead
        // back to the same offset.
        QVERIFY(QRect(FEditor->mapToGlobal(QPoint(0, 0)), FEditor->size()).contains(character));
        QCOMPARE(text->offsetAtPoint(character.center()), 12);
    }

    // Edits through the interface are user edits; read-only refuses them.
    // Keys and input methods give what they give in the toolkit's text widget, from the same
    // text and selection (counted in UTF-16 units): the text, the selection, the modified flag
    // and whether there is something to undo.
    void inputAsTheToolkitTakesIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<TInput>("input");
        // The rows of this table give only a starting state and an input. The result is taken from
        // the toolkit's widget when the test runs, so no expected text is written down here.
        const QString hello = QStringLiteral("hello world");
        QString wrapping;
        for (int k = 1; k <= 24; ++k)
            wrapping +=
                QStringLiteral("%1 some words on a line that may wrap at narrow widths\n").arg(k);
        // Takes off the last line break, so that the text ends with a line of text and not with an
        // empty one.
        wrapping.chop(1);
        QTest::newRow("composed text committed, then a selection attribute after it")
            << hello << 5 << 5 << Compose(QStringLiteral("X"), 0, 0, {}, 6, 0);
        QTest::newRow("composed text committed over a selection and a replacement range")
            << hello << 6 << 11 << Compose(QStringLiteral("Q"), -1, 1);
        // The caret is at 5 and the range begins four units before it with a length of 2, so it
        // covers "el". The committed Z has to go there and not at the caret.
        QTest::newRow("a replacement range before the caret")
            << hello << 5 << 5 << Compose(QStringLiteral("Z"), -4, 2);
        QTest::newRow("a replacement range after a selection")
            << hello << 2 << 0 << Compose(QStringLiteral("Z"), 3, 2);
        QTest::newRow("a replacement that only removes")
            << hello << 11 << 11 << Compose(QString(), -5, 5);
        QTest::newRow("text being composed, then committed")
            << hello << 5 << 5 << TInput([](QWidget *widget) {
                   Compose({}, 0, 0, QStringLiteral("ab"))(widget);
                   Compose(QStringLiteral("AB"))(widget);
               });
        QTest::newRow("a selection attribute while composing")
            << hello << 0 << 0 << Compose({}, 0, 0, QStringLiteral("x"), 2, 3);
        // These characters lie on the border of what counts as typed text: outside the BMP,
        // invisible, for private use, or control characters. Each gets a row of its own, named by
        // its code, to compare whether the key's text goes in or is ignored.
        for (const char32_t character : {U'\U0001F600', U'\U0001D465', U'\U00020000', U'\u200C',
                                         U'\u200E', U'\uE000', U'\u0007', U'\u007F'})
            QTest::newRow(qPrintable(QStringLiteral("a key that types U+%1")
                                         .arg(uint(character), 4, 16, QLatin1Char('0'))))
                << QStringLiteral("ab") << 1 << 1 << TypeText(QString::fromUcs4(&character, 1));
        QTest::newRow("Ctrl+Backspace at the start")
            << QStringLiteral("abc def") << 0 << 0 << Press(QStringLiteral("Ctrl+Backspace"));
        QTest::newRow("Ctrl+Delete at the end")
            << QStringLiteral("abc def") << 7 << 7 << Press(QStringLiteral("Ctrl+Del"));
        QTest::newRow("Ctrl+Backspace removes a selection")
            << QStringLiteral("abc def") << 1 << 6 << Press(QStringLiteral("Ctrl+Backspace"));
        QTest::newRow("Backspace at the start")
            << QStringLiteral("abc") << 0 << 0 << Press(QStringLiteral("Backspace"));
        // The first Left only gives up the selection from 2 to 8 and leaves the caret at its
        // start; the two steps to the right then start from there. The row below shows the
        // contrast with Ctrl held.
        QTest::newRow("Left and Right collapse a selection")
            << hello << 2 << 8 << Press(QStringLiteral("Left Right Right"));
        QTest::newRow("Ctrl+Left does not collapse a selection")
            << hello << 2 << 8 << Press(QStringLiteral("Ctrl+Left"));
        // Two Hebrew words, a number in brackets and a Latin word. The line runs from right to
        // left as a whole but has parts going the other way, so what Left means for a position
        // depends on the direction.
        const QString hebrew =
            QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD (42) end");
        QTest::newRow("Left on a right-to-left line")
            << hebrew << 2 << 2 << Press(QStringLiteral("Left Left"));
        QTest::newRow("Right on a right-to-left line")
            << hebrew << 3 << 3 << Press(QStringLiteral("Right Shift+Right"));
        QTest::newRow("Ctrl+Left on a right-to-left line")
            << hebrew << 0 << 0 << Press(QStringLiteral("Ctrl+Left Ctrl+Left"));
        QTest::newRow("Up on the first row")
            << QStringLiteral("abc\ndef") << 1 << 1 << Press(QStringLiteral("Up"));
        QTest::newRow("Shift+Up on the first row")
            << QStringLiteral("abc\ndef") << 2 << 2 << Press(QStringLiteral("Shift+Up"));
        QTest::newRow("Down on the last row")
            << QStringLiteral("abc\ndef") << 5 << 5 << Press(QStringLiteral("Down"));
        QTest::newRow("Shift+Down on the last row")
            << QStringLiteral("abc\ndef") << 5 << 5 << Press(QStringLiteral("Shift+Down"));
        QTest::newRow("Up with a selection")
            << QStringLiteral("abc\ndef") << 1 << 6 << Press(QStringLiteral("Up"));
    }
    void inputAsTheToolkitTakesIt()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(TInput, input);
        QPlainTextEdit reference;
        reference.setFont(FEditor->font());
        reference.resize(FEditor->size());
        reference.setPlainText(text);
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference));
        QTextCursor cursor = reference.textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        reference.setTextCursor(cursor);
        // Clears the flag after the text is set, as is done for the editor below, so that both
        // start as unmodified and a difference at the end comes from the input alone.
        reference.document()->setModified(false);
        const auto bytes = [](const QString &of, int units) {
            return qint64(of.left(units).toUtf8().size());
        };
        FEditor->SetText(text.toUtf8());
        FEditor->SetModified(false);
        FEditor->SetSelection(bytes(text, anchor), bytes(text, caret));

        reference.setFocus();
        // Here the widget itself gets the input, not its viewport, because keys and input method
        // events are addressed to the widget that has the focus. It is given the focus first, and
        // then the editor.
        input(&reference);
        FEditor->setFocus();
        input(FEditor);

        const QString expected = reference.toPlainText();
        QCOMPARE(FEditor->toPlainText(), expected);
        // The toolkit's positions are converted with the text as it is after the input. The
        // original text would give wrong byte offsets once characters before the caret have been
        // added or removed.
        QCOMPARE(FEditor->AnchorPosition(), bytes(expected, reference.textCursor().anchor()));
        QCOMPARE(FEditor->CaretPosition(), bytes(expected, reference.textCursor().position()));
        QCOMPARE(FEditor->Modified(), reference.document()->isModified());
        // Besides the content this checks for hidden traces: an input that does nothing must
        // neither mark the text as modified nor leave an empty step in the history.
        QCOMPARE(FEditor->CanUndo(), reference.document()->isUndoAvailable());
    }

    // One rule for words: a double click, Ctrl+Left and Ctrl+Right, and the words that assistive
    // technology reads agree with the toolkit's widget at every place of lines of program text,
    // punctuation, white space, CJK and digits.
    void wordsAsTheToolkitFindsThem_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("a call") << QStringLiteral("baz(qux, 42); // ok");
        QTest::newRow("CJK and snake case") << QStringLiteral("x = \u6F22\u5B57 + a_b;");
        QTest::newRow("blanks and tabs") << QStringLiteral("  if\t(a->b)  {");
        QTest::newRow("a line that ends in a separator") << QStringLiteral("end.");
    }
    void wordsAsTheToolkitFindsThem()
    {
        QFETCH(QString, line);
        // A second line follows, so that a word search or Ctrl+Right from the end of the first has
        // somewhere to go. With one line the end of the text would stop both widgets and hide a
        // difference.
        const QString text = line + QStringLiteral("\nnext line");
        QPlainTextEdit reference;
        reference.setFont(FEditor->font());
        reference.resize(FEditor->size());
        reference.setPlainText(text);
        reference.show();
        FEditor->SetText(text.toUtf8());
        QAccessibleTextInterface *mine =
            QAccessible::queryAccessibleInterface(FEditor)->textInterface();
        QAccessibleTextInterface *theirs =
            QAccessible::queryAccessibleInterface(&reference)->textInterface();
        QVERIFY(mine && theirs);
        const auto utf8 = [&](int offset) { return qint64(text.left(offset).toUtf8().size()); };
        // A short double click time, so that the clicks on each place are quickly apart.
        QStyleHints *hints = QGuiApplication::styleHints();
        // The interval belongs to the application. The guard restores it however the function is
        // left, which matters here because a failed check returns from the middle of the loop.
        const int interval = hints->mouseDoubleClickInterval();
        const auto restore = qScopeGuard([=] { hints->setMouseDoubleClickInterval(interval); });
        hints->setMouseDoubleClickInterval(40);
        // Goes up to and including the end of the line, a place where a caret can stand although
        // no character follows. The double click below leaves that place out, as it needs a
        // character to hit.
        for (int offset = 0; offset <= line.size(); ++offset) {
            const QByteArray where = QByteArray::number(offset);
            int start = 0;
            int end = 0;
            int referenceStart = 0;
            int referenceEnd = 0;
            // The three queries have the same signature, so they are called through a pointer to
            // member and one loop covers the word at, before and after each place. Text and limits
            // are both compared, since equal words can stand at different places.
            for (const auto query : {&QAccessibleTextInterface::textAtOffset,
                                     &QAccessibleTextInterface::textBeforeOffset,
                                     &QAccessibleTextInterface::textAfterOffset}) {
                QCOMPARE((mine->*query)(offset, QAccessible::WordBoundary, &start, &end),
                         (theirs->*query)(offset, QAccessible::WordBoundary, &referenceStart,
                                          &referenceEnd));
                QVERIFY2(start == referenceStart && end == referenceEnd, where);
            }
            // A double click on the left part of the character after offset (which puts the
            // caret at offset), as the toolkit's widget selects.
            if (offset < line.size()) {
                QTextCursor cursor = reference.textCursor();
                cursor.setPosition(offset);
                const QRect at = reference.cursorRect(cursor);
                cursor.setPosition(offset + 1);
                // A point a third of the way from the character's left edge to its right one: near
                // enough to the left for the caret to go to offset, yet clearly on the character.
                // The same sum is used for the editor below, each with its own measures.
                const QPoint theirs((2 * at.left() + reference.cursorRect(cursor).left()) / 3,
                                    at.center().y());
                QTest::mouseDClick(reference.viewport(), Qt::LeftButton, {}, theirs);
                const QPoint ours(
                    (2 * PointOf(FEditor, utf8(offset)) + PointOf(FEditor, utf8(offset + 1))) / 3);
                QTest::mouseDClick(FEditor, Qt::LeftButton, {}, ours);
                // The anchor and the caret are compared separately, so a word selected from the
                // wrong end fails too. The message lists both pairs, the toolkit's in UTF-16 units
                // and the editor's in bytes.
                QVERIFY2(FEditor->AnchorPosition() == utf8(reference.textCursor().anchor()) &&
                             FEditor->CaretPosition() == utf8(reference.textCursor().position()),
                         where + " " + QByteArray::number(reference.textCursor().anchor()) + "-" +
                             QByteArray::number(reference.textCursor().position()) + " vs " +
                             QByteArray::number(FEditor->AnchorPosition()) + "-" +
                             QByteArray::number(FEditor->CaretPosition()));
                QTest::qWait(QApplication::doubleClickInterval() + 5); // no triple click
            }
            // Ctrl+Right and Ctrl+Left from offset.
            for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left}) {
                // Each key starts from offset again, set in both widgets, because the double click
                // and the key before it have moved the carets.
                QTextCursor cursor = reference.textCursor();
                cursor.setPosition(offset);
                reference.setTextCursor(cursor);
                FEditor->SetSelection(utf8(offset), utf8(offset));
                QTest::keyClick(&reference, key, Qt::ControlModifier);
                QTest::keyClick(FEditor, key, Qt::ControlModifier);
                QVERIFY2(FEditor->CaretPosition() == utf8(reference.textCursor().position()),
                         where);
            }
        }
    }

    void accessibleEditing()
    {
        FEditor->SetText("one two");
        FChanges->clear();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(FEditor);
        QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
        QVERIFY(editable);
        editable->insertText(3, QStringLiteral(" and"));
        editable->replaceText(0, 3, QStringLiteral("\u00FCne"));
        editable->deleteText(4, 8);
        QCOMPARE(FEditor->Text(), QByteArray("\xC3\xBCne two"));
        // Three calls make three changes. Replacing is a removal and an insertion but must be
        // reported as one, and undo below takes back just the last call.
        QCOMPARE(FChanges->count(), 3);
        QVERIFY(FEditor->Modified());
        FEditor->Undo();
        QCOMPARE(FEditor->Text(), QByteArray("\xC3\xBCne and two"));

        FEditor->SetReadOnly(true);
        QVERIFY(accessible->state().readOnly && !accessible->state().editable);
        // The interface is a way round the keyboard, so it has to check the read-only state
        // itself. The refused call must leave the text as the undo left it.
        editable->insertText(0, QStringLiteral("x"));
        QCOMPARE(FEditor->Text(), QByteArray("\xC3\xBCne and two"));
    }

    // Assistive technology hears of every change of the text, the caret and the selection.
    void accessibilityEventsFollowTheEditor()
    {
        FEditor->SetText("ab\ncd");
        FEditor->SetSelection(2, 2);
        RecordedEvents.clear();
        // Installed only now, after the text and the caret are set, so that the list starts with
        // the first key. It is taken out again before the comparison.
        EditAnnouncer::SetRecorder(RecordEvent);
        QTest::sendKeyEvent(QTest::Click, FEditor, Qt::Key_Eacute, QStringLiteral("\u00E9"),
                            Qt::NoModifier);
        // The accent is inserted at 2 and the caret goes to 3. Right crosses the break to 4,
        // Shift+Right reaches 5 and selects 4 to 5, and Backspace removes the c and returns to 4.
        // Undo inserts it again with the caret at 5. Offsets are in UTF-16 units; in bytes the
        // caret after the accent would be 4.
        Keys(FEditor, {Qt::Key_Right, Qt::ShiftModifier | Qt::Key_Right, Qt::Key_Backspace});
        FEditor->Undo();
        EditAnnouncer::SetRecorder(nullptr);
        QCOMPARE(RecordedEvents,
                 (QStringList{QStringLiteral("insert 2 \u00E9"), "caret 3", "caret 4", "caret 5",
                              "selection 4 5", "remove 4 c", "caret 4", "insert 4 c", "caret 5"}));
    }

    // ---- Context menu ------------------------------------------------------------------------

    void contextMenuOffersEditCommandsThenTheProgramsItems()
    {
        // The program's menu belongs to this test and has to outlive the editor's use of it. Its
        // separator lets the test check that separators are carried over along with the items.
        QMenu extra;
        extra.addAction(QStringLiteral("&Open Source"));
        extra.addSeparator();
        extra.addAction(QStringLiteral("&Font"));
        FEditor->SetExtraMenu(&extra);
        FEditor->SetText("abc");
        FEditor->SetSelection(0, 1);
        // Without a parent the menu has no other owner, so the pointer here deletes it. Resetting
        // the pointer later also deletes the first menu once the second has been made.
        std::unique_ptr<QMenu> menu(FEditor->CreateContextMenu(nullptr));
        QStringList texts;
        // The texts of menu items may carry their shortcut after a tab. Only the part before it is
        // compared, so the check does not depend on how shortcuts are written on the platform.
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-")
                                            : action->text().section(u'\t', 0, 0));
        QCOMPARE(texts, (QStringList{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "&Delete",
                                     "Select &All", "-", "&Open Source", "-", "&Font"}));
        // Items are picked by place in the list checked just above: 2 is Cut and 3 is Copy.
        // Triggering the item has to do the work, not only show it.
        menu->actions().at(3)->trigger(); // Copy
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a"));
        FEditor->SetReadOnly(true);
        // The menu is made anew because what is enabled is settled when it is created. For a
        // read-only editor Cut must be off, while Copy stays on as long as something is selected.
        menu.reset(FEditor->CreateContextMenu(nullptr));
        QVERIFY(!menu->actions().at(2)->isEnabled()); // Cut
        QVERIFY(menu->actions().at(3)->isEnabled());  // Copy
    }

    // ---- Against QPlainTextEdit -----------------------------------------------------------------

    // The control and QPlainTextEdit, set up alike, given the same input, agree after every
    // step on the text, the caret, the selection, the modified flag, whether undo is possible and
    // the row at the top of the view, but where the table of exceptions says otherwise
    // (fuzz/editcontrol-exceptions.txt): the cases of fuzz/editcontrol-cases.txt (see
    // fuzz/oracle/cases.h), which the replay program runs too. A case that names a known
    // difference still being fixed is skipped while its row is in the table and the row catches
    // it, and fails once the control agrees (the row is then to be deleted).
    void agreesWithPlainTextEdit_data()
    {
        QTest::addColumn<int>("index");
        std::vector<EditOracle::TCase> cases;
        QString error;
        QVERIFY2(EditOracle::ReadCases(EditOracle::CasesPath(), cases, &error), qPrintable(error));
        FCases = cases;
        for (int k = 0; k < int(FCases.size()); ++k)
            QTest::newRow(qPrintable(FCases[k].Name)) << k;
    }
    void agreesWithPlainTextEdit()
    {
        QFETCH(int, index);
        const EditOracle::TCase &testCase = FCases[index];
        const EditOracle::TCaseResult result = EditOracle::Check(testCase);
        const QString where = QStringLiteral("line %1: ").arg(testCase.Line);
        if (result.Verdict == EditOracle::TCaseResult::TVerdict::Skipped)
            QSKIP(qPrintable(where + result.Message));
        QVERIFY2(result.Verdict == EditOracle::TCaseResult::TVerdict::Passed,
                 qPrintable(where + result.Message));
    }

    // The table of exceptions reads, each of its filters named by one row; every known
    // difference has a case, and every case names an exception that is there (a known
    // difference whose row is gone must agree instead).
    void theTableOfExceptionsAndTheCasesFit()
    {
        std::vector<EditOracle::TException> rows;
        QString error;
        QVERIFY2(EditOracle::ReadExceptions(EditOracle::ExceptionsPath(), rows, &error),
                 qPrintable(error));
        std::vector<EditOracle::TCase> cases;
        QVERIFY2(EditOracle::ReadCases(EditOracle::CasesPath(), cases, &error), qPrintable(error));
        const auto named = [&cases](const QString &expected) {
            return std::any_of(cases.begin(), cases.end(), [&](const EditOracle::TCase &testCase) {
                return testCase.Expected == expected;
            });
        };
        for (const EditOracle::TException &row : rows)
            if (row.Kind == EditOracle::TException::TKind::Known)
                QVERIFY2(named(QStringLiteral("known:") + row.Id), qPrintable(row.Id));
        for (const EditOracle::TCase &testCase : cases) {
            if (!testCase.Expected.startsWith(QLatin1String("stops:")))
                continue;
            const QString id = testCase.Expected.mid(6);
            QVERIFY2(std::any_of(rows.begin(), rows.end(),
                                 [&id](const EditOracle::TException &row) { return row.Id == id; }),
                     qPrintable(testCase.Name));
        }
    }

    // A table that names a filter that is not there, names one twice or leaves one out is
    // refused with the line that is wrong.
    void aWrongTableOfExceptionsIsRefused()
    {
        QFile original(EditOracle::ExceptionsPath());
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray table = original.readAll();
        const QByteArray firstRow = "tab-keys | deliberate | WithoutTabKeys |";
        QVERIFY(table.contains(firstRow));
        const auto refused = [this](const QByteArray &text, const char *why) {
            const QString path = FDirectory.filePath(QStringLiteral("exceptions.txt"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) < 0)
                return QStringLiteral("cannot write ") + path;
            file.close();
            std::vector<EditOracle::TException> rows;
            QString error;
            if (EditOracle::ReadExceptions(path, rows, &error))
                return QStringLiteral("taken: ") + QLatin1String(why);
            return error.contains(QLatin1String(why)) ? QString() : error;
        };
        QString wrong = refused(QByteArray(table).replace(firstRow, "tab-keys | deliberate | "
                                                                    "NoSuchFilter |"),
                                "no filter NoSuchFilter");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        wrong = refused(QByteArray(table).replace(firstRow, "tab-keys | deliberate | "
                                                            "EnterForShiftEnter |"),
                        "the filter EnterForShiftEnter is");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // Without the row and the lines of its reason.
        QByteArray withoutRow = table.left(table.indexOf(firstRow));
        const QList<QByteArray> after = table.mid(table.indexOf(firstRow)).split('\n');
        qsizetype next = 1;
        while (next < after.size() && after[next].startsWith(' '))
            ++next;
        withoutRow += after.mid(next).join('\n');
        wrong = refused(withoutRow, "no row names the filter WithoutTabKeys");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        wrong = refused(QByteArray(table).replace(firstRow, "tab-keys | sometimes | "
                                                            "WithoutTabKeys |"),
                        ":21: the kind is");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The notation of the check reads back as it was written, escapes included.
    void oracleNotationReadsWhatItWrites()
    {
        const QString notation = QStringLiteral(
            "type:a\\sb\\,c\\u{1F600}\\\\\\|\\@ key:Ctrl+Shift+Z key:PgDown "
            "ime:commit=x\\=y,preedit=\\u{5D0},replace=-1:2,sel=3:-1,cursor=2 ime: "
            "wheel:-15,px=7,mod=Ctrl+Shift click:3,4 click:5,6,Shift dclick:7,8 tclick:9,10 "
            "drag:1,2,3,4 drag:5,6,7,160,hold=300 load:= load:@hello load:one\\ntwo load:");
        std::vector<EditOracle::TOp> ops;
        QString error;
        QVERIFY2(EditOracle::Parse(notation, ops, &error), qPrintable(error));
        QCOMPARE(ops.size(), size_t(16));
        QCOMPARE(ops[0].Text, QString::fromUtf8("a b,c\U0001F600\\|@"));
        QCOMPARE(ops[3].Preedit, QString::fromUtf8("\u05D0"));
        QCOMPARE(ops[11].Hold, 300);
        QVERIFY(ops[12].SameText);
        QCOMPARE(ops[13].Text, QStringLiteral("hello world"));
        QCOMPARE(ops[14].Text, QStringLiteral("one\ntwo"));
        QVERIFY(ops[15].Text.isEmpty() && !ops[15].SameText);
        QCOMPARE(EditOracle::Format(ops), notation);
        for (const char *wrong : {"typo:a", "key:NoSuchKey", "click:1", "ime:colour=red", "type:",
                                  "load:@nosuch", "drag:1,2,3,4,hold=0", "drag:1,2,3,hold=5"})
            QVERIFY2(!EditOracle::Parse(QString::fromLatin1(wrong), ops, &error), wrong);
    }

    // The control's timers run on the clock a test puts in the system's place: the triple-click
    // window is the double-click interval on that clock, and dragging past the bottom edge
    // scrolls a row each time the scrolling timer falls due, and no more once released.
    void theControlsTimersRunOnTheClockOfTheTest()
    {
        TManualEditClock clock;
        TEditClock *const replaced = TEditClock::SetCurrent(&clock);
        const auto restore = qScopeGuard([replaced] { TEditClock::SetCurrent(replaced); });
        QByteArray lines;
        for (int line = 0; line < 100; ++line)
            lines += "word" + QByteArray::number(line) + " and more\n";
        FEditor->SetText(lines);
        const QPoint inWord = PointOf(FEditor, 2);
        const auto tripleClick = [&](qint64 pause) {
            SendMouse(FEditor, QEvent::MouseButtonPress, inWord);
            SendMouse(FEditor, QEvent::MouseButtonDblClick, inWord);
            SendMouse(FEditor, QEvent::MouseButtonRelease, inWord);
            clock.Advance(pause);
            SendMouse(FEditor, QEvent::MouseButtonPress, inWord);
            SendMouse(FEditor, QEvent::MouseButtonRelease, inWord);
            const QByteArray selected = FEditor->SelectedBytes();
            clock.Advance(QApplication::doubleClickInterval() + 1);
            return selected;
        };
        QCOMPARE(tripleClick(QApplication::doubleClickInterval() - 1),
                 QByteArray("word0 and more\n"));
        QCOMPARE(tripleClick(QApplication::doubleClickInterval()), QByteArray());

        SendMouse(FEditor, QEvent::MouseButtonPress, inWord);
        const QPoint below(inWord.x(), FEditor->height() + 10);
        SendMouse(FEditor, QEvent::MouseMove, below);
        const qint64 top = FEditor->FirstVisibleLine();
        clock.Advance(1);
        QCOMPARE(FEditor->FirstVisibleLine(), top);
        clock.Advance(200);
        QVERIFY2(FEditor->FirstVisibleLine() > top, qPrintable(QString::number(top)));
        SendMouse(FEditor, QEvent::MouseButtonRelease, below);
        const qint64 released = FEditor->FirstVisibleLine();
        clock.Advance(1000);
        QCOMPARE(FEditor->FirstVisibleLine(), released);
    }

private:
    QTemporaryDir FDirectory;
    std::unique_ptr<TWindow> FWindow;
    TEditControl *FEditor = nullptr;
    std::unique_ptr<QSignalSpy> FChanges;
    std::vector<EditOracle::TCase> FCases;
};

// Supplies a main() that creates the application object and runs the private slots. The include
// after it brings in the generated meta-object code, needed in this place because the class is
// declared in a source file and not in a header.
QTEST_MAIN(TestEditControl)
#include "tst_editcontrol.moc"
