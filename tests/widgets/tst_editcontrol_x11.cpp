// The X11 selection of the edit control, on a real X server (the offscreen platform has none):
// selecting text by keys or mouse offers it as the selection, with its exact bytes, and the
// middle button pastes the selection where it is clicked.
#include "framework/editcontrol.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QMimeData>
#include <QTest>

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
};

QTEST_MAIN(TestEditControlX11)
#include "tst_editcontrol_x11.moc"
