// The edit control's layout under random edits, on the offscreen platform: however a line came to
// be laid out (viewed here and there, edited, trimmed), its rows are those of a layout built
// afresh over the same text. Lines of 1 to 200 KiB, so that edits fall into blocks (64 KiB) and
// chunks (about 1 KiB) and across their bounds. Each run is repeatable from its seed.
#include "core/linesegments.h"
#include "core/textchange.h"
#include "core/textstore.h"
#include "editor/editlayout.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTest>

#include <vector>

namespace {

// A row as the caret sees it: its first and last caret positions.
struct TRowSpan
{
    qint64 Start = 0;
    qint64 End = 0;
    bool operator==(const TRowSpan &) const = default;
};

// Both lists of rows from a little before the first that differs.
QString Difference(const std::vector<TRowSpan> &rows, const std::vector<TRowSpan> &expected)
{
    size_t first = 0;
    while (first < rows.size() && first < expected.size() && rows[first] == expected[first])
        ++first;
    const auto show = [first](const std::vector<TRowSpan> &list) {
        QStringList shown;
        for (size_t k = first >= 3 ? first - 3 : 0; k < std::min(list.size(), first + 6); ++k)
            shown << QStringLiteral("%1-%2").arg(list[k].Start).arg(list[k].End);
        return shown.join(u' ');
    };
    return QStringLiteral("\nedited: %1\nfresh:  %2").arg(show(rows), show(expected));
}

class TRandomText
{
public:
    explicit TRandomText(quint32 seed) : FRandom(seed) {}

    int Below(int n) { return int(FRandom.bounded(n)); }
    bool OneIn(int n) { return Below(n) == 0; }

    // Words and blanks, now and then a tab, a character of two to four bytes, a run without a
    // blank longer than the window in which a block's cut looks for one, bytes shown as
    // placeholders, or right-to-left text (which lays its block out whole).
    QByteArray Text(qint64 length)
    {
        QByteArray text;
        while (text.size() < length) {
            const int kind = Below(100);
            if (kind < 80) {
                for (int k = 1 + Below(10); k > 0; --k)
                    text += char('a' + Below(26));
                text += OneIn(12) ? '\t' : ' ';
            } else if (kind < 92) {
                static const char *const wide[] = {"\xC3\xA9", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80",
                                                   "\xCE\xA9 "};
                text += wide[Below(4)];
            } else if (kind < 94) {
                text += QByteArray(LineSegments::BlankWindow + Below(4000), char('m' + Below(3)));
            } else if (kind < 95) {
                text += "\xFE\x01"; // shown as placeholders
            } else if (kind < 96 && OneIn(20)) {
                text += "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ";
            } else {
                text += "x, y; ";
            }
        }
        text.truncate(length);
        return text;
    }

    qint64 LineLength()
    {
        // From 1 KiB to 200 KiB, as many below one block as above.
        return OneIn(2) ? 1024 + Below(63 * 1024) : 64 * 1024 + Below(136 * 1024);
    }

private:
    QRandomGenerator FRandom;
};

} // namespace

class TestEditLayout : public QObject
{
    Q_OBJECT

private slots:
    // Each step looks at the edited layout somewhere (as the view and the caret do, trimming what
    // is far from there now and then), makes one edit, and compares the rows around the edit, and
    // now and then of the whole text, with those of fresh layouts.
    void editedRowsAreTheRowsOfAFreshLayout_data()
    {
        // A proportional font, whose glyphs may reach past their advances, and a fixed one.
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("family");
        const QString sans = QStringLiteral("DejaVu Sans");
        const QString mono = QStringLiteral("DejaVu Sans Mono");
        QTest::newRow("seed 1, narrow") << 1u << 160 << sans;
        QTest::newRow("seed 2, wide") << 2u << 700 << sans;
        QTest::newRow("seed 3") << 3u << 333 << sans;
        QTest::newRow("seed 4, fixed pitch") << 4u << 333 << mono;
        // Edits that move where a block ends, past the chunks kept after them.
        QTest::newRow("seed 10") << 10u << 333 << sans;
        QTest::newRow("seed 33, narrow") << 33u << 160 << sans;
        // Another run, to look further: BS_LAYOUT_SEED=n.
        const QByteArray given = qgetenv("BS_LAYOUT_SEED");
        if (!given.isEmpty()) {
            QTest::newRow("seed given") << given.toUInt() << 333 << sans;
            QTest::newRow("seed given, narrow") << given.toUInt() << 160 << sans;
        }
    }
    void editedRowsAreTheRowsOfAFreshLayout()
    {
        QFETCH(quint32, seed);
        QFETCH(int, width);
        TRandomText random(seed);
        QByteArray text = "first line\n";
        for (int k = 0; k < 2; ++k)
            text += random.Text(random.LineLength()) + '\n';
        text += "last line";
        TTextStore store(text);
        QFETCH(QString, family);
        QFont font(family);
        font.setPixelSize(13);
        TEditLayout edited(store);
        edited.SetFont(font);
        edited.SetWidth(width);

        const auto rowsFrom = [](TEditLayout &layout, TRowRef row, qint64 from, qint64 to) {
            std::vector<TRowSpan> rows;
            do {
                const qint64 start = layout.RowStart(row);
                if (start > to)
                    break;
                if (start >= from)
                    rows.push_back({start, layout.RowEnd(row)});
            } while (layout.NextRow(row));
            return rows;
        };
        constexpr int Steps = 40;
        for (int step = 0; step < Steps; ++step) {
            // The view and the caret somewhere in a long line, not far from where the edit goes.
            // (Line 0 is never joined to the next, so there are two lines at least.)
            const qint64 line = 1 + random.Below(int(std::min<qint64>(2, store.LineCount() - 1)));
            const qint64 lineStart = store.LineStart(line);
            const qint64 lineLength = store.LineEnd(line) - lineStart;
            qint64 at = lineStart + random.Below(int(lineLength + 1));
            if (random.OneIn(3)) {
                // Near a block's or a chunk's bound.
                const qint64 bound = random.OneIn(2) ? LineSegments::SegmentBytes : 1024;
                at = std::min(lineStart + lineLength,
                              lineStart + (at - lineStart) / bound * bound + random.Below(9) - 4);
                at = std::max(at, lineStart);
            }
            TRowRef first = edited.RowOf(std::max(lineStart, at - random.Below(3000)));
            TRowRef last = first;
            for (int k = random.Below(40); k > 0 && edited.NextRow(last);) {
                --k;
            }
            if (random.OneIn(4))
                edited.Trim(first, last);

            // The edit.
            TTextChange change;
            change.Position = at;
            const int kind = random.Below(20);
            qint64 removed = 0;
            QByteArray inserted;
            if (kind < 8) {
                inserted = random.Text(1 + random.Below(12));
            } else if (kind < 14) {
                removed = random.Below(60);
            } else if (kind < 16) {
                removed = random.Below(8);
                inserted = random.Text(500 + random.Below(6000));
            } else if (kind < 17) {
                inserted = "\n"; // the line splits
            } else if (kind < 18) {
                // The line joins the next (the two long lines, or the second and the last).
                change.Position = store.LineEnd(line);
                removed = 1;
            } else {
                inserted = QByteArray(1 + random.Below(40), ' ');
            }
            removed = std::min(removed, store.Size() - change.Position);
            change.RemovedLength = removed;
            change.RemovedBreaks =
                store.LineOf(change.Position + removed) - store.LineOf(change.Position);
            store.Remove(change.Position, removed);
            change.InsertedLength = store.Insert(change.Position, inserted);
            change.InsertedBreaks =
                store.LineOf(change.InsertedEnd()) - store.LineOf(change.Position);
            edited.TextChanged(change);
            const QString what = QStringLiteral("seed %1, step %2: at %3, %4 bytes out, %5 in")
                                     .arg(seed)
                                     .arg(step)
                                     .arg(change.Position)
                                     .arg(removed)
                                     .arg(change.InsertedLength);
            const QString broken = edited.CheckInvariants();
            QVERIFY2(broken.isEmpty(), qPrintable(what + QStringLiteral(": ") + broken));

            // The rows around the edit; every eighth step, of all the lines of the text. A fresh
            // layout walked there from the line's start, and one that jumped there (to the end of
            // each line first, when all of them are compared), passing over the blocks before.
            const bool whole = step % 8 == 7;
            const qint64 from = whole ? 0 : std::max<qint64>(0, change.Position - 3000);
            const qint64 to = whole ? store.Size() : change.InsertedEnd() + 3000;
            const TRowRef start = edited.RowOf(from);
            const std::vector<TRowSpan> rows = rowsFrom(edited, start, 0, to);
            TEditLayout walked(store);
            walked.SetFont(font);
            walked.SetWidth(width);
            const std::vector<TRowSpan> expected =
                rowsFrom(walked, walked.RowOf(store.LineStart(start.Line)), rows.front().Start, to);
            QVERIFY2(rows == expected, qPrintable(what + Difference(rows, expected)));
            TEditLayout jumped(store);
            jumped.SetFont(font);
            jumped.SetWidth(width);
            for (qint64 line = 0; whole && line < store.LineCount(); ++line)
                jumped.RowOf(store.LineEnd(line));
            const std::vector<TRowSpan> direct = rowsFrom(jumped, jumped.RowOf(from), 0, to);
            QVERIFY2(direct == expected,
                     qPrintable(what + QStringLiteral(", laid out afresh after a jump") +
                                Difference(direct, expected)
                                    .replace(QStringLiteral("edited"), QStringLiteral("jumped"))));
        }
    }
};

QTEST_MAIN(TestEditLayout)
#include "tst_editlayout.moc"
