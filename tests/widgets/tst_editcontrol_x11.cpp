// The X11 selection of the edit control, on a real X server (the offscreen platform has none):
// selecting text by keys or mouse offers it as the selection, with its exact bytes, the middle
// button pastes the selection where it is clicked, and the selection keeps the text last
// selected as the toolkit's QPlainTextEdit keeps it; and the end of a drop into another program,
// read from the X11 drag-and-drop protocol's messages; the editor's own text pasted from the
// X11 clipboard and selection as the pieces it is made of.
#include "core/textstore.h"
#include "editor/dropfinish.h"
#include "editor/editcontrol.h"
#include "editor/textmimedata.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <xcb/xcb.h>

namespace {

// The editor and the toolkit's own text widget driven alike: the point of a text position on
// screen (in the widget that takes the mouse), the text, and keys.
struct TOwnWidget
{
    TEditControl Editor;
    QWidget *Mouse() { return &Editor; }
    QPoint PointOf(qint64 position)
    {
        const QRect caret = Editor.PositionRect(position);
        return {caret.left(), caret.center().y()};
    }
    QString Text() { return Editor.toPlainText(); }
    void SetText(const QString &text) { Editor.setPlainText(text); }
};

struct TPlainWidget
{
    QPlainTextEdit Editor;
    QWidget *Mouse() { return Editor.viewport(); }
    QPoint PointOf(qint64 position)
    {
        QTextCursor cursor(Editor.document());
        cursor.setPosition(int(position));
        const QRect caret = Editor.cursorRect(cursor);
        return {caret.left(), caret.center().y()};
    }
    QString Text() { return Editor.toPlainText(); }
    void SetText(const QString &text) { Editor.setPlainText(text); }
};

// Double-clicks the word "beta" of "alpha beta\ngamma", does what the row says, and pastes
// the X11 selection with the middle button at the end of the text.
template <class TWidget> QString MiddleClickAfter(const QString &after)
{
    TWidget widget;
    widget.Editor.resize(400, 200);
    widget.Editor.show();
    widget.Editor.activateWindow();
    if (!QTest::qWaitForWindowActive(&widget.Editor))
        return QStringLiteral("(not shown)");
    widget.SetText(QStringLiteral("alpha beta\ngamma"));
    QTest::mouseDClick(widget.Mouse(), Qt::LeftButton, {}, widget.PointOf(8));
    if (after == QLatin1String("click elsewhere"))
        QTest::mouseClick(widget.Mouse(), Qt::LeftButton, {}, widget.PointOf(1));
    else if (after == QLatin1String("typed over"))
        QTest::keyClicks(&widget.Editor, QStringLiteral("X"));
    else if (after == QLatin1String("cut"))
        QTest::keyClick(&widget.Editor, Qt::Key_X, Qt::ControlModifier);
    else if (after == QLatin1String("new text"))
        widget.SetText(QStringLiteral("new"));
    QTest::mouseClick(widget.Mouse(), Qt::MiddleButton, {}, widget.PointOf(widget.Text().size()));
    return widget.Text();
}

} // namespace

class TestEditControlX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QGuiApplication::clipboard()->supportsSelection())
            QSKIP("this display has no selection");
    }

    void selectingOffersTheSelection()
    {
        TEditControl editor;
        editor.resize(400, 200);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.SetText("caf\xE9 and more");
        editor.SetSelection(0, 0);
        QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
        for (int k = 0; k < 3; ++k)
            QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
        const QMimeData *selection = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
        QVERIFY(selection);
        QCOMPARE(selection->data(TEditControl::BytesMimeType), QByteArray("caf\xE9"));
        QCOMPARE(selection->text(), QString::fromUtf8("caf\xEF\xBF\xBD"));
        // The clipboard proper is left alone.
        QVERIFY(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) == nullptr ||
                !QGuiApplication::clipboard()
                     ->mimeData(QClipboard::Clipboard)
                     ->hasFormat(TEditControl::BytesMimeType));

        // A double click on a word selects it and offers it.
        const QRect text = editor.TextRect();
        const QFontMetricsF metrics(editor.font());
        const QPoint inAnd(text.left() + int(metrics.horizontalAdvance("cafE9 a")),
                           text.top() + int(metrics.height() / 2));
        QTest::mouseDClick(&editor, Qt::LeftButton, {}, inAnd);
        QCOMPARE(editor.SelectedBytes(), QByteArray("and"));
        QCOMPARE(QGuiApplication::clipboard()->mimeData(QClipboard::Selection)->text(),
                 QStringLiteral("and"));
    }

    // The X11 selection keeps the text last selected when the selection has gone (a click
    // elsewhere, text typed over it, cut, a new text), as the toolkit's text widget keeps it: the
    // middle button pastes that text.
    void selectionKeepsTheTextLastSelected_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("text");
        QTest::newRow("click elsewhere") << "click elsewhere"
                                         << "alpha beta\ngammabeta";
        QTest::newRow("typed over") << "typed over"
                                    << "alpha X\ngammabeta";
        QTest::newRow("cut") << "cut"
                             << "alpha \ngammabeta";
        QTest::newRow("new text") << "new text"
                                  << "newbeta";
    }
    void selectionKeepsTheTextLastSelected()
    {
        QFETCH(QString, after);
        QFETCH(QString, text);
        QCOMPARE(MiddleClickAfter<TPlainWidget>(after), text);
        QCOMPARE(MiddleClickAfter<TOwnWidget>(after), text);
    }

    // The end of a drop into another program is the answer of the program that answered the
    // drag: whether it took the drop, and as what. An end from a window that did not answer
    // this drag (an earlier drag's, a drop into this program's own window) is none of its.
    void dropFinishIsTheTargetsAnswer_data()
    {
        QTest::addColumn<quint32>("finishedBy");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("moved") << 0x42u << 1u << "move" << int(Qt::MoveAction);
        QTest::newRow("copied") << 0x42u << 1u << "copy" << int(Qt::CopyAction);
        QTest::newRow("refused") << 0x42u << 0u << "move" << int(Qt::IgnoreAction);
        QTest::newRow("an action it does not name")
            << 0x42u << 1u << "none" << int(Qt::IgnoreAction);
        QTest::newRow("another window's end") << 0x41u << 1u << "move" << -1;
    }
    void dropFinishIsTheTargetsAnswer()
    {
        QFETCH(quint32, finishedBy);
        QFETCH(quint32, flags);
        QFETCH(QString, action);
        QFETCH(int, result);
        std::unique_ptr<TDropFinish> watch(TDropFinish::Start(nullptr));
        QVERIFY(watch);
        const TDropFinish::TAtoms &atoms = watch->Atoms();
        QSignalSpy finished(watch.get(), &TDropFinish::OnFinished);
        const auto receive = [&watch](quint32 type, quint32 window, quint32 second, quint32 third) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.type = type;
            message.data.data32[0] = window;
            message.data.data32[1] = second;
            message.data.data32[2] = third;
            qintptr unused = 0;
            // The toolkit goes on to read every message itself.
            QVERIFY(!watch->nativeEventFilter("xcb_generic_event_t", &message, &unused));
        };
        // The target answers each position with XdndStatus (its window first), then ends the
        // drop with XdndFinished.
        receive(atoms.Status, 0x42, 1, 0);
        const quint32 performed = action == "move" ? atoms.Move : action == "copy" ? atoms.Copy : 0;
        receive(atoms.Finished, finishedBy, flags, performed);
        QCOMPARE(watch->Finished(), result >= 0);
        QCOMPARE(finished.count(), result >= 0 ? 1 : 0);
        if (result >= 0)
            QCOMPARE(int(watch->Action()), result);
        // Only the first end counts.
        receive(atoms.Finished, 0x42, 1, atoms.Copy);
        QCOMPARE(finished.count(), 1);
    }

    void middleButtonPastesTheSelection()
    {
        TEditControl source;
        source.SetText("sel\xFF");
        source.SelectAll();
        TEditControl editor;
        editor.resize(400, 200);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.SetText("ab");
        const QRect text = editor.TextRect();
        const QFontMetricsF metrics(editor.font());
        const QPoint betweenAAndB(text.left() + int(metrics.horizontalAdvance("a")),
                                  text.top() + int(metrics.height() / 2));
        QTest::mouseClick(&editor, Qt::MiddleButton, {}, betweenAAndB);
        QCOMPARE(editor.Text(), QByteArray("asel\xFF"
                                           "b"));

        editor.SetReadOnly(true);
        QTest::mouseClick(&editor, Qt::MiddleButton, {}, betweenAAndB);
        QCOMPARE(editor.Text(), QByteArray("asel\xFF"
                                           "b"));
    }

    // The X11 clipboard and selection hand the program its own mime data back: a copy of a
    // large text pasted by Ctrl+V and by the middle button goes in as its pieces, without
    // building any type of it.
    void ownTextPastesFromTheX11ClipboardAsPieces()
    {
        TEditControl editor;
        editor.resize(400, 200);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        const QByteArray text = QByteArray("caf\xE9 line\n").repeated(300000);
        editor.SetText(text);
        const qint64 buffers = editor.Store().BufferBytes();
        QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&editor, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(editor.Text() == text + text);
        const QRect end = editor.PositionRect(editor.Store().Size());
        QTest::mouseClick(&editor, Qt::MiddleButton, {}, QPoint(end.left(), end.center().y()));
        QVERIFY(editor.Text() == text + text + text);
        QVERIFY(editor.Store().BufferBytes() - buffers < 64 * 1024);
        for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
            const auto *data =
                dynamic_cast<const TTextMimeData *>(QGuiApplication::clipboard()->mimeData(mode));
            QVERIFY(data);
            QCOMPARE(data->Renderings(), 0);
        }
    }
};

QTEST_MAIN(TestEditControlX11)
#include "tst_editcontrol_x11.moc"
