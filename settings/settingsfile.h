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

// The directory of the running executable followed by "Brackenscribe.Ini": every user of one
// installation shares one file.
QString SettingsFilePath();

// The settings that apply while there is no settings file.
TSettings BuiltInSettings();

// Reads the six values, each with a read of its own, in the order Font Name, Font Size, Font
// Colour, BackGround Colour, Save, Msec. Without a file the built-in settings apply; a missing
// key gives "ERROR" for a text, -1 for a colour and on for auto-save.
TSettings LoadSettings(const QString &path);

// Writes the six values in the same order, each with a write of its own. The first refused
// write fails with "Unable to write to <path>"; the keys before it stay written and the later
// ones are not written.
void StoreSettings(const QString &path, const TSettings &settings);
