/*
 * Checks the text an error box shows, the guard that turns a failure thrown in a handler into such
 * a box, and the rules by which the timer runs and restarts. Boxes are caught by a presenter that
 * records caption and text, so nothing appears on screen. The timer tests run in real time,
 * because ticks arrive while QSignalSpy and qWait spin the event loop.
 */
#include "core/failure.h"
#include "framework/application.h"
#include "framework/errorbox.h"
#include "framework/handlerguard.h"
#include "framework/timer.h"

#include <QSignalSpy>
#include <QTest>

class TestFramework : public QObject
{
    Q_OBJECT
private slots:
    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Cannot open file /tmp/a.pas"
                                << "Cannot open file /tmp/a.pas.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        // A full stop is added when the last character's code is above that of '.' (0x2E): ','
        // (0x2C) gets none, '/' (0x2F) does.
        QTest::newRow("comma sorts before") << "a,"
                                            << "a,";
        QTest::newRow("slash sorts after") << "dir/"
                                           << "dir/.";
        QTest::newRow("blank sorts before") << "x "
                                            << "x ";
        QTest::newRow("quote sorts before") << "'x' is"
                                            << "'x' is.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }

    void handlerFailureIsShownAndStopsTheHandler()
    {
        QStringList shown;
        Application->SetTitle(QStringLiteral("Brackenscribe"));
        // The lambda refers to the local list, so the old presenter has to be put back before this
        // method returns.
        auto previous = TErrorBox::SetPresenter(
            [&](const QString &caption, const QString &text) { shown << caption + "|" + text; });
        bool after = false;
        RunHandler([&] {
            throw EFailure(FormatMessage("Cannot open file %s", QStringLiteral("/x/y")));
            after = true;
        });
        TErrorBox::SetPresenter(previous);
        QCOMPARE(shown, QStringList{"Brackenscribe|Cannot open file /x/y."});
        QVERIFY(!after);
    }

    void timerRules()
    {
        TTimer timer;
        QVERIFY(timer.Enabled());
        QCOMPARE(timer.Interval(), 1000);
        QVERIFY(timer.IsTicking());

        timer.SetInterval(0);
        QVERIFY(!timer.IsTicking());
        timer.SetInterval(-5000);
        QVERIFY(!timer.IsTicking());
        // Zero, negative and too large intervals stop the ticking; a valid one starts it again
        // without SetEnabled.
        timer.SetInterval(TTimer::MaxInterval + 1);
        QVERIFY(!timer.IsTicking());
        timer.SetInterval(20);
        QVERIFY(timer.IsTicking());
        timer.SetEnabled(false);
        QVERIFY(!timer.IsTicking());
        timer.SetEnabled(true);

        QSignalSpy ticks(&timer, &TTimer::OnTimer);
        QVERIFY(ticks.wait(2000));
    }

    void settingTheSameValueKeepsTheCountdown()
    {
        TTimer timer;
        timer.SetInterval(300);
        QSignalSpy ticks(&timer, &TTimer::OnTimer);
        QTest::qWait(200);
        timer.SetInterval(300); // unchanged: the countdown goes on
        timer.SetEnabled(true);
        // About 100 ms of the 300 are left here. A restarted countdown would miss the 250 ms
        // limit.
        QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), 1, 250);
    }

    void changingTheIntervalRestartsTheCountdown()
    {
        TTimer timer;
        timer.SetInterval(300);
        QSignalSpy ticks(&timer, &TTimer::OnTimer);
        QTest::qWait(200);
        timer.SetInterval(301);
        QTest::qWait(200);
        // 400 ms have passed, so the first countdown of 300 would have ticked; the restarted one
        // ends near 501.
        QCOMPARE(ticks.count(), 0);
        QVERIFY(ticks.wait(2000));
    }
};

QTEST_GUILESS_MAIN(TestFramework)
#include "tst_framework.moc"
