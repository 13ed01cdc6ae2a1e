#include "main/autosavedecision.h"

TTickAction DecideTick(const TAutoSaveFacts &facts)
{
    if (!facts.SettingsApplied || !facts.EditorHoldsTarget || facts.Paused)
        return TTickAction::Nothing;
    // At most one box at a time: while one is open, ticks do nothing.
    if (facts.BoxOpen)
        return TTickAction::Nothing;
    // The write under way decides what the file holds; the tick after it looks again.
    if (facts.WritePending || facts.TextUnchanged)
        return TTickAction::Nothing;
    return TTickAction::Write;
}
