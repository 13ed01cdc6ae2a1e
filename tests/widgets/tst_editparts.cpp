// The parts of the edit control that keep state from one event to the next (the view, the mouse
// gesture), on the offscreen platform: a load leaves nothing of the previous text in any of them,
// as QPlainTextEdit leaves nothing.
#include "editor/editcontrol.h"
#include "editor/editlayout.h"
#include "editor/viewstate.h"
#include "fuzz/oracle/harness.h"
#include "fuzz/oracle/notation.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString LinesOf(const QString &pattern, int count)
{
    QStringList lines;
    for (int k = 1; k <= count; ++k)
        lines << pattern.arg(k);
    return lines.join(u'\n');
}

void SendMouse(QWidget *widget, QEvent::Type type, QPoint point, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestEditParts : public QObject
{
    Q_OBJECT

private slots:
    // Operations on one text, a load of another, operations on that one: after each the control
    // and QPlainTextEdit agree, so that nothing the first text left behind (the top's line and
    // row, a double click's word, the caret height of paging, the x that Up and Down keep)
    // decides what the second does.
    void aLoadKeepsNothingOfThePreviousText_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("after");
        const QString lines = LinesOf(QStringLiteral("line %1"), 40);
        const QString others = LinesOf(QStringLiteral("text %1"), 40);
        const QString rightToLeft = QString::fromUtf8(
            "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD (42) end\n"
            "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645\nabc "
            "\u05D0\u05D1\u05D2 def");
        const QString downSix = QStringLiteral("key:Down ").repeated(6);
        QTest::newRow("typing in the line that was at the top does not scroll")
            << lines << "wheel:-240" << others << downSix + "type:x";
        QTest::newRow("typing in the row that was at the top does not scroll")
            << LinesOf(QStringLiteral("%1 some words on a line that may wrap at narrow widths"), 24)
            << "wheel:-120" << others << "key:Down type:x key:Return";
        QTest::newRow("Shift+click extends from the caret, not from a double click's word")
            << QStringLiteral("hello world foo bar") << "dclick:60,5"
            << QStringLiteral("abc def ghi jkl mno pqr") << "click:120,5,Shift";
        QTest::newRow("Shift+click extends from the caret, not from a triple click's line")
            << QStringLiteral("one\ntwo three\nfour") << "tclick:20,20"
            << QStringLiteral("abc def\nghi jkl\nmno pqr") << "click:30,35,Shift";
        QTest::newRow("the caret height of paging")
            << lines << "key:Down key:Down key:Down key:PgDown" << others << "key:PgDown";
        QTest::newRow("Down on a right-to-left first line goes by the left edge")
            << lines << "key:Down key:End key:Down" << rightToLeft << "key:Down key:Down";
        QTest::newRow("Shift+Down on a right-to-left first line goes by the left edge")
            << QStringLiteral("abc") << "key:End" << rightToLeft << "key:Shift+Down";
        QTest::newRow("after a move along the line, Down goes by the caret's x")
            << QStringLiteral("abc") << "" << rightToLeft << "key:Left key:Right key:Down";
    }
    void aLoadKeepsNothingOfThePreviousText()
    {
        QFETCH(QString, first);
        QFETCH(QString, before);
        QFETCH(QString, second);
        QFETCH(QString, after);
        EditOracle::THarness harness(first, 250);
        const auto apply = [&harness](const QString &notation, const char *when) {
            std::vector<EditOracle::TOp> ops;
            QString error;
            QVERIFY2(EditOracle::Parse(notation, ops, &error), qPrintable(error));
            for (const EditOracle::TOp &op : ops) {
                harness.Apply(op, &op);
                const QString broken = harness.Control().CheckInvariants();
                QVERIFY2(broken.isEmpty(),
                         qPrintable(QStringLiteral("%1 %2: ").arg(QLatin1String(when),
                                                                  EditOracle::Format(op)) +
                                    broken));
                const EditOracle::TState control = harness.ControlState();
                const EditOracle::TState reference = harness.ReferenceState();
                QVERIFY2(control.Text == reference.Text && control.Caret == reference.Caret &&
                             control.Anchor == reference.Anchor &&
                             control.TopRow == reference.TopRow,
                         qPrintable(QStringLiteral("%1 %2:\nthe control:     %3\n"
                                                   "QPlainTextEdit:  %4")
                                        .arg(QLatin1String(when), EditOracle::Format(op),
                                             control.ShowPlaces(), reference.ShowPlaces())));
            }
        };
        apply(before, "before the load");
        if (QTest::currentTestFailed())
            return;
        harness.Load(second);
        QCOMPARE(harness.Control().CheckInvariants(), QString());
        QCOMPARE(harness.ControlState(), harness.ReferenceState());
        apply(after, "after the load");
    }

    // The view keeps the part of a pixel it was set with, and the line and row of its top: a
    // top that stays takes them anew (an edit may have moved them), a reset clears them.
    void theViewKeepsItsTopAndItsPartOfAPixel()
    {
        TViewState view;
        QCOMPARE(view.TopFraction(), 0.0);
        QVERIFY(view.SetTop(TRowRef{2, 0, 1}, 40, 0.25));
        QCOMPARE(view.TopFraction(), 0.25);
        QVERIFY(!view.SetTop(TRowRef{1, 0, 3}, 40, -0.5));
        QCOMPARE(view.TopFraction(), -0.5);
        QCOMPARE(view.TopLine(), 1);
        QCOMPARE(view.TopRowInLine(), 3);
        view.FollowEdit(10);
        QCOMPARE(view.TopPosition(), 10);
        QCOMPARE(view.TopLine(), 1);
        QVERIFY(view.SetTop(TRowRef{0, 1, 0}, 5, 0));
        QCOMPARE(view.TopRowInLine(), -1);
        QVERIFY(view.SetTop(TRowRef{0, 1, 1}, 9, 0.75));
        view.Reset();
        QCOMPARE(view.TopFraction(), 0.0);
        QCOMPARE(view.TopPosition(), 0);
    }

    // A press of the previous text that the load came between is not finished on the new one:
    // a release puts no caret where a press on the old selection was, and a click within the
    // time of a triple click after a double click is a click of its own.
    void aLoadEndsTheGesture()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("new.txt"));
        const auto load = [&path](TEditControl &control, const QByteArray &text) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
            file.close();
            control.LoadFromFile(path);
        };
        TEditControl control;
        control.resize(300, 150);
        control.show();
        const QPoint inWord(control.TextRect().left() + 30, control.TextRect().top() + 5);

        load(control, "hello world, and more words");
        control.SetSelection(0, 11);
        SendMouse(&control, QEvent::MouseButtonPress, inWord, Qt::LeftButton);
        load(control, "another text, of other words");
        SendMouse(&control, QEvent::MouseButtonRelease, inWord, Qt::NoButton);
        QCOMPARE(control.CaretPosition(), 0);
        QVERIFY(!control.HasSelection());

        QTest::mouseDClick(&control, Qt::LeftButton, Qt::NoModifier, inWord);
        QVERIFY(control.HasSelection());
        load(control, "one more\ntext");
        QTest::mouseClick(&control, Qt::LeftButton, Qt::NoModifier, inWord);
        QVERIFY(!control.HasSelection());
        QVERIFY(control.CaretPosition() > 0);
    }
};

QTEST_MAIN(TestEditParts)
#include "tst_editparts.moc"
