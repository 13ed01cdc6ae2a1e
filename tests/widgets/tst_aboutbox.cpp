/*
 * Checks the About dialog's layout and texts, how it opens and closes, and the program's images.
 * Each test that needs the dialog builds its own TAboutBox, so no window state passes from one
 * test to the next. Expected positions are written in design units and turned into pixels by a
 * TFormScale made from the box's font, while texts, the frame width and image sizes are compared
 * as they stand. The closing test runs the box modally and works it from a queued callback; the
 * others show it without blocking or read the images directly.
 */
#include "about/aboutbox.h"
#include "framework/formgeometry.h"
#include "resources/images.h"

#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <memory>

class TestAboutBox : public QObject
{
    Q_OBJECT
private slots:
    void contents()
    {
        TAboutBox box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About"));
        QCOMPARE(box.font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(box.font().pointSize(), 8);
        QVERIFY(!(box.windowFlags() & Qt::WindowMinMaxButtonsHint));
        const TFormScale scale(box.font());
        QCOMPARE(box.size(), scale.Size(298, 161));
        // Equal minimum and maximum sizes are what stop the user from resizing the window.
        QCOMPARE(box.minimumSize(), box.maximumSize());

        QCOMPARE(box.Panel1->geometry(), scale.Rect(8, 8, 281, 113));
        QCOMPARE(box.Panel1->frameShape(), QFrame::Box);
        QCOMPARE(box.Panel1->frameShadow(), QFrame::Sunken);
        QCOMPARE(box.Panel1->frameWidth(), 2);
        // A widget's pos() is relative to its parent, so the positions checked below count from
        // the panel's corner only if the panel is the parent.
        for (QWidget *control : std::initializer_list<QWidget *>{
                 box.ProgramIcon, box.ProductName, box.Version, box.Label1, box.Copyright})
            QCOMPARE(control->parentWidget(), box.Panel1);

        QCOMPARE(box.ProductName->text(), QStringLiteral("Brackenscribe"));
        QCOMPARE(box.Version->text(), QStringLiteral("Version 1.22.02.97"));
        QCOMPARE(box.Label1->text(), QStringLiteral("Written by the Brackenscribe developers"));
        QCOMPARE(box.Copyright->text(), QStringLiteral("Free software under the MIT licence"));
        QCOMPARE(box.ProductName->pos(), QPoint(scale(56), scale(16)));
        QCOMPARE(box.Version->pos(), QPoint(scale(56), scale(40)));
        QCOMPARE(box.Label1->pos(), QPoint(scale(56), scale(64)));
        QCOMPARE(box.Copyright->pos(), QPoint(scale(56), scale(88)));
        QCOMPARE(box.ProgramIcon->pos(), QPoint(scale(8), scale(8)));
        QCOMPARE(box.ProgramIcon->pixmap().size(), QSize(32, 32));
        // The texts end clear of the panel's edge, with their whole text shown; they are
        // measured when the box is first shown.
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        for (QLabel *label : {box.ProductName, box.Version, box.Label1, box.Copyright}) {
            // Both sides are in the panel's coordinates. contentsRect() leaves out the frame, so
            // the gap of 6 units is measured from its inner side.
            QVERIFY2(label->geometry().right() + scale(6) < box.Panel1->contentsRect().right(),
                     qPrintable(label->text()));
            QVERIFY(label->width() >= label->sizeHint().width());
        }

        QCOMPARE(box.OKButton->text(), QStringLiteral("OK"));
        // In design units the button sits in the middle: 112 + 75 / 2 is 149.5 in a width of 298.
        // It ends at 128 + 25 = 153, which leaves 8 below it, the same margin as above the panel.
        QCOMPARE(box.OKButton->geometry(), scale.Rect(112, 128, 75, 25));
        QVERIFY(box.OKButton->isDefault());
    }

    void closedByOkEnterAndTheCloseBoxButNotEscape_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "OK";
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("close box") << "close box";
    }
    void closedByOkEnterAndTheCloseBoxButNotEscape()
    {
        QFETCH(QString, how);
        TAboutBox box;
        // A failed QVERIFY inside the callback would return from the callback alone and leave
        // exec() running. Failures are therefore noted here and checked once exec() is back.
        QString failure;
        bool escapeKeptItOpen = false;
        // Driven from inside its own modal loop, the way the main window shows it.
        QTimer::singleShot(0, &box, [&] {
            if (!QTest::qWaitForWindowActive(&box)) {
                failure = QStringLiteral("the box did not become active");
                // Ends the modal loop, which would otherwise block the test; -1 is neither
                // Accepted nor Rejected, so it can't pass for a normal close.
                box.done(-1);
                return;
            }
            QTest::keyClick(&box, Qt::Key_Escape);
            escapeKeptItOpen = box.isVisible();
            if (how == QLatin1String("OK"))
                QTest::mouseClick(box.OKButton, Qt::LeftButton);
            else if (how == QLatin1String("Enter"))
                QTest::keyClick(&box, Qt::Key_Return);
            else
                box.close();
            if (box.isVisible()) {
                failure = how + QStringLiteral(" left the box open");
                box.done(-1);
            }
        });
        const int result = box.exec();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(escapeKeptItOpen);
        // OK and Enter both give Accepted; the close box alone gives Rejected.
        QCOMPARE(result, how == QLatin1String("close box") ? int(QDialog::Rejected)
                                                           : int(QDialog::Accepted));
    }

    void centredAtFirstShowThenWhereLeft()
    {
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QRect screen = box.screen()->geometry();
        const QSize outer = box.frameGeometry().size();
        // The frame is centred on the whole screen, not on the area left by panels. For example,
        // an outer size of 300 by 190 on an 800 by 800 screen starts at (250, 305).
        QCOMPARE(box.frameGeometry().topLeft(),
                 screen.topLeft() + QPoint((screen.width() - outer.width()) / 2,
                                           (screen.height() - outer.height()) / 2));
        // Moves the box off centre, so that centring it again on the second show would be noticed.
        box.move(box.pos() + QPoint(50, -20));
        const QPoint left = box.pos();
        box.close();
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.pos(), left);
    }

    // A fixed dialog has no minimise box; one that a window manager minimises all the same
    // comes straight back.
    void comesBackWhenMinimised()
    {
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setWindowState(Qt::WindowMinimized);
        // Polls, because the return to the normal state may need the event loop to run.
        QTRY_COMPARE(box.windowState(), Qt::WindowNoState);
        QVERIFY(box.isVisible());
    }

    // The program icon: 32 by 32, at most 16 colours, transparent corners, a black outline.
    void programIcon()
    {
        QImage icon(QString::fromLatin1(Images::ProgramIcon));
        QCOMPARE(icon.size(), QSize(32, 32));
        QVERIFY(icon.hasAlphaChannel());
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(31, 31)), 0);
        QCOMPARE(qAlpha(icon.pixel(16, 16)), 255);
        QSet<QRgb> colours;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                colours.insert(icon.pixel(x, y));
        // The values include alpha, so a transparent pixel takes up one of the 16 as well.
        QVERIFY(colours.size() <= 16);
        // qRgb() gives full alpha, so only an opaque black pixel counts here, not a transparent
        // one.
        QVERIFY(colours.contains(qRgb(0, 0, 0)));
        QVERIFY(colours.contains(qRgb(192, 192, 192)));

        QFile svg(QString::fromLatin1(Images::ProgramIconSvg));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QVERIFY(svg.readAll().contains("<svg"));
        QCOMPARE(QImage(QString::fromLatin1(Images::OkGlyph)).size(), QSize(18, 18));
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
