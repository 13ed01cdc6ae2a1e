// Undo and redo, grouped as the toolkit's text widget groups them: typing runs on from the text
// put in before it, removals of single characters that touch join, every other edit is a step of
// its own; undo puts the caret after the text it brought back, redo after the text it put in.
#include "core/edithistory.h"
#include "core/textsnapshot.h"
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
        step.Removed = Store.Remove(from, to - from);
        const qint64 inserted = Store.Insert(from, bytes);
        step.Inserted = Store.Span(from, inserted);
        History.Record(std::move(step), Store);
        Anchor = Caret = from + inserted;
        Check();
    }
    // Pastes the text of a snapshot at the caret, as the editor pastes its own text.
    void Paste(const TTextSnapshot &text)
    {
        TEditStep step;
        step.Position = Caret;
        const qint64 inserted = Store.Insert(Caret, text);
        step.Inserted = Store.Span(Caret, inserted);
        History.Record(std::move(step), Store);
        Anchor = Caret = Caret + inserted;
    }
    void Type(const QByteArray &keys)
    {
        for (const char key : keys)
            Edit(Caret, Caret, QByteArray(1, key), TEditKind::Typing);
    }
    void Backspace() { Edit(Caret - 1, Caret, {}, TEditKind::Removal); }
    void Delete() { Edit(Caret, Caret + 1, {}, TEditKind::Removal); }
    void MoveTo(qint64 position) { Anchor = Caret = position; }
    QByteArray Undo()
    {
        Anchor = Caret = History.Undo(Store).InsertedEnd();
        Check();
        return Store.Text();
    }
    QByteArray Redo()
    {
        Anchor = Caret = History.Redo(Store).InsertedEnd();
        Check();
        return Store.Text();
    }
    // The history's invariants hold after every step (a failure is the test's).
    void Check() const
    {
        const QString broken = History.CheckInvariants(Store);
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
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
        editor.MoveTo(5);
        editor.Type(" one");
        editor.Edit(9, 9, " two", TEditKind::Block); // a paste where typing stopped
        editor.Type("!");                            // typing on from the paste joins it
        editor.Edit(14, 14, "\n", TEditKind::Block);
        editor.Type("x!");
        editor.Backspace();
        editor.Backspace();
        editor.MoveTo(0);
        editor.Delete();
        editor.Delete();
        QCOMPARE(editor.Store.Text(), QByteArray("art one two!\n"));

        QCOMPARE(editor.Undo(), QByteArray("start one two!\n")); // both Deletes
        QCOMPARE(editor.Caret, 2);
        QCOMPARE(editor.Undo(), QByteArray("start one two!\nx!")); // both Backspaces
        QCOMPARE(editor.Caret, 17);
        QCOMPARE(editor.Undo(), QByteArray("start one two!\n")); // "x!"
        QCOMPARE(editor.Caret, 15);
        QCOMPARE(editor.Undo(), QByteArray("start one two!")); // the line break
        QCOMPARE(editor.Undo(), QByteArray("start one"));      // the paste and "!"
        QCOMPARE(editor.Caret, 9);
        QCOMPARE(editor.Undo(), QByteArray("start")); // " one"
        QVERIFY(!editor.History.CanUndo());

        QCOMPARE(editor.Redo(), QByteArray("start one"));
        QCOMPARE(editor.Caret, 9);
        QCOMPARE(editor.Redo(), QByteArray("start one two!"));
        QCOMPARE(editor.Redo(), QByteArray("start one two!\n"));
        QCOMPARE(editor.Caret, 15);
        QCOMPARE(editor.Redo(), QByteArray("start one two!\nx!"));
        QCOMPARE(editor.Redo(), QByteArray("start one two!\n"));
        QCOMPARE(editor.Redo(), QByteArray("art one two!\n"));
        QCOMPARE(editor.Caret, 0);
        QVERIFY(!editor.History.CanRedo());
    }

    // Typing elsewhere, another kind of edit, or a removal between start new steps; typing on
    // from typing over a selection joins that step, and nothing joins a line break.
    void breaksBetweenSteps()
    {
        TEditor editor("abcdef");
        editor.MoveTo(6);
        editor.Type("g");
        editor.MoveTo(0);
        editor.Type("h"); // not where the typing stopped
        editor.Backspace();
        editor.Type("i");
        editor.Anchor = 1;
        editor.Caret = 3;
        editor.Edit(1, 3, "X", TEditKind::Block); // over a selection
        editor.Type("Y");
        editor.Edit(3, 4, {}, TEditKind::Block); // a selection deleted
        editor.Type("Z");
        editor.Edit(4, 4, "\n", TEditKind::Block);
        editor.Type("W");
        QCOMPARE(editor.Store.Text(), QByteArray("iXYZ\nWdefg"));

        QCOMPARE(editor.Undo(), QByteArray("iXYZ\ndefg"));
        QCOMPARE(editor.Undo(), QByteArray("iXYZdefg"));
        QCOMPARE(editor.Undo(), QByteArray("iXYdefg"));
        QCOMPARE(editor.Undo(), QByteArray("iXYcdefg"));
        QCOMPARE(editor.Caret, 4); // after what came back, nothing selected
        QCOMPARE(editor.Undo(), QByteArray("iabcdefg"));
        QCOMPARE(editor.Caret, 3);
        QCOMPARE(editor.Undo(), QByteArray("abcdefg"));
        QCOMPARE(editor.Undo(), QByteArray("habcdefg"));
        QCOMPARE(editor.Undo(), QByteArray("abcdefg"));
        QCOMPARE(editor.Undo(), QByteArray("abcdef"));
        QVERIFY(!editor.History.CanUndo());
    }

    // Removals join where they touch, a Delete and a Backspace too, but never over a line break,
    // and a removal never joins typing.
    void removalsJoinWhereTheyTouch()
    {
        TEditor editor("ab\ncdef");
        editor.MoveTo(5);
        editor.Delete();    // "e"
        editor.Backspace(); // "d"
        editor.Backspace(); // "c"
        editor.Backspace(); // the line break
        editor.Backspace(); // "b"
        editor.Type("x");
        editor.Backspace();
        QCOMPARE(editor.Store.Text(), QByteArray("af"));
        QCOMPARE(editor.Undo(), QByteArray("axf"));
        QCOMPARE(editor.Undo(), QByteArray("af"));
        QCOMPARE(editor.Undo(), QByteArray("abf"));
        QCOMPARE(editor.Undo(), QByteArray("ab\nf"));
        QCOMPARE(editor.Undo(), QByteArray("ab\ncdef"));
        QCOMPARE(editor.Caret, 6);
        QVERIFY(!editor.History.CanUndo());
    }

    // Once the text is marked unchanged (saved), the next edit is a step of its own; undoing back
    // past that point and editing makes it unreachable, so typing there joins again.
    void aSavedTextEndsTheStep()
    {
        TEditor editor("");
        editor.Type("ab");
        editor.History.MarkUnchanged();
        editor.Type("cd");
        QCOMPARE(editor.Undo(), QByteArray("ab"));
        QCOMPARE(editor.Undo(), QByteArray(""));
        editor.Type("x");
        editor.Type("y");
        QCOMPARE(editor.Undo(), QByteArray(""));
        QVERIFY(!editor.History.CanUndo());
    }

    // An edit after undo drops what could have been redone.
    void anEditAfterUndoEndsRedo()
    {
        TEditor editor("");
        editor.Type("one");
        editor.Edit(3, 3, "\n", TEditKind::Block);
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
        editor.Edit(0, text.size(), "x", TEditKind::Block);
        QCOMPARE(editor.Store.LineCount(), 1);
        QVERIFY(editor.Undo() == text);
        QCOMPARE(editor.Store.LineCount(), 100001);
        QCOMPARE(editor.Store.LineStart(50000), 50000 * 13);
    }

    // The program's own text, pasted as the pieces it is made of, is grouped as a paste of its
    // bytes: typing after it joins it, and Backspace takes it back as one run, also where its
    // pieces were typed at different times.
    void ownTextPastesGroupAsBytes()
    {
        const auto undoAndRedo = [](bool pieces) {
            TEditor editor("start ");
            editor.MoveTo(6);
            editor.Type("ab");
            editor.MoveTo(0);
            editor.Type("cd");
            editor.MoveTo(editor.Store.Size());
            // "dstart ab": typed, loaded, and typed before it.
            if (pieces)
                editor.Paste(editor.Store.Snapshot(1, 9));
            else
                editor.Edit(editor.Caret, editor.Caret, "dstart ab", TEditKind::Block);
            editor.Type("xy");
            for (int key = 0; key < 5; ++key)
                editor.Backspace();
            QList<QByteArray> texts{editor.Store.Text()};
            while (editor.History.CanUndo())
                texts << editor.Undo();
            while (editor.History.CanRedo())
                texts << editor.Redo();
            return texts;
        };
        const QList<QByteArray> expected{"cdstart abdstart", "cdstart abdstart abxy",
                                         "cdstart ab",       "start ab",
                                         "start ",           "start ab",
                                         "cdstart ab",       "cdstart abdstart abxy",
                                         "cdstart abdstart"};
        QCOMPARE(undoAndRedo(false), expected);
        QCOMPARE(undoAndRedo(true), expected);
    }
};

QTEST_GUILESS_MAIN(TestEditHistory)
#include "tst_edithistory.moc"
