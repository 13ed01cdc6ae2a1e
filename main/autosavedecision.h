#pragma once

// What an auto-save tick goes by, once the main window has found that a file was opened or
// viewed and that a save target is set.
struct TAutoSaveFacts
{
    // The settings have reached the timer: until then the stored setting may say auto-save is
    // off, and the timer still ticks as it was created.
    bool SettingsApplied = false;
    // The editor holds the save target's text: after an Open that loaded it, or a Save; not
    // after a View or an Open whose load failed.
    bool EditorHoldsTarget = false;
    // Another program changed the target; until the next successful Save or Open.
    bool Paused = false;
    // An auto-save error box is open.
    bool BoxOpen = false;
    // A write of the target has not finished yet (it holds the newest text but one, or a Save).
    bool WritePending = false;
    // The editor's text is the text last loaded from or written to the target: the file holds it.
    bool TextUnchanged = false;
};

enum class TTickAction
{
    Nothing,
    // Hand the editor's text to the target's writer, which checks the file before it writes.
    Write
};

TTickAction DecideTick(const TAutoSaveFacts &facts);
