#pragma once

class QString;

// Decides whether an auto-save tick may write. A tick writes the editor's text to the save
// target only when a file has been opened or viewed, a save target is set, the settings have
// reached the timer, and the editor holds the text that belongs to the save target: after an
// Open whose load succeeded or after a Save, not after a View or a failed Open.
class TAutoSaveGate
{
public:
    void SettingsApplied() { FSettingsApplied = true; }
    // The editor now holds the save target's text (an Open loaded it, or a Save chose it).
    void EditorMatchesTarget() { FEditorMatchesTarget = true; }
    // The editor's text no longer belongs to the save target (a View, or an Open that failed).
    void EditorLeftTarget() { FEditorMatchesTarget = false; }

    bool MayWrite(const QString &windowTitle, const QString &saveTarget) const;

private:
    bool FSettingsApplied = false;
    bool FEditorMatchesTarget = false;
};
