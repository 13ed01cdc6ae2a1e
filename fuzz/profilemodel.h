#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <optional>
#include <vector>

// A second reading of the settings-file format, written as plainly as possible and without the
// program's line scanner, so that the fuzz targets can hold TIniFile against it.
//
// The file's bytes after one leading UTF-8 byte-order mark are cut into lines at CR LF, LF and
// lone CR. A line whose text, without the blanks around it, starts with "[" and holds a "]" opens
// a section named by the text between them; any other line holding "=" is a key, named by the
// text before its first "=" and valued by the text after it, each without the blanks around them.
// Keys before the first section belong to none. The first section whose name matches, and in it
// the first key whose name matches, give the value, cut to its first 1023 characters. Names
// match when they are equal, blanks around them aside, once each character is case-folded.
namespace ProfileModel {

inline constexpr qsizetype MaxValueCharacters = 1023;
inline constexpr QByteArrayView ByteOrderMark = "\xEF\xBB\xBF";

// UTF-8 bytes as text, each byte that does not decode as U+FFFD. A byte-order mark at the start
// is a character like any other here.
inline QString Decode(QByteArrayView bytes)
{
    // Stateless: a sequence cut short at the end is undecodable, not kept for more bytes.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

inline QByteArray TrimBlanks(QByteArray text)
{
    qsizetype begin = 0;
    while (begin < text.size() && text[begin] == ' ')
        ++begin;
    qsizetype end = text.size();
    while (end > begin && text[end - 1] == ' ')
        --end;
    return text.sliced(begin, end - begin);
}

inline QString TrimBlanks(QStringView text)
{
    while (!text.isEmpty() && text.front() == u' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    return text.toString();
}

inline std::vector<char32_t> Folded(QStringView name)
{
    std::vector<char32_t> folded;
    for (const char32_t character : TrimBlanks(name).toUcs4())
        folded.push_back(QChar::toCaseFolded(character));
    return folded;
}

inline bool SameName(QStringView a, QStringView b)
{
    return Folded(a) == Folded(b);
}

// The first 1023 characters of a value's text.
inline QString CutValue(const QString &text)
{
    qsizetype units = 0;
    for (qsizetype characters = 0; characters < MaxValueCharacters && units < text.size();
         ++characters)
        units += text[units].isHighSurrogate() && units + 1 < text.size() &&
                         text[units + 1].isLowSurrogate()
                     ? 2
                     : 1;
    return text.first(units);
}

// A name as it is compared: each character case-folded.
using TFolded = std::vector<char32_t>;

struct TKey
{
    QString Name;
    TFolded FoldedName;
    QByteArray Value; // the bytes, blanks around them removed
    qsizetype Line;   // the line's number, counted from 0 after the byte-order mark
};

struct TSection
{
    QString Name;
    TFolded FoldedName;
    qsizetype Line;
    std::vector<TKey> Keys;
};

class TProfile
{
public:
    explicit TProfile(QByteArrayView file)
    {
        QByteArray text = file.toByteArray();
        if (text.startsWith(ByteOrderMark))
            text.remove(0, ByteOrderMark.size());
        text.replace("\r\n", "\n");
        text.replace('\r', '\n');
        const QList<QByteArray> lines = text.split('\n');
        for (qsizetype number = 0; number < lines.size(); ++number) {
            const QByteArray &line = lines[number];
            const QByteArray trimmed = TrimBlanks(line);
            const qsizetype close = trimmed.indexOf(']');
            if (trimmed.startsWith('[') && close > 0) {
                const QString name = Decode(TrimBlanks(trimmed.sliced(1, close - 1)));
                Sections.push_back({name, Folded(name), number, {}});
                continue;
            }
            const qsizetype equals = line.indexOf('=');
            if (equals < 0)
                continue;
            const QString name = Decode(TrimBlanks(line.first(equals)));
            TKey key{name, Folded(name), TrimBlanks(line.sliced(equals + 1)), number};
            (Sections.empty() ? LooseKeys : Sections.back().Keys).push_back(std::move(key));
        }
    }

    const TSection *FindSection(QStringView name) const
    {
        const TFolded wanted = Folded(name);
        for (const TSection &section : Sections)
            if (section.FoldedName == wanted)
                return &section;
        return nullptr;
    }

    const TKey *FindKey(QStringView sectionName, QStringView keyName) const
    {
        const TSection *section = FindSection(sectionName);
        if (!section)
            return nullptr;
        const TFolded wanted = Folded(keyName);
        for (const TKey &key : section->Keys)
            if (key.FoldedName == wanted)
                return &key;
        return nullptr;
    }

    std::optional<QString> Read(QStringView sectionName, QStringView keyName) const
    {
        if (const TKey *key = FindKey(sectionName, keyName))
            return CutValue(Decode(key->Value));
        return std::nullopt;
    }

    std::vector<TSection> Sections;
    std::vector<TKey> LooseKeys;
};

} // namespace ProfileModel
