// Scrolling on while selecting past an edge: how often a row and which way, by where the pointer
// is.
#include "core/dragscroll.h"

#include <QTest>

// Checks DragScroll::StepFor as a plain calculation: each data row gives a pointer position, and
// the one test slot compares the returned step against a fixed view rectangle.
class TestDragScroll : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with the slot of the same name less "_data", and runs that slot once per
    // row.
    void stepByWhereThePointerIs_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("rows");
        // The view: x 2..201, y 2..101.
        QTest::newRow("inside") << QPoint(50, 50) << false << 100 << 0;
        // QRect's bottom is top + height - 1, here 2 + 100 - 1 = 101, so this pixel still counts
        // as inside.
        QTest::newRow("on the last row of pixels") << QPoint(50, 101) << false << 100 << 0;
        // Outside already, yet no row is due.
        QTest::newRow("on the first pixel below") << QPoint(50, 102) << true << 100 << 0;
        QTest::newRow("3 px below") << QPoint(50, 104) << true << 100 << 1;
        QTest::newRow("8 px below") << QPoint(50, 110) << true << 76 << 1;
        QTest::newRow("20 px below") << QPoint(50, 122) << true << 12 << 1;
        QTest::newRow("60 px below") << QPoint(50, 162) << true << 1 << 1;
        // Distance shortens the interval, down to 0; the step stays one row.
        QTest::newRow("far below") << QPoint(50, 3000) << true << 0 << 1;
        QTest::newRow("3 px above") << QPoint(50, -2) << true << 100 << -1;
        QTest::newRow("20 px above") << QPoint(50, -19) << true << 12 << -1;
        // The interval follows the sideways distance, 230 - 201 = 29, though no row moves.
        QTest::newRow("beside, level with the rows") << QPoint(230, 50) << true << 6 << 0;
        // 4 past the right edge, 21 past the bottom: the interval matches y 122 alone.
        QTest::newRow("beside and below: the further decides")
            << QPoint(205, 122) << true << 12 << 1;
    }
    void stepByWhereThePointerIs()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, outside);
        QFETCH(int, interval);
        QFETCH(int, rows);
        const DragScroll::TStep step = DragScroll::StepFor(point, QRect(2, 2, 200, 100));
        QCOMPARE(step.Outside, outside);
        // Interval and rows go unchecked for inside points, so their 100 and 0 above are only
        // fillers.
        if (!outside)
            return;
        QCOMPARE(step.Interval, interval);
        QCOMPARE(step.Rows, rows);
    }
};

QTEST_APPLESS_MAIN(TestDragScroll)
#include "tst_dragscroll.moc"
