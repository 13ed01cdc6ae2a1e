#include "core/inifile.h"

#include "core/atomicfile.h"
#include "core/failure.h"
#include "core/numbers.h"
#include "core/regularfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace {

constexpr qsizetype MaxValueCharacters = 1023;
constexpr char LineBreak[] = "\r\n";
constexpr QByteArrayView ByteOrderMark = "\xEF\xBB\xBF";

// ---- Lines -----------------------------------------------------------------------------------

struct TLine
{
    qsizetype Begin = 0; // the first byte of the line's text
    qsizetype End = 0;   // one past its text: where its line end starts
    qsizetype Next = 0;  // one past its line end
};

qsizetype TextStart(QByteArrayView bytes)
{
    return bytes.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
}

// Splits the bytes into lines ending at CR LF, LF or a lone CR; the last line may have no end.
class TLineScanner
{
public:
    explicit TLineScanner(QByteArrayView bytes) : FBytes(bytes), FPos(TextStart(bytes)) {}

    bool Next(TLine &line)
    {
        const qsizetype size = FBytes.size();
        if (FPos >= size)
            return false;
        const char *data = FBytes.data();
        qsizetype end = FPos;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        qsizetype next = end;
        if (next < size && data[next++] == '\r' && next < size && data[next] == '\n')
            ++next;
        line = {FPos, end, next};
        FPos = next;
        return true;
    }

private:
    QByteArrayView FBytes;
    qsizetype FPos;
};

QByteArrayView TrimBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && text.front() == ' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == ' ')
        text.chop(1);
    return text;
}

QString TrimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.sliced(begin, end - begin);
}

enum class TLineKind
{
    Other,
    Section,
    Key
};

struct TParsedLine
{
    TLineKind Kind = TLineKind::Other;
    QByteArrayView Name;       // the section's or key's name without blanks around it
    qsizetype AfterEquals = 0; // where the text after the key's "=" starts in the file
    qsizetype ValueBegin = 0;  // the key's value: where it starts in the file, after the blanks
    QByteArrayView Value;      // and its text without blanks around it
};

TParsedLine ParseLine(QByteArrayView bytes, const TLine &line)
{
    const QByteArrayView text = bytes.sliced(line.Begin, line.End - line.Begin);
    const QByteArrayView trimmed = TrimBlanks(text);
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.indexOf(']');
        if (close >= 0)
            return {TLineKind::Section, TrimBlanks(trimmed.sliced(1, close - 1)), 0, 0, {}};
    }
    const qsizetype equals = text.indexOf('=');
    if (equals < 0)
        return {};
    qsizetype valueBegin = equals + 1;
    while (valueBegin < text.size() && text[valueBegin] == ' ')
        ++valueBegin;
    return {TLineKind::Key, TrimBlanks(text.first(equals)), line.Begin + equals + 1,
            line.Begin + valueBegin, TrimBlanks(text.sliced(valueBegin))};
}

// The text of UTF-8 bytes. QString::fromUtf8 drops a byte-order mark at the start; inside a line
// it is a character like any other, so a name or value that starts with U+FEFF keeps it, however
// many follow. Stateless: a sequence cut short at the end reads as U+FFFD.
QString DecodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

// Compares a name of the file with a wanted name, ignoring letter case. A character takes at
// most four bytes, so a name of more bytes cannot match; a huge line is never decoded.
bool SameName(QByteArrayView name, const QString &wanted)
{
    if (name.size() > 4 * wanted.size())
        return false;
    return DecodeUtf8(name).compare(wanted, Qt::CaseInsensitive) == 0;
}

// The first 1023 characters of a value. Only as many bytes are decoded as that many characters
// can take.
QString DecodeValue(QByteArrayView value)
{
    const QString text = DecodeUtf8(value.first(std::min(value.size(), 4 * MaxValueCharacters)));
    qsizetype units = 0;
    for (qsizetype characters = 0; units < text.size() && characters < MaxValueCharacters;
         ++characters) {
        const bool pair = text[units].isHighSurrogate() && units + 1 < text.size() &&
                          text[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.first(units);
}

// Where a key stands in the file, or where it would go.
struct TKeyPlace
{
    bool SectionFound = false;
    bool KeyFound = false;
    TLine KeyLine;
    TParsedLine Key;
    // The section's line or its last key line: a new key of the section goes after it.
    TLine InsertAfter;
};

TKeyPlace FindKey(QByteArrayView bytes, const QString &section, const QString &key)
{
    const QString wantedSection = TrimBlanks(section);
    const QString wantedKey = TrimBlanks(key);
    TKeyPlace place;
    TLineScanner scanner(bytes);
    TLine line;
    while (scanner.Next(line)) {
        const TParsedLine parsed = ParseLine(bytes, line);
        if (parsed.Kind == TLineKind::Section) {
            if (place.SectionFound)
                break; // only the first section of that name counts
            if (SameName(parsed.Name, wantedSection)) {
                place.SectionFound = true;
                place.InsertAfter = line;
            }
        } else if (parsed.Kind == TLineKind::Key && place.SectionFound) {
            place.InsertAfter = line;
            if (SameName(parsed.Name, wantedKey)) {
                place.KeyFound = true;
                place.KeyLine = line;
                place.Key = parsed;
                break;
            }
        }
    }
    return place;
}

bool EndsWithLineBreak(QByteArrayView bytes)
{
    return !bytes.isEmpty() && (bytes.back() == '\r' || bytes.back() == '\n');
}

// Whether the file's last line (the one before a final line end) holds nothing but blanks.
bool LastLineIsBlank(QByteArrayView text)
{
    if (text.endsWith(LineBreak))
        text.chop(2);
    else if (EndsWithLineBreak(text))
        text.chop(1);
    qsizetype begin = text.size();
    while (begin > 0 && text[begin - 1] != '\r' && text[begin - 1] != '\n')
        --begin;
    return TrimBlanks(text.sliced(begin)).isEmpty();
}

// The file's bytes with the key set to the value: the key's line changed, or lines added.
QByteArray WithValue(const QByteArray &bytes, const QString &section, const QString &key,
                     const QString &value)
{
    const QByteArray valueBytes = value.toUtf8();
    const QByteArray keyLine = key.toUtf8() + '=' + valueBytes + LineBreak;
    const TKeyPlace place = FindKey(bytes, section, key);

    QByteArray result;
    if (place.KeyFound) {
        // The blanks after "=" stay, unless the value starts with blanks of its own: those take
        // their place, so that writing the same value again leaves the line as it is.
        const qsizetype valueBegin =
            valueBytes.startsWith(' ') ? place.Key.AfterEquals : place.Key.ValueBegin;
        const qsizetype valueEnd = place.KeyLine.End;
        result.reserve(bytes.size() - (valueEnd - valueBegin) + valueBytes.size());
        result.append(QByteArrayView(bytes).first(valueBegin));
        result.append(valueBytes);
        result.append(QByteArrayView(bytes).sliced(valueEnd));
    } else if (place.SectionFound) {
        const TLine &after = place.InsertAfter;
        result.reserve(bytes.size() + keyLine.size() + 2);
        result.append(QByteArrayView(bytes).first(after.Next));
        if (after.Next == after.End)
            result.append(LineBreak); // the last line of the file had no line end
        result.append(keyLine);
        result.append(QByteArrayView(bytes).sliced(after.Next));
    } else {
        result = bytes;
        if (bytes.size() > TextStart(bytes)) {
            if (!EndsWithLineBreak(bytes))
                result.append(LineBreak);
            if (!LastLineIsBlank(QByteArrayView(bytes).sliced(TextStart(bytes))))
                result.append(LineBreak); // a blank line between sections
        }
        result.append('[' + section.toUtf8() + ']' + LineBreak);
        result.append(keyLine);
    }
    return result;
}

bool HasLineBreak(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// Names and values that would not read back as written: a line break starts another line, an
// "=" in a key ends it early, a "]" in a section name ends it early, and a key line that starts
// with "[" can read as a section line.
bool CanStore(const QString &section, const QString &key, const QString &value)
{
    return !HasLineBreak(section) && !HasLineBreak(key) && !HasLineBreak(value) &&
           !section.contains(u']') && !key.contains(u'=') && !TrimBlanks(key).startsWith(u'[');
}

} // namespace

TIniFile::TIniFile(QString path) : FFileName(std::move(path))
{
}

bool TIniFile::Exists() const
{
    return !FFileName.isEmpty() && QFileInfo(FFileName).isFile();
}

QString TIniFile::ReadString(const QString &section, const QString &key,
                             const QString &defaultValue) const
{
    // A file larger than the limit (which the program never writes) reads like one that cannot
    // be read, so that no file makes each read take gigabytes and seconds.
    const TRegularFile file = ReadRegularFile(FFileName);
    if (file.State != TReadState::Read)
        return defaultValue;
    const TKeyPlace place = FindKey(file.Bytes, section, key);
    return place.KeyFound ? DecodeValue(place.Key.Value) : defaultValue;
}

std::int32_t TIniFile::ReadInteger(const QString &section, const QString &key,
                                   std::int32_t defaultValue) const
{
    return ProfileTextToInt(ReadString(section, key, QString()), defaultValue);
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    if (!CanStore(section, key, value))
        FailWrite();
    // A file that exists but cannot be read must not be replaced by one holding a single key.
    TRegularFile file = ReadRegularFile(FFileName);
    if (file.State != TReadState::Read && file.State != TReadState::Missing)
        FailWrite();
    const QByteArray bytes = WithValue(file.Bytes, section, key, value);
    file.Bytes.clear();
    if (WriteFileAtomically(FFileName, bytes) != TWriteOutcome::Written)
        FailWrite();
}

void TIniFile::WriteInteger(const QString &section, const QString &key, std::int32_t value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::FailWrite() const
{
    throw EFailure(FormatMessage("Unable to write to %s", QFileInfo(FFileName).absoluteFilePath()));
}
