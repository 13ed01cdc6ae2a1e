// The text as assistive technology reads it: the digits of each placeholder as the screen shows
// them, "\n" per line break, and offsets that match the store's positions across the checkpoints
// that speed them up, also after edits.
#include "core/displaytext.h"
#include "core/textoffsets.h"
#include "core/textstore.h"

#include <QTest>

namespace {

// Lines of characters of every length in UTF-8, undecodable bytes, control characters and
// characters named by their code point, long enough to cross several checkpoints, so that some
// characters straddle a 64 KiB boundary.
QByteArray MixedText()
{
    static const char *const pieces[] = {
        "plain ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\0", "\xE2\x82",
        "\n",     "\t",       "\xE2\x80\xAE", "\xF3\xA0\x81\x81"};
    QByteArray text;
    for (int k = 0; text.size() < 200 * 1024; ++k) {
        const char *piece = pieces[k * 7 % std::size(pieces)];
        text += piece[0] == '\0' ? QByteArray(1, '\0') : QByteArray(piece);
    }
    return text;
}

// Every position where a character begins, with its offset, found with the toolkit's decoder:
// a character is the shortest run of two to four bytes that decodes to one character. It reads
// as its UTF-16 units, or, when the editor names it by its code point, as four to six hex
// digits; every other byte reads as two hex digits, but the printable ASCII characters, the tab
// and the line break.
QList<std::pair<qint64, qint64>> Starts(const QByteArray &text)
{
    QList<std::pair<qint64, qint64>> starts;
    qint64 offset = 0;
    for (qint64 position = 0; position < text.size();) {
        starts.append({position, offset});
        const auto byte = static_cast<uchar>(text[position]);
        qint64 length = 1;
        qint64 units = (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' ? 1 : 2;
        if (byte >= 0x80) {
            for (qint64 candidate = 2; candidate <= 4; ++candidate) {
                const QString decoded = QString::fromUtf8(text.mid(position, candidate));
                const bool one =
                    decoded.size() == 1 || (decoded.size() == 2 && decoded.at(0).isHighSurrogate());
                if (one && !decoded.contains(QChar::ReplacementCharacter)) {
                    length = candidate;
                    const char32_t character = decoded.toUcs4().at(0);
                    units = !IsNamedByCodePoint(character) ? decoded.size()
                            : character > 0xFFFFF          ? 6
                            : character > 0xFFFF           ? 5
                                                           : 4;
                    break;
                }
            }
        }
        offset += units;
        position += length;
    }
    starts.append({text.size(), offset});
    return starts;
}

} // namespace

class TestTextOffsets : public QObject
{
    Q_OBJECT
private slots:
    void readsEveryByte()
    {
        QCOMPARE(TTextOffsets::Text(QByteArray("a\xE9\n\xF0\x9F\x98\x80\0b\x1B\t", 11)),
                 QString::fromUtf8("aE9\n\xF0\x9F\x98\x80"
                                   "00b1B\t"));
        QCOMPARE(TTextOffsets::Text("\xE2\x82"
                                    "x"),
                 QStringLiteral("E282x"));
        QCOMPARE(TTextOffsets::Text("/*\xE2\x80\xAE } \xE2\x81\xA6if\xF3\xA0\x81\x81\n"),
                 QStringLiteral("/*202E } 2066ifE0041\n"));
    }

    // The length is counted without making the text, eight ASCII bytes at a time: characters of
    // every length and invalid bytes at every place within and across those eight.
    void unitCountIsTheTextsLength()
    {
        static const char *const others[] = {"\xC3\xA9",
                                             "\xE2\x82\xAC",
                                             "\xF0\x9F\x98\x80",
                                             "\xFF",
                                             "\xE2\x82",
                                             "\xF0\x9F",
                                             "\x80\x80",
                                             "\x01",
                                             "\x7F",
                                             "\t",
                                             "\n",
                                             "\t\x1B\n",
                                             "\xE2\x80\xAE",
                                             "\xC2\x85",
                                             "\xEF\xBB\xBF",
                                             "\xF4\x8F\xBF\xBD"};
        for (const char *other : others) {
            for (int at = 0; at < 18; ++at) {
                QByteArray bytes(20, 'a');
                bytes.insert(at, other);
                QCOMPARE(TTextOffsets::UnitCount(bytes), TTextOffsets::Text(bytes).size());
            }
        }
        const QByteArray mixed = MixedText();
        QCOMPARE(TTextOffsets::UnitCount(mixed), TTextOffsets::Text(mixed).size());
        QCOMPARE(TTextOffsets::UnitCount({}), 0);
    }

    void offsetsMatchPositions()
    {
        const QByteArray text = MixedText();
        TTextStore store(text);
        TTextOffsets offsets(store);
        const QList<std::pair<qint64, qint64>> starts = Starts(text);
        QCOMPARE(offsets.Length(), starts.last().second);
        QCOMPARE(offsets.Length(), TTextOffsets::Text(text).size());
        // Far ones first, so that checkpoints are made before the near ones are asked for.
        for (qsizetype k = starts.size() - 1; k >= 0; k -= 997) {
            QCOMPARE(offsets.OffsetOf(starts[k].first), starts[k].second);
            QCOMPARE(offsets.PositionOf(starts[k].second), starts[k].first);
        }
        for (qsizetype k = 0; k < starts.size(); k += 401) {
            QCOMPARE(offsets.OffsetOf(starts[k].first), starts[k].second);
            QCOMPARE(offsets.PositionOf(starts[k].second), starts[k].first);
        }
        QCOMPARE(
            offsets.TextBetween(starts[10].first, starts[20].first),
            TTextOffsets::Text(text).mid(starts[10].second, starts[20].second - starts[10].second));
    }

    // After an edit, offsets beyond it follow the new text.
    void followsEdits()
    {
        QByteArray text = MixedText();
        TTextStore store(text);
        TTextOffsets offsets(store);
        QCOMPARE(offsets.Length(), TTextOffsets::Text(text).size());
        const qint64 at = 100 * 1024;
        store.Insert(at, "\xF0\x9F\x98\x80 inserted ");
        text.insert(at, "\xF0\x9F\x98\x80 inserted ");
        offsets.Changed(at);
        QCOMPARE(offsets.Length(), TTextOffsets::Text(text).size());
        store.Remove(10, 70 * 1024);
        text.remove(10, 70 * 1024);
        offsets.Changed(10);
        QCOMPARE(offsets.Length(), TTextOffsets::Text(text).size());
        QCOMPARE(offsets.OffsetOf(text.size() - 1),
                 TTextOffsets::Text(text.first(text.size() - 1)).size());
    }

    // Typing and deleting at a caret that moves a little, as a screen reader follows it: each
    // edit comes right after the caret's offset was looked up, and some join bytes before the
    // caret into one character (a lead byte typed, then its continuation bytes) or split one.
    void followsEditsAtTheCaret()
    {
        static const char *const typed[] = {"a",  "\xE2", "\x82",     "\xAC", "\xF0\x9F\x98\x80",
                                            "\n", "\x80", "\xC3\xA9", "\t",   "\xE2\x80\xAE"};
        {
            // Continuation bytes typed right after a lead byte, just where the last look-up
            // (sixteen bytes further on) left off counting.
            QByteArray text = QByteArray(100, 'a') + "\xE2" + QByteArray(40, 'a');
            TTextStore store(text);
            TTextOffsets offsets(store);
            QCOMPARE(offsets.OffsetOf(117), 118);
            store.Insert(101, "\x82\xAC");
            offsets.Changed(101);
            QCOMPARE(offsets.OffsetOf(103), 101);
            QCOMPARE(offsets.OffsetOf(120), 118);
        }
        QByteArray text = MixedText().first(70 * 1024);
        TTextStore store(text);
        TTextOffsets offsets(store);
        qint64 caret = 66 * 1024;
        quint32 seed = 1;
        const auto next = [&seed](quint32 bound) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % bound;
        };
        for (int step = 0; step < 3000; ++step) {
            const quint32 kind = next(10);
            if (kind < 6) {
                const QByteArray bytes(typed[next(std::size(typed))]);
                store.Insert(caret, bytes);
                text.insert(caret, bytes);
                offsets.Changed(caret);
                caret += bytes.size();
            } else if (kind < 8 && caret > 0) {
                const qint64 length = std::min<qint64>(caret, 1 + next(3));
                caret -= length;
                store.Remove(caret, length);
                text.remove(caret, length);
                offsets.Changed(caret);
            } else {
                caret = std::clamp<qint64>(caret + qint64(next(41)) - 20, 0, text.size());
            }
            for (const qint64 at : {caret, caret + 1, caret - 3, caret - 17}) {
                if (at < 0 || at > text.size())
                    continue;
                QCOMPARE(offsets.OffsetOf(at), TTextOffsets::UnitCount(text.first(at)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestTextOffsets)
#include "tst_textoffsets.moc"
