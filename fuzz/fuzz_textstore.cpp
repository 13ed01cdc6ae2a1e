// Fuzz target: the text store (TTextStore) against a model that keeps the text as one array.
//
// Input: a file, then a script of edits. The first byte gives the file's length and how many
// times it is repeated (up to 301, so that texts cross the line index's kilobyte chunks); the
// edits follow, each an operation byte and its operands taken from the input:
//   insert bytes (line breaks of any kind, joined as a load joins them), type a run of single
//   bytes at one place, remove a range, remove and put back what was removed (undo), insert a
//   span of the text elsewhere (redo of a paste) or a snapshot of it (a paste of the program's own
//   text), read a range.
// After every edit the size, line count and a few lines are compared with the model and the
// store's invariants are checked; at the end the whole text, every line's start and end, the
// line of every position and the file bytes, and what the text shows: the screen's display text
// of each line (TDisplayText) and the text a screen reader reads with its offsets (TTextOffsets),
// against a decoder of the model's own.
// An input of odd length has its file joined as a load joins it, a stretch of a kilobyte at a
// time in parts of a size the input's length gives (one in four of them on a thread beside this
// one), which makes the loaded text several pieces with bytes between them; the others take the
// file whole.
// Under libFuzzer one input in eight also runs its edits on a text of several megabytes, its
// invariants checked after them, and with BS_FUZZ_CPU_BUDGET=1 holds each edit to a CPU budget
// that does not grow with the text: the line index is updated in time independent of the text's
// size.
#include "core/displaytext.h"
#include "core/textload.h"
#include "core/textoffsets.h"
#include "core/textsnapshot.h"
#include "core/textstore.h"
#include "fuzz/fuzzsupport.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// ---- The model -------------------------------------------------------------------------------

// The file-text rule, byte by byte: CR LF, lone CR and lone LF are each one LF.
QByteArray OracleJoin(const QByteArray &bytes)
{
    QByteArray text;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            text += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            text += bytes[i];
        }
    }
    return text;
}

std::vector<qint64> OracleLineStarts(const QByteArray &text)
{
    std::vector<qint64> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts.push_back(i + 1);
    return starts;
}

// What the text shows, byte by byte: printable ASCII, the tab and the line break as themselves;
// a well-formed UTF-8 sequence (Unicode's table of well-formed byte sequences) as its character,
// or as its code point in four to six hex digits when the character draws nothing or reorders
// the text; every other byte as its two hex digits. With starts, where each shown thing begins:
// its byte and its offset.
bool OracleNamed(char32_t c)
{
    static const std::pair<char32_t, char32_t> ranges[] = {
        {0x80, 0x9F},     {0xAD, 0xAD},       {0x34F, 0x34F},      {0x61C, 0x61C},
        {0x115F, 0x1160}, {0x17B4, 0x17B5},   {0x180E, 0x180E},    {0x200B, 0x200B},
        {0x200E, 0x200F}, {0x2028, 0x2029},   {0x202A, 0x202E},    {0x2060, 0x2064},
        {0x2066, 0x2069}, {0x3164, 0x3164},   {0xFDD0, 0xFDEF},    {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0}, {0xE0000, 0xE007F}, {0x100000, 0x10FFFF}};
    if ((c & 0xFFFF) >= 0xFFFE)
        return true;
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [c](const auto &range) { return c >= range.first && c <= range.second; });
}

// The length of the well-formed sequence at text[at], and its character; 0 when there is none.
int OracleSequence(const QByteArray &text, qint64 at, char32_t &character)
{
    const auto byte = [&](qint64 k) {
        return at + k < text.size() ? int(uchar(text[at + k])) : -1;
    };
    const auto within = [](int value, int low, int high) { return value >= low && value <= high; };
    const int lead = byte(0);
    int length = 0;
    int low = 0x80;
    int high = 0xBF;
    if (within(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (within(lead, 0xE0, 0xEF)) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (within(lead, 0xF0, 0xF4)) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (!within(byte(1), low, high))
        return 0;
    for (int k = 2; k < length; ++k)
        if (!within(byte(k), 0x80, 0xBF))
            return 0;
    character = char32_t(lead) & (0x7F >> length);
    for (int k = 1; k < length; ++k)
        character = character << 6 | char32_t(byte(k) & 0x3F);
    return length;
}

// A value in upper-case hex digits, at least so many.
QString Hex(char32_t value, int digits)
{
    QString hex;
    for (; digits > 0 || value != 0; --digits, value >>= 4)
        hex.prepend(QLatin1Char("0123456789ABCDEF"[value & 0xF]));
    return hex;
}

QString OracleShown(const QByteArray &text,
                    std::vector<std::pair<qint64, qint64>> *starts = nullptr)
{
    QString shown;
    for (qint64 at = 0; at < text.size();) {
        if (starts)
            starts->push_back({at, shown.size()});
        const auto byte = static_cast<uchar>(text[at]);
        char32_t character = 0;
        const int length = byte >= 0x80 ? OracleSequence(text, at, character) : 0;
        if ((byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n') {
            shown += QChar(byte);
            ++at;
        } else if (length == 0) {
            shown += Hex(byte, 2);
            ++at;
        } else if (OracleNamed(character)) {
            shown += Hex(character, 4);
            at += length;
        } else {
            if (QChar::requiresSurrogates(character))
                shown += QChar(QChar::highSurrogate(character)),
                    shown += QChar(QChar::lowSurrogate(character));
            else
                shown += QChar(char16_t(character));
            at += length;
        }
    }
    if (starts)
        starts->push_back({text.size(), shown.size()});
    return shown;
}

// ---- The input -------------------------------------------------------------------------------

class TReader
{
public:
    TReader(const std::uint8_t *data, std::size_t size) : FData(data), FSize(size) {}
    bool AtEnd() const { return FAt >= FSize; }
    unsigned Byte() { return FAt < FSize ? FData[FAt++] : 0; }
    unsigned Word() { return Byte() | Byte() << 8; }
    QByteArray Bytes(qsizetype count)
    {
        count = std::min<qsizetype>(count, qsizetype(FSize - std::min(FAt, FSize)));
        const QByteArray bytes(reinterpret_cast<const char *>(FData + FAt), count);
        FAt += std::size_t(count);
        return bytes;
    }

private:
    const std::uint8_t *FData;
    std::size_t FSize;
    std::size_t FAt = 0;
};

// ---- The checks ------------------------------------------------------------------------------

QString Where(const QByteArray &text, const char *what)
{
    return QStringLiteral("%1, text of %2 bytes: ").arg(QLatin1String(what)).arg(text.size()) +
           Fuzz::Show(QByteArrayView(text).first(std::min<qsizetype>(text.size(), 300)));
}

void CheckLine(const TTextStore &store, const std::vector<qint64> &starts, qint64 line,
               const QByteArray &text)
{
    const qint64 end =
        line + 1 < qint64(starts.size()) ? starts[std::size_t(line) + 1] - 1 : text.size();
    FUZZ_CHECK(store.LineStart(line) == starts[std::size_t(line)],
               Where(text, "line start") + QStringLiteral(" line %1").arg(line));
    FUZZ_CHECK(store.LineEnd(line) == end,
               Where(text, "line end") + QStringLiteral(" line %1").arg(line));
    FUZZ_CHECK(store.LineOf(starts[std::size_t(line)]) == line,
               Where(text, "line of the start") + QStringLiteral(" line %1").arg(line));
    FUZZ_CHECK(store.LineOf(end) == line,
               Where(text, "line of the end") + QStringLiteral(" line %1").arg(line));
}

void CheckSome(const TTextStore &store, const QByteArray &text, unsigned seed)
{
    FUZZ_CHECK(store.Size() == text.size(), Where(text, "size"));
    const std::vector<qint64> starts = OracleLineStarts(text);
    FUZZ_CHECK(store.LineCount() == qint64(starts.size()), Where(text, "line count"));
    const qint64 lines = qint64(starts.size());
    for (const qint64 line : {qint64(0), lines - 1, qint64(seed) % lines, lines / 2})
        CheckLine(store, starts, line, text);
}

void CheckAll(const TTextStore &store, const QByteArray &text)
{
    FUZZ_CHECK(store.Text() == text,
               Where(text, "text") + QStringLiteral("\n  store holds ") + Fuzz::Show(store.Text()));
    FUZZ_CHECK(store.Equals(text), Where(text, "equals"));
    FUZZ_CHECK(store.FileBytes() == QByteArray(text).replace("\n", "\r\n"),
               Where(text, "file bytes"));
    const std::vector<qint64> starts = OracleLineStarts(text);
    FUZZ_CHECK(store.LineCount() == qint64(starts.size()), Where(text, "line count"));
    for (qint64 line = 0; line < qint64(starts.size()); ++line)
        CheckLine(store, starts, line, text);
    // Every position of a short text, some two thousand spread over a long one.
    const qint64 step = std::max<qint64>(1, text.size() / 2000);
    for (qint64 position = 0; position <= text.size(); position += step) {
        const qint64 line =
            qint64(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
        FUZZ_CHECK(store.LineOf(position) == line,
                   Where(text, "line of a position") + QStringLiteral(" at %1").arg(position));
    }
}

// What the screen shows of each line and what a screen reader reads, with its offsets: of texts
// up to a few checkpoints long, so that the check costs no more than the edits.
void CheckShown(const TTextStore &store, const QByteArray &text)
{
    if (text.size() > 256 * 1024)
        return;
    std::vector<std::pair<qint64, qint64>> shownStarts;
    const QString shown = OracleShown(text, &shownStarts);
    const QString read = TTextOffsets::Text(text);
    qsizetype differs = 0;
    while (differs < std::min(read.size(), shown.size()) && read[differs] == shown[differs])
        ++differs;
    FUZZ_CHECK(read == shown, Where(text, "text read") +
                                  QStringLiteral("\n  from unit %1 reads ").arg(differs) +
                                  Fuzz::Show(QStringView(read).sliced(differs).first(
                                      std::min<qsizetype>(40, read.size() - differs))) +
                                  QStringLiteral("\n  instead of ") +
                                  Fuzz::Show(QStringView(shown).sliced(differs).first(
                                      std::min<qsizetype>(40, shown.size() - differs))));
    FUZZ_CHECK(TTextOffsets::UnitCount(text) == shown.size(), Where(text, "units counted"));
    const std::vector<qint64> lineStarts = OracleLineStarts(text);
    for (size_t line = 0; line < lineStarts.size() && line < 16; ++line) {
        const qint64 start = lineStarts[line];
        const qint64 end = line + 1 < lineStarts.size() ? lineStarts[line + 1] - 1 : text.size();
        const QByteArray bytes = text.mid(start, end - start);
        FUZZ_CHECK(TDisplayText(bytes).ShownText() == OracleShown(bytes),
                   Where(bytes, "line shown") + QStringLiteral(" line %1").arg(line));
    }
    TTextOffsets offsets(store);
    FUZZ_CHECK(offsets.Length() == shown.size(), Where(text, "length read"));
    // Far ones first, so that checkpoints are made before near ones are asked for; an offset
    // inside a placeholder's digits is its start.
    const size_t step = std::max<size_t>(1, shownStarts.size() / 8);
    for (size_t k = shownStarts.size(); k-- > 0;) {
        if (k % step != 0 && k + 1 != shownStarts.size())
            continue;
        const auto [position, offset] = shownStarts[k];
        FUZZ_CHECK(offsets.OffsetOf(position) == offset,
                   Where(text, "offset of a position") + QStringLiteral(" at %1").arg(position));
        FUZZ_CHECK(offsets.PositionOf(offset) == position,
                   Where(text, "position of an offset") + QStringLiteral(" at %1").arg(offset));
        if (k + 1 < shownStarts.size() && shownStarts[k + 1].second - offset > 1)
            FUZZ_CHECK(offsets.PositionOf(shownStarts[k + 1].second - 1) == position,
                       Where(text, "position inside a placeholder") +
                           QStringLiteral(" at %1").arg(offset));
    }
}

// The store's own structure: totals, balance, pieces and buffers (a walk of the whole text).
void CheckInvariants(const TTextStore &store)
{
    const QString broken = store.CheckInvariants();
    FUZZ_CHECK(broken.isEmpty(), QStringLiteral("invariant broken: ") + broken);
}

// The edits of a script, applied to the store and the model alike. With a budget, each edit is
// held to CPU seconds that do not depend on the text's size, and the model is left out (it
// would cost time in proportion to the size): only the text's size is followed.
class TEditor
{
public:
    TEditor(TTextStore &store, QByteArray *model, double budget)
        : FStore(store), FModel(model), FSize(store.Size()), FBudget(budget)
    {
    }

    void Run(TReader &input)
    {
        while (!input.AtEnd()) {
            const unsigned operation = input.Byte();
            const qint64 at = Position(input.Word());
            const unsigned operand = input.Word();
            // Half of the re-insertions (4) are of a snapshot rather than a span.
            Edit(operation % 6 == 4 && operation / 6 % 2 ? 6 : operation % 6, at, operand, input);
            FUZZ_CHECK(FStore.Size() == FSize,
                       QStringLiteral("size %1, expected %2").arg(FStore.Size()).arg(FSize));
            if (FModel) {
                CheckSome(FStore, *FModel, operand);
                CheckInvariants(FStore);
            }
        }
    }

private:
    qint64 Position(unsigned word) const { return qint64(word) * 131 % (FSize + 1); }

    void Insert(qint64 at, const QByteArray &bytes)
    {
        if (FModel)
            FModel->insert(at, bytes);
        FSize += bytes.size();
    }
    void Remove(qint64 at, qint64 length)
    {
        if (FModel)
            FModel->remove(at, length);
        FSize -= length;
    }

    void Edit(unsigned operation, qint64 at, unsigned operand, TReader &input)
    {
        switch (operation) {
        case 0: { // insert bytes, repeated
            const QByteArray bytes = input.Bytes(operand % 16).repeated(1 + operand / 16 % 64);
            const QByteArray joined = OracleJoin(bytes);
            const qint64 inserted = Timed([&] { return FStore.Insert(at, bytes); }, bytes.size());
            FUZZ_CHECK(inserted == joined.size(), Where(bytes, "inserted length"));
            Insert(at, joined);
            break;
        }
        case 1: { // typing: single bytes one after another
            const QByteArray typed = OracleJoin(input.Bytes(operand % 32));
            for (qsizetype k = 0; k < typed.size(); ++k) {
                Timed([&] { return FStore.Insert(at + k, typed.sliced(k, 1)); }, 1);
                Insert(at + k, typed.sliced(k, 1));
            }
            break;
        }
        case 2: { // remove
            const qint64 length = std::min<qint64>(operand, FSize - at);
            TTextSpan removed;
            Timed([&] { return (removed = FStore.Remove(at, length)).Length; }, length);
            FUZZ_CHECK(removed.Length == length,
                       QStringLiteral("removed %1 of %2 bytes").arg(removed.Length).arg(length));
            Remove(at, length);
            break;
        }
        case 3: { // remove and put back, as undo does
            const qint64 length = std::min<qint64>(operand, FSize - at);
            TTextSpan removed;
            Timed([&] { return (removed = FStore.Remove(at, length)).Length; }, length);
            Timed(
                [&] {
                    FStore.Insert(at, removed);
                    return removed.Length;
                },
                length);
            break;
        }
        case 4: { // a span inserted again elsewhere, as redo of a paste does
            const qint64 length = std::min<qint64>(operand, FSize - at);
            const TTextSpan span = FStore.Span(at, length);
            const QByteArray copied = FModel ? FModel->mid(at, length) : QByteArray(length, 0);
            const qint64 to = Position(operand / 3);
            Timed(
                [&] {
                    FStore.Insert(to, span);
                    return span.Length;
                },
                length);
            Insert(to, copied);
            break;
        }
        case 6: { // a snapshot pasted elsewhere, as a paste of the program's own text does
            const qint64 length = std::min<qint64>(operand, FSize - at);
            const TTextSnapshot snapshot = FStore.Snapshot(at, length);
            const QByteArray copied = FModel ? FModel->mid(at, length) : QByteArray(length, 0);
            const qint64 to = Position(operand / 3);
            const qint64 inserted = Timed([&] { return FStore.Insert(to, snapshot); }, length);
            FUZZ_CHECK(
                inserted == length,
                QStringLiteral("a snapshot of %1 bytes put in %2").arg(length).arg(inserted));
            Insert(to, copied);
            break;
        }
        case 5: { // read a range
            const qint64 length = std::min<qint64>(operand, FSize - at);
            if (FModel)
                FUZZ_CHECK(FStore.Bytes(at, length) == FModel->mid(at, length),
                           Where(*FModel, "bytes") +
                               QStringLiteral(" at %1, %2").arg(at).arg(length));
            break;
        }
        }
    }

    // Runs an edit; with a budget, an edit that overruns it every time of three fails.
    template <typename Edit> qint64 Timed(Edit edit, qint64 bytes)
    {
        if (FBudget <= 0)
            return edit();
        const double start = Fuzz::ThreadCpuSeconds();
        const qint64 result = edit();
        const double used = Fuzz::ThreadCpuSeconds() - start;
        // The edit's own bytes are copied once; everything else must not depend on the size.
        const double budget = FBudget + 1e-8 * double(bytes);
        if (used > budget) {
            ++FOverruns;
            FUZZ_CHECK(FOverruns < 3, QStringLiteral("an edit of %1 bytes in a text of %2 took "
                                                     "%3 s of CPU, budget %4 s")
                                          .arg(bytes)
                                          .arg(FSize)
                                          .arg(used)
                                          .arg(budget));
        }
        return result;
    }

    TTextStore &FStore;
    QByteArray *FModel;
    qint64 FSize;
    double FBudget;
    int FOverruns = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TReader input(data, size);
    const unsigned header = input.Byte();
    const QByteArray file = input.Bytes(header & 0x3F).repeated(1 + (header >> 6) * 100);
    const std::size_t scriptStart = std::min<std::size_t>(size, 1 + std::size_t(header & 0x3F));

    {
        TTextStore store = size % 2 == 0
                               ? TTextStore(file)
                               : TTextStore(JoinDocumentText(file, qint64(1 + size % 2000), 1024,
                                                             size % 8 == 7 ? 1 : 0));
        QByteArray text = OracleJoin(file);
        CheckAll(store, text);
        TEditor(store, &text, 0).Run(input);
        CheckAll(store, text);
        CheckShown(store, text);
    }

    // The same script on a text of several megabytes; with BS_FUZZ_CPU_BUDGET=1, each edit
    // within a fixed CPU budget. Time is the machine's, so the test command, whose verdict must
    // be the same everywhere, leaves the budget out; fuzzing by hand sets it.
    if constexpr (Fuzz::UnderFuzzer) {
        static const double budget = qEnvironmentVariableIntValue("BS_FUZZ_CPU_BUDGET") ? 0.002 : 0;
        if (size > 0 && data[size - 1] % 8 == 0) {
            static const QByteArray large =
                QByteArray("procedure TMainFrm.OpenSource1Click(Sender: TObject);\r\n")
                    .repeated(64 * 1024);
            TTextStore store(large);
            TReader script(data + scriptStart, size - scriptStart);
            TEditor(store, nullptr, budget).Run(script);
            CheckInvariants(store);
        }
    }
    return 0;
}
