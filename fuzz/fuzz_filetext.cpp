// Fuzz target: file text (FileText::BytesToEditorText and FileText::EditorTextToBytes).
//
// Input: one control byte, then the rest. With the control byte's low bit clear the rest is the
// bytes of a file; with it set the rest is editor text as UTF-16 code units (anything a user
// could paste, lone surrogates included), which is first turned into bytes. For the bytes:
// - the editor text is exactly the oracle's, and going back gives the bytes with every line
//   break written as CR LF, nothing else changed;
// - splitting the bytes where no CR LF pair or UTF-8 sequence is cut, and converting the parts,
//   gives the parts of the whole's result (and likewise for editor text split outside a
//   surrogate pair);
// - under libFuzzer, the conversions stay within a per-byte CPU budget, also for the input
//   repeated to a larger size.
#include "core/filetext.h"
#include "fuzz/fuzzsupport.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <vector>

using FileText::BytesToEditorText;
using FileText::EditorTextToBytes;

namespace {

constexpr char16_t Separator = 0x2029;
constexpr char16_t Replacement = 0xFFFD;

// ---- The oracle ------------------------------------------------------------------------------

// Well-formed UTF-8, as the table of the Unicode standard lists it: the lead byte fixes the
// length and the range of the second byte; all later bytes are 80..BF.
struct TLeadRow
{
    unsigned char FirstLead, LastLead;
    int Length;
    unsigned char SecondLow, SecondHigh;
};
constexpr TLeadRow LeadRows[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// The length of the well-formed sequence at bytes[i], or 0.
int SequenceLength(const QByteArray &bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    for (const TLeadRow &row : LeadRows) {
        if (at(i) < row.FirstLead || at(i) > row.LastLead)
            continue;
        if (i + row.Length > bytes.size() || at(i + 1) < row.SecondLow ||
            at(i + 1) > row.SecondHigh)
            return 0;
        for (int k = 2; k < row.Length; ++k)
            if (at(i + k) < 0x80 || at(i + k) > 0xBF)
                return 0;
        return row.Length;
    }
    return 0;
}

// One piece of a file: a line break, an ASCII byte, a well-formed character, or a lone byte.
struct TToken
{
    qsizetype Begin;
    qsizetype Length;
};

std::vector<TToken> Tokens(const QByteArray &bytes)
{
    std::vector<TToken> tokens;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype length = 1;
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            length = 2;
        else if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            length = std::max(1, SequenceLength(bytes, i));
        tokens.push_back({i, length});
        i += length;
    }
    return tokens;
}

// The placeholder of a byte: the private-use character U+10FE00 + byte, as a surrogate pair.
QString Placeholder(char byte)
{
    const char32_t character = 0x10FE00 + static_cast<unsigned char>(byte);
    return QString::fromUcs4(&character, 1);
}

// What the editor must hold for these bytes.
QString OracleText(const QByteArray &bytes)
{
    QString text;
    for (const TToken &token : Tokens(bytes)) {
        const QByteArray piece = bytes.sliced(token.Begin, token.Length);
        const auto lead = static_cast<unsigned char>(piece[0]);
        if (lead == '\r' || lead == '\n') {
            text += QChar(Separator);
        } else if (lead == 0) {
            text += Placeholder(piece[0]);
        } else if (lead < 0x80) {
            text += QChar(lead);
        } else if (piece.size() == 1) {
            text += Placeholder(piece[0]); // not UTF-8
        } else {
            char32_t character = lead & (0x7F >> piece.size());
            for (qsizetype k = 1; k < piece.size(); ++k)
                character = character << 6 | (static_cast<unsigned char>(piece[k]) & 0x3F);
            // These three the editor would turn into line breaks, and the placeholders' own
            // range is theirs alone: the bytes of these characters are shown one by one.
            if (character == 0x2029 || character == 0xFDD0 || character == 0xFDD1 ||
                (character >= 0x10FE00 && character <= 0x10FEFF)) {
                for (const char byte : piece)
                    text += Placeholder(byte);
            } else if (character >= 0x10000) {
                text += QChar(char16_t(0xD800 + ((character - 0x10000) >> 10)));
                text += QChar(char16_t(0xDC00 + ((character - 0x10000) & 0x3FF)));
            } else {
                text += QChar(char16_t(character));
            }
        }
    }
    return text;
}

// The bytes a load and a save must give: each CR LF, lone CR and lone LF written as CR LF.
QByteArray OracleSavedBytes(const QByteArray &bytes)
{
    QByteArray saved;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            saved += "\r\n";
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            saved += bytes[i];
        }
    }
    return saved;
}

// What a save writes for any editor text: line separators as CR LF, the placeholder of a zero
// byte or of 0x80..0xFF as that byte, proper pairs as one character, any other surrogate as
// U+FFFD, everything else as UTF-8.
QByteArray OracleBytes(const QString &text)
{
    QByteArray bytes;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t unit = text[k].unicode();
        if (unit == Separator) {
            bytes += "\r\n";
        } else if (QChar::isHighSurrogate(unit) && k + 1 < text.size() &&
                   text[k + 1].isLowSurrogate()) {
            const char32_t character = QChar::surrogateToUcs4(unit, text[k + 1].unicode());
            const char32_t byte = character - 0x10FE00;
            if (character >= 0x10FE00 && (byte == 0 || (byte >= 0x80 && byte <= 0xFF)))
                bytes += char(byte);
            else
                bytes += text.sliced(k, 2).toUtf8();
            ++k;
        } else if (QChar::isSurrogate(unit)) {
            bytes += QString(QChar(Replacement)).toUtf8();
        } else {
            bytes += QString(QChar(unit)).toUtf8();
        }
    }
    return bytes;
}

// ---- The checks ------------------------------------------------------------------------------

void CheckBytes(const QByteArray &bytes)
{
    const QString text = BytesToEditorText(bytes);
    const QString expected = OracleText(bytes);
    FUZZ_CHECK(text == expected, Fuzz::Show(bytes) + QStringLiteral("\n  gave     ") +
                                     Fuzz::Show(text) + QStringLiteral("\n  expected ") +
                                     Fuzz::Show(expected));
    const QByteArray back = EditorTextToBytes(text);
    const QByteArray saved = OracleSavedBytes(bytes);
    FUZZ_CHECK(back == saved, Fuzz::Show(bytes) + QStringLiteral("\n  came back as ") +
                                  Fuzz::Show(back) + QStringLiteral("\n  expected     ") +
                                  Fuzz::Show(saved));
}

// Split points spread over the input, moved forward to the next place where a split is allowed.
std::vector<qsizetype> SplitPoints(qsizetype size, unsigned seed, auto allowed)
{
    std::vector<qsizetype> points;
    if (size == 0)
        return points;
    const qsizetype wanted[] = {qsizetype(seed % (size + 1)),
                                size / 2,
                                size / 3 + 1,
                                size - 1 - qsizetype(seed / 7 % size),
                                15,
                                16,
                                17};
    for (qsizetype point : wanted) {
        while (point <= size && !allowed(point))
            ++point;
        if (point > 0 && point < size)
            points.push_back(point);
    }
    return points;
}

void CheckSplitBytes(const QByteArray &bytes, unsigned seed)
{
    std::vector<bool> boundary(std::size_t(bytes.size()) + 1, false);
    for (const TToken &token : Tokens(bytes))
        boundary[std::size_t(token.Begin)] = true;
    boundary.back() = true;
    const QString whole = BytesToEditorText(bytes);
    for (const qsizetype point :
         SplitPoints(bytes.size(), seed, [&](qsizetype k) { return boundary[std::size_t(k)]; })) {
        const QString parts = BytesToEditorText(QByteArrayView(bytes).first(point)) +
                              BytesToEditorText(QByteArrayView(bytes).sliced(point));
        FUZZ_CHECK(parts == whole, Fuzz::Show(bytes) + QStringLiteral(" split at %1").arg(point));
    }
}

void CheckText(const QString &text, unsigned seed)
{
    const QByteArray bytes = EditorTextToBytes(text);
    const QByteArray expected = OracleBytes(text);
    FUZZ_CHECK(bytes == expected, Fuzz::Show(text) + QStringLiteral("\n  gave     ") +
                                      Fuzz::Show(bytes) + QStringLiteral("\n  expected ") +
                                      Fuzz::Show(expected));
    const auto insidePair = [&](qsizetype k) {
        return k > 0 && k < text.size() && text[k - 1].isHighSurrogate() &&
               text[k].isLowSurrogate();
    };
    for (const qsizetype point :
         SplitPoints(text.size(), seed, [&](qsizetype k) { return !insidePair(k); })) {
        const QByteArray parts = EditorTextToBytes(QStringView(text).first(point)) +
                                 EditorTextToBytes(QStringView(text).sliced(point));
        FUZZ_CHECK(parts == bytes, Fuzz::Show(text) + QStringLiteral(" split at %1").arg(point));
    }
}

// Both directions must cost time in proportion to the size: CPU time, not wall time, within a
// budget far above the real cost. Even CPU time jumps now and then on a shared machine (page
// faults, a neighbour on the same core), so a conversion that overruns is timed again, and only
// one that overruns every time fails: a slow algorithm does, a passing hiccup does not.
void CheckLinearTime(const QByteArray &bytes)
{
    constexpr double FixedSeconds = 0.01;
    constexpr double SecondsPerByte = 2e-6;
    constexpr int Attempts = 3;
    const auto timed = [](const QByteArray &input) {
        double fastest = 0;
        double budget = 0;
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            const double start = Fuzz::ThreadCpuSeconds();
            const QByteArray back = EditorTextToBytes(BytesToEditorText(input));
            const double used = Fuzz::ThreadCpuSeconds() - start;
            budget = FixedSeconds + SecondsPerByte * double(input.size() + back.size());
            if (used <= budget)
                return;
            fastest = attempt == 0 ? used : std::min(fastest, used);
        }
        Fuzz::Fail("linear time",
                   QStringLiteral("%1 bytes took at least %2 s of CPU in %3 tries, "
                                  "budget %4 s: ")
                           .arg(input.size())
                           .arg(fastest)
                           .arg(Attempts)
                           .arg(budget) +
                       Fuzz::Show(input.first(std::min<qsizetype>(input.size(), 200))));
    };
    timed(bytes);
    if (!bytes.isEmpty() && bytes.size() < (16 << 10))
        timed(bytes.repeated((16 << 10) / bytes.size() + 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned control = data[0];
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const unsigned seed = control >> 1 | unsigned(rest.size() > 0 ? rest.front() : 0) << 7;

    QByteArray bytes = rest;
    if (control & 1) {
        QString text(rest.size() / 2, Qt::Uninitialized);
        for (qsizetype k = 0; k < text.size(); ++k)
            text[k] = QChar(char16_t(static_cast<unsigned char>(rest[2 * k]) |
                                     static_cast<unsigned char>(rest[2 * k + 1]) << 8));
        CheckText(text, seed);
        bytes = EditorTextToBytes(text);
    }
    CheckBytes(bytes);
    CheckSplitBytes(bytes, seed);
    // The time check repeats the input to a larger size; one input in eight is enough for it.
    if constexpr (Fuzz::UnderFuzzer) {
        if (seed % 8 == 0)
            CheckLinearTime(bytes);
    }
    return 0;
}
