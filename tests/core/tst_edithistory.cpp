// Undo and redo: typing, Backspaces and Deletes in a row are one step each, anything between
// them starts a new one; undo brings back the text and the selection, redo the edit.
#include "core/edithistory.h"
#include "core/textstore.h"

#include <QTest>

namespace {

// Makes an edit as the editor does: into the store, then recorded.
class TEditor
{
public:
    explicit TEditor(const QByteArray &text) : Store(text) {}

    void Edit(qint64 from, qint64 to, const QByteArray &bytes, TEditKind kind)
    {
        TEditStep step;
        step.Position = from;
        step.Kind = kind;
        step.AnchorBefore = Anchor;
        step.CaretBefore = Caret;
        step.Removed = Store.Remove(from, to - from);
        const qint64 inserted = Store.Insert(from, bytes);
        step.Inserted = Store.Span(from, inserted);
        History.Record(std::move(step), Store);
        Anchor = Caret = from + inserted;
    }
    void Type(const QByteArray &keys)
    {
        for (const char key : keys)
            Edit(Caret, Caret, QByteArray(1, key), TEditKind::Typing);
    }
    void Backspace() { Edit(Caret - 1, Caret, {}, TEditKind::Backspace); }
    void Delete() { Edit(Caret, Caret + 1, {}, TEditKind::Delete); }
    QByteArray Undo()
    {
        const TTextChange change = History.Undo(Store);
        Anchor = change.Anchor;
        Caret = change.Caret;
        return Store.Text();
    }
    QByteArray Redo()
    {
        const TTextChange change = History.Redo(Store);
        Anchor = change.Anchor;
        Caret = change.Caret;
        return Store.Text();
    }

    TTextStore Store;
    TEditHistory History;
    qint64 Anchor = 0;
    qint64 Caret = 0;
};

} // namespace

class TestEditHistory : public QObject
{
    Q_OBJECT
private slots:
    void runsOfOneKindAreOneStep()
    {
        TEditor editor("start");
        editor.Caret = editor.Anchor = 5;
        editor.Type(" one");
        editor.Edit(9, 9, " two", TEditKind::Typing); // a paste where typing stopped
        editor.Edit(13, 13, "\n", TEditKind::LineBreak);
        editor.Type("x!");
        editor.Backspace();
        editor.Backspace();
        editor.Caret = editor.Anchor = 0;
        editor.Delete();
        editor.Delete();
        QCOMPARE(editor.Store.Text(), QByteArray("art one two\n"));

        QCOMPARE(editor.Undo(), QByteArray("start one two\n")); // both Deletes
        QCOMPARE(editor.Caret, 0);
        QCOMPARE(editor.Undo(), QByteArray("start one two\nx!")); // both Backspaces
        QCOMPARE(editor.Caret, 16);
        QCOMPARE(editor.Undo(), QByteArray("start one two\n")); // "x!"
        QCOMPARE(editor.Undo(), QByteArray("start one two"));   // the line break
        QCOMPARE(editor.Undo(), QByteArray("start"));           // " one" and the paste
        QCOMPARE(editor.Caret, 5);
        QVERIFY(!editor.History.CanUndo());

        QCOMPARE(editor.Redo(), QByteArray("start one two"));
        QCOMPARE(editor.Caret, 13);
        QCOMPARE(editor.Redo(), QByteArray("start one two\n"));
        QCOMPARE(editor.Redo(), QByteArray("start one two\nx!"));
        QCOMPARE(editor.Redo(), QByteArray("start one two\n"));
        QCOMPARE(editor.Redo(), QByteArray("art one two\n"));
        QVERIFY(!editor.History.CanRedo());
    }

    // Typing elsewhere, another kind of edit, or typing over a selection start new steps;
    // typing on from where the typing over the selection stopped joins that step.
    void breaksBetweenSteps()
    {
        TEditor editor("abcdef");
        editor.Caret = editor.Anchor = 6;
        editor.Type("g");
        editor.Caret = editor.Anchor = 0;
        editor.Type("h"); // not where the typing stopped
        editor.Backspace();
        editor.Type("i");
        editor.Anchor = 1;
        editor.Caret = 3;
        editor.Edit(1, 3, "X", TEditKind::Typing); // over a selection
        editor.Type("Y");
        editor.Edit(3, 4, {}, TEditKind::Other); // a selection deleted
        editor.Type("Z");
        QCOMPARE(editor.Store.Text(), QByteArray("iXYZdefg"));

        QCOMPARE(editor.Undo(), QByteArray("iXYdefg"));
        QCOMPARE(editor.Undo(), QByteArray("iXYcdefg"));
        QCOMPARE(editor.Undo(), QByteArray("iabcdefg"));
        QCOMPARE(editor.Anchor, 1); // the selection comes back
        QCOMPARE(editor.Caret, 3);
        QCOMPARE(editor.Undo(), QByteArray("abcdefg"));
        QCOMPARE(editor.Undo(), QByteArray("habcdefg"));
        QCOMPARE(editor.Undo(), QByteArray("abcdefg"));
        QCOMPARE(editor.Undo(), QByteArray("abcdef"));
        QVERIFY(!editor.History.CanUndo());
    }

    // An edit after undo drops what could have been redone.
    void anEditAfterUndoEndsRedo()
    {
        TEditor editor("");
        editor.Type("one");
        editor.Edit(3, 3, "\n", TEditKind::LineBreak);
        editor.Type("two");
        editor.Undo();
        QVERIFY(editor.History.CanRedo());
        editor.Type("3");
        QVERIFY(!editor.History.CanRedo());
        QCOMPARE(editor.Undo(), QByteArray("one\n"));
        QCOMPARE(editor.Undo(), QByteArray("one"));
        QCOMPARE(editor.Undo(), QByteArray(""));
    }

    // Undoing the removal of a large text brings it back whole, line index included.
    void undoesALargeRemoval()
    {
        const QByteArray text = QByteArray("line of text\n").repeated(100000);
        TEditor editor(text);
        editor.Anchor = 0;
        editor.Caret = text.size();
        editor.Edit(0, text.size(), "x", TEditKind::Other);
        QCOMPARE(editor.Store.LineCount(), 1);
        QVERIFY(editor.Undo() == text);
        QCOMPARE(editor.Store.LineCount(), 100001);
        QCOMPARE(editor.Store.LineStart(50000), 50000 * 13);
    }
};

QTEST_GUILESS_MAIN(TestEditHistory)
#include "tst_edithistory.moc"
