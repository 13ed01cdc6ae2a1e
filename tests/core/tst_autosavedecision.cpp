// What an auto-save tick does, from what it goes by.
#include "main/autosavedecision.h"

#include <QTest>

// The first row gives each of the six facts the value that lets a tick write, and the next six
// rows turn one fact each the other way, so a failing row names the condition DecideTick has
// stopped honouring. A further fact needs a column, a fetch, an assignment and such a row.
class TestAutoSaveDecision : public QObject
{
    Q_OBJECT
private slots:
    void decideTick_data()
    {
        QTest::addColumn<bool>("settingsApplied");
        QTest::addColumn<bool>("editorHoldsTarget");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("boxOpen");
        QTest::addColumn<bool>("writePending");
        QTest::addColumn<bool>("textUnchanged");
        QTest::addColumn<bool>("writes");
        // applied | holds | paused | box | pending | unchanged | writes
        QTest::newRow("changed text of the opened file")
            << true << true << false << false << false << false << true;
        QTest::newRow("settings not applied yet")
            << false << true << false << false << false << false << false;
        QTest::newRow("after a View or a failed Open")
            << true << false << false << false << false << false << false;
        QTest::newRow("paused: the file changed on disk")
            << true << true << true << false << false << false << false;
        QTest::newRow("an error box is open")
            << true << true << false << true << false << false << false;
        QTest::newRow("the last write has not finished")
            << true << true << false << false << true << false << false;
        QTest::newRow("the file holds the text already")
            << true << true << false << false << false << true << false;
        // With all six facts against it the tick still must not write, so the obstacles may not
        // cancel each other out.
        QTest::newRow("nothing in place")
            << false << false << true << true << true << true << false;
    }
    void decideTick()
    {
        QFETCH(bool, settingsApplied);
        QFETCH(bool, editorHoldsTarget);
        QFETCH(bool, paused);
        QFETCH(bool, boxOpen);
        QFETCH(bool, writePending);
        QFETCH(bool, textUnchanged);
        QFETCH(bool, writes);
        TAutoSaveFacts facts;
        facts.SettingsApplied = settingsApplied;
        facts.EditorHoldsTarget = editorHoldsTarget;
        facts.Paused = paused;
        facts.BoxOpen = boxOpen;
        facts.WritePending = writePending;
        facts.TextUnchanged = textUnchanged;
        // The action is reduced to a yes or no before the comparison: a row that expects false
        // accepts any action but Write and does not tell which one came.
        QCOMPARE(DecideTick(facts) == TTickAction::Write, writes);
    }
};

QTEST_GUILESS_MAIN(TestAutoSaveDecision)
#include "tst_autosavedecision.moc"
