// Fuzz target: writing the settings file (TIniFile::WriteString, WriteInteger, WriteBool).
//
// Input: a control byte, then up to four fields split by 0xFF bytes: the file's bytes, the
// section, the key and the value (the last three as UTF-8; missing ones take "Display",
// "Font Name" and "value"). The control byte picks the call (bits 0-1), may take the section
// (bit 2) or the key (bit 3) from the names in the file instead (bits 5-7 pick which), and with
// an empty file field may leave the file out altogether (bit 4).
//
// A write that cannot be stored as one line (a line break anywhere, "]" in the section, "=" in
// the key, a key starting with "[") must fail with "Unable to write to <path>" and leave the file
// as it was. Any other write must:
// - read back as the value without the blanks around it, cut to 1023 characters;
// - change only the key's own line (the key and "=" kept), or insert the key line in its section
//   after the section's keys, or append the section with the key at the end; every other line
//   stays byte for byte, and every other key reads as before;
// - change nothing when made a second time;
// - leave no other file beside the settings file.
#include "core/failure.h"
#include "core/inifile.h"
#include "fuzz/fuzzsupport.h"
#include "fuzz/profilemodel.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

using ProfileModel::SameName;
using ProfileModel::TrimBlanks;

// Builds the report of a failed check; only a failure needs it.
using TDescription = std::function<QString()>;

enum class TCall
{
    String,
    Integer,
    Bool
};

struct TRequest
{
    TCall Call = TCall::String;
    QString Section;
    QString Key;
    QString Value; // the text the call writes
    std::int32_t Number = 0;
    bool On = false;
    bool NoFile = false;
    QByteArray File;
};

TRequest ReadRequest(const std::uint8_t *data, std::size_t size)
{
    TRequest request;
    const unsigned control = data[0];
    const QList<QByteArray> fields =
        QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split('\xFF');
    const auto field = [&](qsizetype index, const char *fallback) {
        return index < fields.size() ? fields[index] : QByteArray(fallback);
    };
    request.File = fields.front();
    request.Section = ProfileModel::Decode(field(1, "Display"));
    request.Key = ProfileModel::Decode(field(2, "Font Name"));
    // Everything after the third separator is the value, separators included.
    const QByteArray value =
        fields.size() > 3 ? fields.sliced(3).join('\xFF') : QByteArray("value");

    const ProfileModel::TProfile model(request.File);
    const unsigned pick = control >> 5;
    const ProfileModel::TSection *section = nullptr;
    if ((control & 4) && !model.Sections.empty()) {
        section = &model.Sections[pick % model.Sections.size()];
        request.Section = section->Name;
    }
    if (control & 8) {
        QStringList keys;
        for (const ProfileModel::TSection &candidate : model.Sections)
            if (!section || &candidate == section)
                for (const ProfileModel::TKey &key : candidate.Keys)
                    keys.append(key.Name);
        if (!keys.isEmpty())
            request.Key = keys[pick % keys.size()];
    }
    request.NoFile = (control & 16) && request.File.isEmpty();

    switch (control & 3) {
    case 2:
        request.Call = TCall::Integer;
        std::memcpy(&request.Number, value.leftJustified(4, '\0').constData(), 4);
        request.Value = QString::number(request.Number);
        break;
    case 3:
        request.Call = TCall::Bool;
        request.On = !value.isEmpty() && (value[0] & 1);
        request.Value = request.On ? QStringLiteral("1") : QStringLiteral("0");
        break;
    default:
        request.Call = TCall::String;
        request.Value = ProfileModel::Decode(value);
        break;
    }
    return request;
}

bool HasLineBreak(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

bool MustBeRefused(const TRequest &request)
{
    return HasLineBreak(request.Section) || HasLineBreak(request.Key) ||
           HasLineBreak(request.Value) || request.Section.contains(u']') ||
           request.Key.contains(u'=') || TrimBlanks(request.Key).startsWith(u'[');
}

// Makes the call; true when it failed with the one message it may fail with.
bool Write(TIniFile &file, const TRequest &request, const TDescription &what)
{
    try {
        switch (request.Call) {
        case TCall::String:
            file.WriteString(request.Section, request.Key, request.Value);
            break;
        case TCall::Integer:
            file.WriteInteger(request.Section, request.Key, request.Number);
            break;
        case TCall::Bool:
            file.WriteBool(request.Section, request.Key, request.On);
            break;
        }
    } catch (const EFailure &failure) {
        FUZZ_CHECK(failure.Message() == QStringLiteral("Unable to write to ") + file.FileName(),
                   what() + QStringLiteral("\n  failed with ") + Fuzz::Show(failure.Message()));
        return true;
    }
    return false;
}

struct TLine
{
    QByteArray Text;
    QByteArray End;
    bool operator==(const TLine &) const = default;
};

std::vector<TLine> Lines(QByteArrayView bytes)
{
    std::vector<TLine> lines;
    qsizetype begin = 0;
    while (begin < bytes.size()) {
        qsizetype end = begin;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        qsizetype next = end;
        if (next < bytes.size())
            next += bytes.sliced(next).startsWith("\r\n") ? 2 : 1;
        lines.push_back({bytes.sliced(begin, end - begin).toByteArray(),
                         bytes.sliced(end, next - end).toByteArray()});
        begin = next;
    }
    return lines;
}

QString ShowLines(const std::vector<TLine> &lines, std::size_t from, std::size_t to)
{
    QString shown;
    for (std::size_t k = from; k < to; ++k)
        shown += QStringLiteral("\n    %1: ").arg(k) + Fuzz::Show(lines[k].Text + lines[k].End);
    return shown;
}

// Holds the file after a write against the file before it, line by line.
void CheckLines(const QByteArray &before, const QByteArray &after, const TRequest &request,
                const TDescription &what)
{
    QByteArrayView oldText(before);
    QByteArrayView newText(after);
    if (oldText.startsWith(ProfileModel::ByteOrderMark)) {
        FUZZ_CHECK(newText.startsWith(ProfileModel::ByteOrderMark), what());
        oldText = oldText.sliced(ProfileModel::ByteOrderMark.size());
        newText = newText.sliced(ProfileModel::ByteOrderMark.size());
    }
    const std::vector<TLine> oldLines = Lines(oldText);
    const std::vector<TLine> newLines = Lines(newText);

    // The lines that stayed at the start and at the end. The file's last line may have gained
    // the CR LF it lacked, when lines were added after it.
    std::size_t head = 0;
    const auto completed = [](const TLine &line) { return TLine{line.Text, "\r\n"}; };
    while (head < oldLines.size() && head < newLines.size() &&
           (oldLines[head] == newLines[head] ||
            (head + 1 == oldLines.size() && oldLines[head].End.isEmpty() &&
             newLines[head] == completed(oldLines[head]) && newLines.size() > oldLines.size())))
        ++head;
    std::size_t tail = 0;
    while (tail < oldLines.size() - head && tail < newLines.size() - head &&
           oldLines[oldLines.size() - 1 - tail] == newLines[newLines.size() - 1 - tail])
        ++tail;
    const std::size_t oldChanged = oldLines.size() - head - tail;
    const std::size_t newChanged = newLines.size() - head - tail;
    const auto diff = [&] {
        return what() + QStringLiteral("\n  lines before:") +
               ShowLines(oldLines, head, head + oldChanged) + QStringLiteral("\n  lines after:") +
               ShowLines(newLines, head, head + newChanged);
    };

    const ProfileModel::TProfile model(before);
    const QByteArray value = request.Value.toUtf8();
    if (const ProfileModel::TKey *key = model.FindKey(request.Section, request.Key)) {
        // Only the key's line may change, and on it only what follows the "=".
        FUZZ_CHECK(oldChanged == newChanged && oldChanged <= 1, diff());
        if (oldChanged == 1) {
            FUZZ_CHECK(qsizetype(head) == key->Line, diff());
            const TLine &oldLine = oldLines[head];
            const TLine &newLine = newLines[head];
            const QByteArray keyPart = oldLine.Text.first(oldLine.Text.indexOf('=') + 1);
            FUZZ_CHECK(newLine.Text.startsWith(keyPart) && newLine.End == oldLine.End, diff());
            FUZZ_CHECK(TrimBlanks(newLine.Text.sliced(keyPart.size())) == TrimBlanks(value),
                       diff());
        }
        return;
    }

    FUZZ_CHECK(oldChanged == 0, diff());
    const TLine keyLine{request.Key.toUtf8() + '=' + value, "\r\n"};
    if (const ProfileModel::TSection *section = model.FindSection(request.Section)) {
        // After the section's last key, before the next section.
        const qsizetype last = section->Keys.empty() ? section->Line : section->Keys.back().Line;
        const auto next = std::next(model.Sections.begin(), section - model.Sections.data() + 1);
        const qsizetype end =
            next == model.Sections.end() ? qsizetype(oldLines.size()) : next->Line;
        FUZZ_CHECK(newChanged == 1 && newLines[head] == keyLine, diff());
        FUZZ_CHECK(qsizetype(head) > last && qsizetype(head) <= end, diff());
        return;
    }

    // A new section at the end, after a blank line unless the file ends in one already.
    FUZZ_CHECK(tail == 0 && head == oldLines.size(), diff());
    FUZZ_CHECK(newChanged == 2 || newChanged == 3, diff());
    const std::size_t first = newLines.size() - 2;
    const TLine sectionLine{'[' + request.Section.toUtf8() + ']', "\r\n"};
    const TLine blankLine{"", "\r\n"};
    FUZZ_CHECK(newLines[first] == sectionLine && newLines[first + 1] == keyLine, diff());
    FUZZ_CHECK(newChanged == 2 || newLines[head] == blankLine, diff());
}

// Every key of the file but the written one reads as it did before.
void CheckOtherKeys(const QByteArray &before, const QByteArray &after, const TRequest &request,
                    const TDescription &what)
{
    const ProfileModel::TProfile oldModel(before);
    const ProfileModel::TProfile newModel(after);
    int checked = 0;
    for (const ProfileModel::TSection &section : oldModel.Sections) {
        for (const ProfileModel::TKey &key : section.Keys) {
            if (++checked > 64)
                return;
            if (SameName(section.Name, request.Section) && SameName(key.Name, request.Key))
                continue;
            const auto oldValue = oldModel.Read(section.Name, key.Name);
            const auto newValue = newModel.Read(section.Name, key.Name);
            FUZZ_CHECK(oldValue == newValue, what() + QStringLiteral("\n  changed section ") +
                                                 Fuzz::Show(section.Name) +
                                                 QStringLiteral(", key ") + Fuzz::Show(key.Name));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const TRequest request = ReadRequest(data, size);
    const QString name = QStringLiteral("Brackenscribe.Ini");
    const QString path = Fuzz::ScratchDirectory() + QLatin1Char('/') + name;
    if (request.NoFile)
        QFile::remove(path);
    else
        Fuzz::WriteWholeFile(path, request.File);
    const TDescription what = [&] {
        return QStringLiteral("file ") +
               (request.NoFile ? QStringLiteral("(none)") : Fuzz::Show(request.File)) +
               QStringLiteral("\n  section ") + Fuzz::Show(request.Section) +
               QStringLiteral(", key ") + Fuzz::Show(request.Key) + QStringLiteral(", value ") +
               Fuzz::Show(request.Value);
    };
    const QStringList entriesBefore = request.NoFile ? QStringList() : QStringList{name};

    TIniFile file(path);
    const bool failed = Write(file, request, what);
    FUZZ_CHECK(Fuzz::ScratchEntries() == (failed ? entriesBefore : QStringList{name}),
               what() + QStringLiteral("\n  left ") + Fuzz::ScratchEntries().join(u' '));
    if (MustBeRefused(request)) {
        FUZZ_CHECK(failed, what() + QStringLiteral("\n  was written"));
        FUZZ_CHECK(request.NoFile ? !QFile::exists(path)
                                  : Fuzz::ReadWholeFile(path) == request.File,
                   what() + QStringLiteral("\n  was refused but changed the file"));
        return 0;
    }
    FUZZ_CHECK(!failed, what() + QStringLiteral("\n  was refused"));

    const QByteArray after = Fuzz::ReadWholeFile(path);
    const TDescription written = [&] {
        return what() + QStringLiteral("\n  gave ") + Fuzz::Show(after);
    };
    const QString expected = ProfileModel::CutValue(TrimBlanks(request.Value));
    const QString fallback = QStringLiteral("<default>");
    const QString readBack = file.ReadString(request.Section, request.Key, fallback);
    FUZZ_CHECK(readBack == expected, written() + QStringLiteral("\n  read back ") +
                                         Fuzz::Show(readBack) + QStringLiteral(", expected ") +
                                         Fuzz::Show(expected));
    const std::optional<QString> modelReads =
        ProfileModel::TProfile(after).Read(request.Section, request.Key);
    FUZZ_CHECK(modelReads == expected, written() + QStringLiteral("\n  the model reads otherwise"));
    if (request.Call == TCall::Integer)
        FUZZ_CHECK(file.ReadInteger(request.Section, request.Key, ~request.Number) ==
                       request.Number,
                   written());
    if (request.Call == TCall::Bool)
        FUZZ_CHECK(file.ReadBool(request.Section, request.Key, !request.On) == request.On,
                   written());

    CheckLines(request.File, after, request, written);
    CheckOtherKeys(request.File, after, request, written);

    FUZZ_CHECK(!Write(file, request, written),
               written() + QStringLiteral("\n  second write failed"));
    const QByteArray again = Fuzz::ReadWholeFile(path);
    FUZZ_CHECK(again == after,
               written() + QStringLiteral("\n  writing again gave ") + Fuzz::Show(again));
    FUZZ_CHECK(Fuzz::ScratchEntries() == QStringList{name},
               written() + QStringLiteral("\n  left ") + Fuzz::ScratchEntries().join(u' '));
    return 0;
}
