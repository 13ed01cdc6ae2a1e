#pragma once

#include <QString>

// The six settings as the settings file and the Options dialog's fields hold them.
struct TSettings
{
    QString FontName;
    QString FontSize;
    int FontColour;
    int BackgroundColour;
    bool AutoSave;
    QString Interval;
};

// The settings file of the program whose executable lies in executableDirectory:
// "Brackenscribe.Ini" in that directory when a file of that name is there or the directory is
// writable, so that a copy of the program in a folder of its own keeps its settings beside it.
// Otherwise, as for a copy installed into a system folder, "brackenscribe/Brackenscribe.Ini" in
// the user's configuration folder ($XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config).
QString SettingsFilePath(const QString &executableDirectory);

// The settings that apply while there is no settings file.
TSettings BuiltInSettings();

// Reads the six values, each with a read of its own, in the order Font Name, Font Size, Font
// Colour, BackGround Colour, Save, Msec. Without a file the built-in settings apply; a missing
// key gives "ERROR" for a text, -1 for a colour and on for auto-save.
TSettings LoadSettings(const QString &path);

// Makes the folder of a settings file, and any folder above it, where they are missing: the
// user's configuration folder may not hold the program's folder yet. New folders are private to
// the user, as configuration folders are. A folder that cannot be made shows when the file is
// written.
void MakeSettingsFolder(const QString &path);

// Writes the six values in the same order, each with a write of its own. The first refused
// write fails with "Unable to write to <path>"; the keys before it stay written and the later
// ones are not written.
void StoreSettings(const QString &path, const TSettings &settings);
