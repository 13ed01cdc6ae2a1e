/*
 * Chooses where the settings file lives, makes its folder, and converts between TSettings and the
 * file's sections and keys. A caller gets the path from SettingsFilePath and passes it to the
 * other functions; before storing, MakeSettingsFolder has to run so that the folder is there.
 */
#include "settings/settingsfile.h"

#include "core/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Loading and storing share these names, and they are part of the file's format: with another
// wording, values in existing files would no longer be found.
const QString DisplaySection = QStringLiteral("Display");
const QString FontNameKey = QStringLiteral("Font Name");
const QString FontSizeKey = QStringLiteral("Font Size");
const QString FontColourKey = QStringLiteral("Font Colour");
const QString BackgroundColourKey = QStringLiteral("BackGround Colour");
const QString AutoSaveSection = QStringLiteral("AutoSave");
const QString SaveKey = QStringLiteral("Save");
// Holds seconds despite its name.
const QString IntervalKey = QStringLiteral("Msec");

// What LoadSettings returns for a key absent from an existing file. The colour value lies outside
// the colour table, so it leads to the default colours.
const QString MissingText = QStringLiteral("ERROR");
constexpr int MissingColour = -1;

const QString SettingsFileName = QStringLiteral("Brackenscribe.Ini");

// The user's configuration folder. A relative $XDG_CONFIG_HOME is not to be used, by the rules
// that define it.
QString UserConfigurationFolder()
{
    // An unset variable gives an empty path, which is not absolute, so the home folder's .config
    // is used.
    const QString configured = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.config");
}

} // namespace

QString SettingsFilePath(const QString &executableDirectory)
{
    const QString beside = executableDirectory + QLatin1Char('/') + SettingsFileName;
    const QFileInfo file(beside);
    // An existing file beside the program wins even if its folder is read-only. Without one, a
    // writable program folder is chosen, and otherwise the user's configuration folder. The disk
    // is checked on every call, so the answer can change between calls.
    if ((file.exists() && !file.isDir()) || QFileInfo(executableDirectory).isWritable())
        return beside;
    return UserConfigurationFolder() + QStringLiteral("/brackenscribe/") + SettingsFileName;
}

void MakeSettingsFolder(const QString &path)
{
    const QFileInfo folder(QFileInfo(path).path());
    if (folder.exists() || folder.isRoot())
        return;
    // Parents come first, as mkdir makes a single level. If .config exists but brackenscribe does
    // not, the recursion stops at .config and one folder is made, open to its owner only.
    MakeSettingsFolder(folder.filePath());
    QDir().mkdir(folder.filePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TSettings BuiltInSettings()
{
    // The first OK stores this name in the settings file as it stands, so it is kept letter for
    // letter, "San" included; no installed font has it, and fontconfig substitutes one.
    return {QStringLiteral("MS San Serif"), QStringLiteral("8"), 1, 16, true, QStringLiteral("5")};
}

TSettings LoadSettings(const QString &path)
{
    const TIniFile file(path);
    // The built-in values serve only when there is no file at all; they do not fill gaps in an
    // incomplete one.
    if (!file.Exists())
        return BuiltInSettings();
    TSettings settings;
    settings.FontName = file.ReadString(DisplaySection, FontNameKey, MissingText);
    settings.FontSize = file.ReadString(DisplaySection, FontSizeKey, MissingText);
    settings.FontColour = file.ReadInteger(DisplaySection, FontColourKey, MissingColour);
    settings.BackgroundColour =
        file.ReadInteger(DisplaySection, BackgroundColourKey, MissingColour);
    settings.AutoSave = file.ReadBool(AutoSaveSection, SaveKey, true);
    settings.Interval = file.ReadString(AutoSaveSection, IntervalKey, MissingText);
    return settings;
}

void StoreSettings(const QString &path, const TSettings &settings)
{
    TIniFile file(path);
    // Each value is written with the section, key and type that LoadSettings reads, so a new
    // setting needs a line in both.
    file.WriteString(DisplaySection, FontNameKey, settings.FontName);
    file.WriteString(DisplaySection, FontSizeKey, settings.FontSize);
    file.WriteInteger(DisplaySection, FontColourKey, settings.FontColour);
    file.WriteInteger(DisplaySection, BackgroundColourKey, settings.BackgroundColour);
    file.WriteBool(AutoSaveSection, SaveKey, settings.AutoSave);
    file.WriteString(AutoSaveSection, IntervalKey, settings.Interval);
}
