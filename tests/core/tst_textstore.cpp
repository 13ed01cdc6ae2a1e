// The text store: file bytes become lines as the file-text rules say and go back with CR LF
// between lines; the line index answers for every line after every kind of edit; removed text
// comes back whole; the capacity refuses before reading; snapshots of the store go back in as
// their pieces.
#include "core/documentfile.h"
#include "core/failure.h"
#include "core/textbuffer.h"
#include "core/textchange.h"
#include "core/textload.h"
#include "core/textsnapshot.h"
#include "core/textstore.h"
#include "support/testfiles.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <vector>

namespace {

// The model: the text as one array, its lines found by looking at every byte.
struct TModel
{
    QByteArray Text;

    QList<qint64> LineStarts() const
    {
        QList<qint64> starts{0};
        for (qsizetype i = 0; i < Text.size(); ++i)
            if (Text[i] == '\n')
                starts.append(i + 1);
        return starts;
    }
};

// Every answer of the store against the model: text, file bytes, each line's start and end, and
// the line of every position (or of a sample of them for large texts).
void Compare(const TTextStore &store, const TModel &model)
{
    const QString broken = store.CheckInvariants();
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
    QCOMPARE(store.Size(), model.Text.size());
    QVERIFY(store.Text() == model.Text);
    QVERIFY(store.Equals(model.Text));
    const QList<qint64> starts = model.LineStarts();
    QCOMPARE(store.LineCount(), starts.size());
    for (qsizetype line = 0; line < starts.size(); ++line) {
        QCOMPARE(store.LineStart(line), starts[line]);
        const qint64 end = line + 1 < starts.size() ? starts[line + 1] - 1 : model.Text.size();
        QCOMPARE(store.LineEnd(line), end);
    }
    const qint64 step = std::max<qint64>(1, model.Text.size() / 2000);
    for (qint64 position = 0; position <= model.Text.size(); position += step) {
        const qint64 line =
            std::upper_bound(starts.begin(), starts.end(), position) - starts.begin() - 1;
        QCOMPARE(store.LineOf(position), line);
    }
    QCOMPARE(store.LineOf(model.Text.size()), starts.size() - 1);
}

// Source-like lines of many lengths, some far longer than the index's kilobyte, with line breaks
// of the editor's kind.
QByteArray Lines(int count)
{
    QByteArray text;
    for (int line = 0; line < count; ++line) {
        text += QByteArray(line * 37 % 97, 'a' + line % 26);
        if (line % 50 == 7)
            text += QByteArray(3000 + line, 'L');
        text += '\n';
    }
    return text;
}

// Bytes that hold every kind of line break, also across the boundaries of the stretches a load
// joins apart, and bytes that are not text.
QByteArray RandomFileBytes(QRandomGenerator &random, qsizetype size)
{
    static const char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\0', '\xFF', ' '};
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = alphabet[random.bounded(int(sizeof alphabet))];
    return bytes;
}

QByteArray Joined(QByteArray bytes)
{
    TextBytes::JoinLineBreaks(bytes);
    return bytes;
}

template <class Body> QString FailureOf(Body &&body)
{
    try {
        body();
    } catch (const EFailure &failure) {
        return failure.Message();
    }
    return QString();
}

} // namespace

class TestTextStore : public QObject
{
    Q_OBJECT
private slots:
    void fileBytesBecomeLines_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("one line, no break")
            << QByteArray("unit Unit1;") << QByteArray("unit Unit1;");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\n");
        QTest::newRow("LF") << QByteArray("a\nb") << QByteArray("a\nb");
        QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a\nb");
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\n\nb");
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QByteArray("a\n\nb");
        QTest::newRow("CR at the end") << QByteArray("a\r") << QByteArray("a\n");
        QTest::newRow("only breaks") << QByteArray("\r\n\n\r\r") << QByteArray("\n\n\n\n");
        QTest::newRow("runs of lone CRs, a pair among them")
            << QByteArray(50, '\r') + "x\r\n" + QByteArray(40, '\r') + QByteArray(33, 'y') + '\r'
            << QByteArray(50, '\n') + "x\n" + QByteArray(40, '\n') + QByteArray(33, 'y') + '\n';
        QTest::newRow("zero bytes and others kept")
            << QByteArray("a\0b\r\n\xFF\xFE\x80\xC3\xA9\xEF\xBB\xBF", 13)
            << QByteArray("a\0b\n\xFF\xFE\x80\xC3\xA9\xEF\xBB\xBF", 12);
        QByteArray large = Lines(3000);
        QTest::newRow("large, lines across the index's chunks")
            << QByteArray(large).replace("\n", "\r\n") << large;
    }
    void fileBytesBecomeLines()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, text);
        const TTextStore store(file);
        Compare(store, TModel{text});
        QVERIFY(store.FileBytes() == TestFiles::AdjustLineBreaks(file));
        // The same file as a load joins it, in stretches of a kilobyte, read in parts of
        // several sizes, on the reading thread alone and on others.
        for (const auto &[readSize, threads] : {std::pair{7, 0}, {1000, 2}, {4096, 1}}) {
            const TTextStore loaded(JoinDocumentText(file, readSize, 1024, threads));
            Compare(loaded, TModel{text});
            QVERIFY(loaded.FileBytes() == TestFiles::AdjustLineBreaks(file));
        }
    }

    // A load joins the stretches of a file apart, each in place: the line breaks across their
    // boundaries are those of the file, the stretches' pieces one run of the stream (so undo
    // groups edits across them as it does within one), and edits go on over them as over any.
    void loadJoinsStretchesApart()
    {
        QRandomGenerator random(27);
        for (int round = 0; round < 60; ++round) {
            const QByteArray file = RandomFileBytes(random, random.bounded(1, 9000));
            const int readSize = random.bounded(1, 5000);
            TTextStore store(JoinDocumentText(file, readSize, 1024, round % 3));
            TModel model{Joined(file)};
            Compare(store, model);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("round %1").arg(round)));
            const TTextSpan all = store.Span(0, store.Size());
            for (size_t i = 1; i < all.Pieces.size(); ++i)
                QCOMPARE(store.StreamStart(all.Pieces[i]), store.StreamEnd(all.Pieces[i - 1]));
            for (int edit = 0; edit < 20; ++edit) {
                const qint64 from = random.bounded(model.Text.size() + 1);
                const qint64 length = random.bounded(model.Text.size() - from + 1) / 4;
                const QByteArray bytes = Joined(RandomFileBytes(random, random.bounded(6)));
                store.Replace(from, length, bytes);
                model.Text.replace(from, length, bytes);
            }
            Compare(store, model);
        }
        // A file read on several threads, each stretch at its own offset, where no refusal can
        // come from its bytes; and read in order, where one can.
        QTemporaryDir directory;
        const QString path = directory.filePath("random.pas");
        for (int round = 0; round < 10; ++round) {
            const QByteArray file = RandomFileBytes(random, random.bounded(1, 40000));
            TestFiles::WriteBytes(path, file);
            for (const qint64 capacity : {TTextStore::Capacity, SizeWithCrLfBreaks(file)}) {
                const TTextStore store(LoadDocumentText(path, capacity, 1024, 2));
                Compare(store, TModel{Joined(file)});
            }
        }
        // The first stretch ends with a CR, the next is the LF alone.
        const QByteArray split = QByteArray(1023, 'a') + "\r\n";
        Compare(TTextStore(JoinDocumentText(split, 1024, 1024, 0)), TModel{Joined(split)});
    }

    // Random edits of every size, typed runs among them, against the model.
    void editsKeepTheLineIndex_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("from empty") << QByteArray() << 1u;
        QTest::newRow("from lines") << Lines(400) << 2u;
        QTest::newRow("from one long line") << QByteArray(20000, 'x') << 3u;
    }
    void editsKeepTheLineIndex()
    {
        QFETCH(QByteArray, start);
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        TTextStore store(start);
        TModel model{start};
        const QByteArray alphabet("ab \n\n\xC3\xA9\r", 9);
        for (int edit = 0; edit < 300; ++edit) {
            const qint64 at = random.bounded(model.Text.size() + 1);
            switch (random.bounded(4)) {
            case 0: { // a run typed at one place
                qint64 position = at;
                for (int key = random.bounded(1, 20); key > 0; --key) {
                    const char typed = "xy\n"[random.bounded(3)];
                    store.Insert(position, QByteArrayView(&typed, 1));
                    model.Text.insert(position, typed);
                    ++position;
                }
                break;
            }
            case 1: { // a paste, with line breaks of every kind
                QByteArray pasted;
                for (int k = random.bounded(0, 3000); k > 0; --k)
                    pasted += alphabet[random.bounded(alphabet.size())];
                const qint64 inserted = store.Insert(at, pasted);
                TextBytes::JoinLineBreaks(pasted);
                QCOMPARE(inserted, pasted.size());
                model.Text.insert(at, pasted);
                break;
            }
            case 2: { // a removal, put back, then removed for good
                const qint64 length = random.bounded(model.Text.size() - at + 1);
                const TTextSpan removed = store.Remove(at, length);
                QCOMPARE(removed.Length, length);
                const QByteArray before = model.Text;
                model.Text.remove(at, length);
                if (edit % 3 == 0) {
                    store.Insert(at, removed);
                    QVERIFY(store.Text() == before);
                    store.Remove(at, length);
                }
                break;
            }
            case 3: { // a span of the text inserted again elsewhere, as redo does
                const qint64 length = random.bounded(model.Text.size() - at + 1);
                const TTextSpan span = store.Span(at, length);
                const QByteArray copied = model.Text.mid(at, length);
                const qint64 to = random.bounded(model.Text.size() + 1);
                store.Insert(to, span);
                model.Text.insert(to, copied);
                break;
            }
            }
            const QString broken = store.CheckInvariants();
            QVERIFY2(broken.isEmpty(), qPrintable(broken));
            if (edit % 10 == 0)
                Compare(store, model);
        }
        Compare(store, model);
        QVERIFY(store.FileBytes() == QByteArray(model.Text).replace("\n", "\r\n"));
    }

    // Typing one character after another makes the piece typed into longer, not more pieces.
    void typingGrowsOnePiece()
    {
        TTextStore store(Lines(100));
        const qint64 at = store.LineStart(50) + 3;
        const qint64 nextLine = store.LineStart(51);
        for (int key = 0; key < 1000; ++key)
            store.Insert(at + key, key % 40 == 39 ? "\n" : "k");
        QCOMPARE(store.PieceCount(), 3);
        QCOMPARE(store.LineStart(51), at + 40);
        QCOMPARE(store.LineStart(51 + 25), nextLine + 1000);
    }

    void readsAnyRange()
    {
        TTextStore store(Lines(200));
        TModel model{Lines(200)};
        store.Insert(100, "inserted\n");
        model.Text.insert(100, "inserted\n");
        store.Remove(5000, 10);
        model.Text.remove(5000, 10);
        for (const auto &[from, length] : {std::pair<qint64, qint64>{0, 0},
                                           {95, 20},
                                           {99, 1},
                                           {4990, 30},
                                           {0, model.Text.size()}}) {
            QVERIFY(store.Bytes(from, length) == model.Text.mid(from, length));
            QCOMPARE(store.At(from), model.Text[from]);
        }
    }

    void loadsAFile()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath("unit1.pas");
        TestFiles::WriteBytes(path, "unit Unit1;\r\ninterface\nend.");
        const TTextStore store = TTextStore::FromFile(path);
        QVERIFY(store.Text() == "unit Unit1;\ninterface\nend.");
    }

    // A file too large for the store is refused from its size before anything is read.
    void refusesAFileOverTheCapacity()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath("huge.pas");
        TestFiles::WriteBytes(path, "");
        QVERIFY(::truncate(QFile::encodeName(path).constData(), TTextStore::Capacity + 1) == 0);
        QVERIFY(TTextStore::LoadCapacity() <= TTextStore::Capacity);
        try {
            TTextStore::FromFile(path);
            QFAIL("the file was taken");
        } catch (const EFailure &failure) {
            QCOMPARE(failure.Message(), QStringLiteral("Text exceeds memo capacity"));
        }
    }

    // A load is refused as soon as the bytes read pass the capacity, also where they pass it only
    // after their lone CRs are counted as CR LF, and one that comes to the capacity exactly is
    // taken; the other failures are those of a read.
    void loadRefusesAsSoonAsTheTextCannotFit()
    {
        constexpr qint64 MiB = 1024 * 1024;
        QTemporaryDir directory;
        const QString path = directory.filePath("returns.pas");
        // 8 MiB saved as they are, then 16 MiB of lone CRs saved as 32: 40 MiB in all.
        TestFiles::WriteBytes(path, QByteArray("a\r\n").repeated(3 * MiB).left(8 * MiB - 2) +
                                        "\r\n" + QByteArray(16 * MiB, '\r'));
        const qint64 before = TestFiles::BytesReadSoFar();
        if (before < 0)
            QSKIP("the kernel does not count the bytes a process reads (/proc/self/io)");
        const QString failure = FailureOf([&] { TTextStore::FromFile(path, 30 * MiB); });
        const qint64 read = TestFiles::BytesReadSoFar() - before;
        QCOMPARE(failure, QStringLiteral("Text exceeds memo capacity"));
        // The text passes 30 MiB once 19 MiB are read; the file is 24.
        QVERIFY2(read >= 19 * MiB && read < 24 * MiB, qPrintable(QString::number(read)));
        QCOMPARE(FailureOf([&] { TTextStore::FromFile(path, 40 * MiB - 1); }),
                 QStringLiteral("Text exceeds memo capacity"));
        QCOMPARE(TTextStore::FromFile(path, 40 * MiB).FileSize(), 40 * MiB);

        QCOMPARE(FailureOf([&] { TTextStore::FromFile(directory.path()); }),
                 FormatMessage("Cannot open file %s", directory.path()));
    }

    // A file that reports no size is read into a buffer that grows, and moves, as it comes.
    void loadsAFileThatReportsNoSize()
    {
        const QString path = QStringLiteral("/proc/self/smaps");
        const TTextStore store(LoadDocumentText(path, TTextStore::Capacity, 1024, 2));
        QVERIFY2(store.CheckInvariants().isEmpty(), qPrintable(store.CheckInvariants()));
        if (store.Size() <= 64 * 1024)
            QSKIP("the file fits the first buffer");
        QVERIFY(store.Text().startsWith(TestFiles::ReadBytes(path).left(40)));
        QVERIFY(!store.Text().contains('\r'));
    }

    // A snapshot keeps the text as it was while the store goes on changing, also where typing
    // goes on in the buffer it shares; its file content comes in blocks of one size, whatever the
    // pieces, and stops when the receiver refuses a block.
    void snapshotKeepsTheTextAsItWas()
    {
        const QByteArray lines = Lines(30000);
        TTextStore store(lines);
        store.Insert(10, "typed");
        store.Remove(500, 7);
        const QByteArray text = store.Text();
        const TTextSnapshot snapshot = store.Snapshot();
        for (int key = 0; key < 100; ++key)
            store.Insert(15 + key, "k"); // into the buffer the snapshot shares
        store.Remove(0, 1000);
        store.Insert(store.Size(), QByteArray(100000, 'x'));
        QCOMPARE(snapshot.Size(), text.size());
        QVERIFY(snapshot.FileBytes() == QByteArray(text).replace("\n", "\r\n"));
        QCOMPARE(snapshot.FileSize(), snapshot.FileBytes().size());
        QVERIFY(store.Snapshot().FileBytes() == store.FileBytes());

        QList<qint64> blocks;
        QVERIFY(snapshot.FileContent().Produce([&blocks](QByteArrayView block) {
            blocks << block.size();
            return true;
        }));
        QVERIFY(blocks.size() > 2);
        for (qsizetype k = 0; k + 1 < blocks.size(); ++k)
            QCOMPARE(blocks[k], TTextSnapshot::BlockBytes);
        int taken = 0;
        QVERIFY(!snapshot.FileContent().Produce([&taken](QByteArrayView) { return ++taken < 2; }));
        QCOMPARE(taken, 2);
        QCOMPARE(TTextStore().Snapshot().FileBytes(), QByteArray());

        // The snapshot outlives its store (a load replaced the text while a save was writing).
        TTextSnapshot orphan;
        {
            TTextStore gone(lines);
            gone.Insert(0, "first\n");
            orphan = gone.Snapshot();
        }
        QVERIFY(orphan.FileBytes() == QByteArray("first\n" + lines).replace("\n", "\r\n"));
    }

    // A snapshot of a range holds those bytes alone, across pieces and within one, and keeps
    // them while the store goes on changing around and inside them.
    void snapshotOfARangeKeepsItsBytes_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("length");
        QTest::newRow("nothing") << qint64(7) << qint64(0);
        QTest::newRow("within the loaded text") << qint64(3) << qint64(9);
        QTest::newRow("across typed pieces") << qint64(8) << qint64(20);
        QTest::newRow("the whole text") << qint64(0) << qint64(-1);
        QTest::newRow("to the end") << qint64(25) << qint64(-1);
    }
    void snapshotOfARangeKeepsItsBytes()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, length);
        TTextStore store(Lines(50));
        store.Insert(10, "typed\nin");
        store.Insert(14, "\xE9");
        store.Remove(20, 3);
        if (length < 0)
            length = store.Size() - from;
        const QByteArray expected = store.Bytes(from, length);
        const TTextSnapshot snapshot = store.Snapshot(from, length);
        for (int key = 0; key < 50; ++key)
            store.Insert(from + 1, "k"); // into the range, and the buffer the snapshot shares
        store.Remove(0, store.Size() / 2);
        QCOMPARE(snapshot.Size(), length);
        QCOMPARE(snapshot.Text(), expected);
        QCOMPARE(snapshot.FileBytes(), QByteArray(expected).replace("\n", "\r\n"));
    }

    // A replacement returns what changed, its line breaks those the text had there before and
    // has there after (as counted from the lines), the bytes' line breaks joined first; the same
    // with a span of the store's own text and with a snapshot; the spans taken out and put in
    // give the text back.
    void replaceReturnsTheChange_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("typing") << qint64(3) << qint64(0) << QByteArray("x");
        QTest::newRow("a line break put in") << qint64(5) << qint64(0) << QByteArray("\r\n");
        QTest::newRow("lines taken out") << qint64(2) << qint64(9) << QByteArray();
        QTest::newRow("lines over lines")
            << qint64(0) << qint64(14) << QByteArray("a\rb\n\nc\r\nd");
        QTest::newRow("all of it") << qint64(0) << qint64(18) << QByteArray("new");
    }
    void replaceReturnsTheChange()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, length);
        QFETCH(QByteArray, bytes);
        const QByteArray text = "one\ntwo\nthree\n\nfour";
        // The same bytes as they are given, as a span of the store's own text, as a snapshot of
        // the store's own text (its pieces) and as one of another store's (copied).
        enum class TGiven
        {
            Bytes,
            Span,
            OwnSnapshot,
            OtherSnapshot
        };
        for (const TGiven kind :
             {TGiven::Bytes, TGiven::Span, TGiven::OwnSnapshot, TGiven::OtherSnapshot}) {
            TTextStore store(text);
            TTextSpan span;
            TTextSnapshot snapshot;
            if (kind == TGiven::Span || kind == TGiven::OwnSnapshot) {
                store.Insert(store.Size(), bytes);
                const qint64 added = store.Size() - text.size();
                span = store.Span(text.size(), added);
                snapshot = store.Snapshot(text.size(), added);
                store.Remove(text.size(), added);
            } else if (kind == TGiven::OtherSnapshot) {
                snapshot = TTextStore(bytes).Snapshot();
            }
            const qint64 breaksBefore = store.LineOf(from + length) - store.LineOf(from);
            TTextSpan removed, inserted;
            const TTextChange change =
                kind == TGiven::Bytes  ? store.Replace(from, length, bytes, &removed, &inserted)
                : kind == TGiven::Span ? store.Replace(from, length, span, &removed, &inserted)
                                       : store.Replace(from, length, snapshot, &removed, &inserted);
            QByteArray joined = bytes;
            joined.replace("\r\n", "\n").replace('\r', '\n');
            QByteArray expected = text;
            expected.replace(from, length, joined);
            QVERIFY(store.Text() == expected);
            QCOMPARE(change.Position, from);
            QCOMPARE(change.RemovedLength, length);
            QCOMPARE(change.RemovedBreaks, breaksBefore);
            QCOMPARE(change.InsertedLength, joined.size());
            QCOMPARE(change.InsertedBreaks,
                     store.LineOf(change.InsertedEnd()) - store.LineOf(from));
            QCOMPARE(inserted.Length, joined.size());
            QCOMPARE(removed.Length, length);
            store.Remove(from, inserted.Length);
            store.Insert(from, removed);
            QVERIFY(store.Text() == text);
            const QString broken = store.CheckInvariants();
            QVERIFY2(broken.isEmpty(), qPrintable(broken));
        }
    }

    // A change of two replacements in one step that keeps the text between them moves places as
    // the two would, one after the other: "0123456789" with [2, 4) removed, "45" kept and [6, 8)
    // replaced by "XYZ" (in the store, [2, 8) replaced by "45XYZ"). Places in the kept text move
    // with it; places in a replaced range go to its start, or as a cursor after what went in.
    void aChangeThatKeepsTextMovesPlacesAsItsTwoParts()
    {
        TTextChange change;
        change.Position = 2;
        change.RemovedLength = 6;
        change.InsertedLength = 5;
        change.Kept = {4, 2, 2};
        const std::vector<qint64> moved{0, 1, 2, 2, 2, 3, 4, 4, 7, 8, 9};
        const std::vector<qint64> movedAsCursor{0, 1, 2, 2, 2, 3, 7, 7, 7, 8, 9};
        for (qint64 position = 0; position <= 10; ++position) {
            QCOMPARE(change.Moved(position), moved[std::size_t(position)]);
            QCOMPARE(change.MovedAsCursor(position), movedAsCursor[std::size_t(position)]);
        }
        // The same replacement without kept text takes every place inside it to its ends.
        change.Kept = {};
        QCOMPARE(change.Moved(5), qint64(2));
        QCOMPARE(change.MovedAsCursor(5), qint64(7));
    }

    // Text that would pass the capacity is refused and changes nothing.
    void refusesAnInsertOverTheCapacity()
    {
        TTextStore store("kept");
        TTextSpan tooLong;
        tooLong.Length = TTextStore::Capacity;
        QVERIFY(!store.Fits(tooLong.Length));
        QVERIFY_THROWS_EXCEPTION(EFailure, store.Insert(0, tooLong));
        QVERIFY(store.Text() == "kept");
        QVERIFY(store.Fits(TTextStore::Capacity - 4));
    }

    // A snapshot of the store goes back in as its pieces, whatever was edited since it was
    // taken (its buffer appended to, its text removed): the text and its lines are the bytes'
    // and the buffers take nothing more.
    void ownSnapshotGoesInAsItsPieces_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("at");
        QTest::newRow("within the loaded text, into a line")
            << qint64(3) << qint64(90) << qint64(500);
        QTest::newRow("across typed pieces, at the start") << qint64(8) << qint64(20) << qint64(0);
        QTest::newRow("the whole text, at the end") << qint64(0) << qint64(-1) << qint64(-1);
        QTest::newRow("typed text, into itself") << qint64(10) << qint64(8) << qint64(12);
    }
    void ownSnapshotGoesInAsItsPieces()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, length);
        QFETCH(qint64, at);
        TTextStore store(Lines(200));
        store.Insert(10, "typed\nin");
        store.Insert(14, "\xE9");
        store.Remove(30, 3);
        if (length < 0)
            length = store.Size() - from;
        TModel model{store.Text()};
        const QByteArray copied = model.Text.mid(from, length);
        const TTextSnapshot snapshot = store.Snapshot(from, length);
        store.Insert(12, "k"); // into the buffer the snapshot shares
        model.Text.insert(12, "k");
        store.Remove(from + 2, length / 2);
        model.Text.remove(from + 2, length / 2);
        if (at < 0)
            at = store.Size();
        const qint64 buffers = store.BufferBytes();
        QVERIFY(store.Holds(snapshot));
        QCOMPARE(store.Insert(at, snapshot), length);
        model.Text.insert(at, copied);
        Compare(store, model);
        QCOMPARE(store.BufferBytes(), buffers);
        // Taken out and put back as a span (undo and redo), it is the same text again.
        const TTextSpan span = store.Remove(at, length);
        model.Text.remove(at, length);
        Compare(store, model);
        store.Insert(at, span);
        model.Text.insert(at, copied);
        Compare(store, model);
    }

    // A snapshot of another store, or of the text a load has replaced, is copied in.
    void otherSnapshotIsCopied()
    {
        TTextStore source(Lines(100));
        source.Insert(3, "x\ny");
        const TTextSnapshot snapshot = source.Snapshot(2, 3000);
        TTextStore store("ab\ncd");
        QVERIFY(!store.Holds(snapshot));
        const qint64 buffers = store.BufferBytes();
        QCOMPARE(store.Insert(3, snapshot), 3000);
        Compare(store, TModel{"ab\n" + source.Bytes(2, 3000) + "cd"});
        QVERIFY(store.BufferBytes() >= buffers + 3000);

        const TTextSnapshot before = store.Snapshot();
        store = TTextStore(QByteArray("loaded"));
        QVERIFY(!store.Holds(before));
        store.Insert(6, before);
        Compare(store, TModel{"loaded" + before.Text()});
    }

    // Pasting the whole text into itself doubles it at no cost in memory, up to the capacity;
    // beyond it the paste is refused before anything is copied, and changes nothing.
    void selfPastesReachTheCapacityWithoutCopies()
    {
        const QByteArray line("0123456789abcde\n");
        const QByteArray mebibyte = line.repeated(65536);
        TTextStore store(mebibyte);
        const qint64 buffers = store.BufferBytes();
        for (qint64 size = store.Size(); store.Fits(size); size *= 2)
            QCOMPARE(store.Insert(store.Size(), store.Snapshot()), size);
        QCOMPARE(store.Size(), TTextStore::Capacity);
        QCOMPARE(store.LineCount(), 65536 * 2048 + 1);
        QCOMPARE(store.LineStart(65536 * 1500 + 3), 1500 * mebibyte.size() + 3 * line.size());
        QCOMPARE(store.LineOf(store.Size() - 1), 65536 * 2048 - 1);
        QCOMPARE(store.Bytes(1000 * mebibyte.size() - 5, 10), QByteArray("bcde\n01234"));
        QCOMPARE(store.BufferBytes(), buffers);
        const QString broken = store.CheckInvariants();
        QVERIFY2(broken.isEmpty(), qPrintable(broken));

        TTextStore other("x");
        QVERIFY_THROWS_EXCEPTION(EFailure, store.Insert(0, store.Snapshot(0, 1)));
        QVERIFY_THROWS_EXCEPTION(EFailure, store.Insert(0, other.Snapshot()));
        QCOMPARE(store.Size(), TTextStore::Capacity);
        QCOMPARE(store.BufferBytes(), buffers);
        QVERIFY(store.EqualsAt(0, mebibyte));
    }
};

QTEST_GUILESS_MAIN(TestTextStore)
#include "tst_textstore.moc"
