// Fuzz target: reading the settings file (TIniFile::ReadString, ReadInteger, ReadBool).
//
// Input: the bytes of a settings file. The target asks for the sections and keys that the file
// itself names (also in other letter case and with blanks around them), pairs them across
// sections, and adds a few fixed names; every answer must be the model's, and reading must leave
// the file as it was.
#include "core/inifile.h"
#include "fuzz/fuzzsupport.h"
#include "fuzz/numberoracle.h"
#include "fuzz/profilemodel.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using TQuery = std::pair<QString, QString>;

// Every query reads the whole file again; this many names of each kind are enough.
constexpr qsizetype MaxNames = 4;
// ReadInteger and ReadBool read through ReadString; a few queries suffice for them.
constexpr std::size_t NumberQueries = 4;

void AddName(QStringList &names, const QString &name)
{
    if (names.size() < MaxNames && !names.contains(name))
        names.append(name);
}

std::vector<TQuery> Queries(const ProfileModel::TProfile &model)
{
    QStringList sections;
    QStringList keys;
    for (const ProfileModel::TSection &section : model.Sections) {
        AddName(sections, section.Name);
        for (const ProfileModel::TKey &key : section.Keys)
            AddName(keys, key.Name);
    }
    for (const ProfileModel::TKey &key : model.LooseKeys)
        AddName(keys, key.Name);

    std::vector<TQuery> queries;
    for (const QString &section : sections)
        for (const QString &key : keys)
            queries.emplace_back(section, key);
    if (!sections.isEmpty() && !keys.isEmpty()) {
        const QString &section = sections.front();
        const QString &key = keys.back();
        queries.emplace_back(section.toUpper(), key.toLower());
        queries.emplace_back(section.toLower(), key.toUpper());
        queries.emplace_back(QStringLiteral("  ") + section + QStringLiteral(" "),
                             QStringLiteral(" ") + key + QStringLiteral("  "));
        queries.emplace_back(section + QStringLiteral("x"), key);
        queries.emplace_back(section, QStringLiteral("x") + key);
    }
    queries.emplace_back(QStringLiteral("Display"), QStringLiteral("Font Name"));
    queries.emplace_back(QStringLiteral("AutoSave"), QStringLiteral("Save"));
    queries.emplace_back(QString(), QString());
    return queries;
}

QString Describe(const std::optional<QString> &value)
{
    return value ? Fuzz::Show(*value) : QStringLiteral("(missing)");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = Fuzz::ScratchDirectory() + QStringLiteral("/Brackenscribe.Ini");
    Fuzz::WriteWholeFile(path, bytes);

    const TIniFile file(path);
    FUZZ_CHECK(file.Exists(), path);
    const ProfileModel::TProfile model(bytes);
    const QString fallback = QStringLiteral("<default>");
    const std::vector<TQuery> queries = Queries(model);
    for (std::size_t index = 0; index < queries.size(); ++index) {
        const TQuery &query = queries[index];
        const QString &section = query.first;
        const QString &key = query.second;
        const std::optional<QString> expected = model.Read(section, key);
        // Only a failure needs the description.
        const auto what = [&] {
            return Fuzz::Show(bytes) + QStringLiteral("\n  section ") + Fuzz::Show(section) +
                   QStringLiteral(", key ") + Fuzz::Show(key) + QStringLiteral("\n  model: ") +
                   Describe(expected);
        };

        const QString text = file.ReadString(section, key, fallback);
        FUZZ_CHECK(text == expected.value_or(fallback),
                   what() + QStringLiteral("\n  ReadString: ") + Fuzz::Show(text));

        if (index >= NumberQueries && index + 3 < queries.size())
            continue;
        const std::int32_t defaultNumber = -7;
        const std::int32_t number = file.ReadInteger(section, key, defaultNumber);
        const std::int32_t expectedNumber =
            NumberOracle::ProfileToInt(expected.value_or(QString()), defaultNumber);
        FUZZ_CHECK(
            number == expectedNumber,
            what() +
                QStringLiteral("\n  ReadInteger: %1, expected %2").arg(number).arg(expectedNumber));

        for (const bool defaultOn : {false, true}) {
            const bool on = file.ReadBool(section, key, defaultOn);
            const bool expectedOn =
                NumberOracle::ProfileToInt(expected.value_or(QString()), defaultOn ? 1 : 0) != 0;
            FUZZ_CHECK(
                on == expectedOn,
                what() + QStringLiteral("\n  ReadBool with default %1: %2").arg(defaultOn).arg(on));
        }
    }
    FUZZ_CHECK(Fuzz::ReadWholeFile(path) == bytes, Fuzz::Show(bytes) + " was changed by reading");
    return 0;
}
