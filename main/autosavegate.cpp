/*
 * Weighs the caller's title and target with two stored flags; any one forbids writing.
 */
#include "main/autosavegate.h"

#include "main/documenttitle.h"

bool TAutoSaveGate::MayWrite(const QString &windowTitle, const QString &saveTarget) const
{
    return !IsBareTitle(windowTitle) && !saveTarget.isEmpty() && FSettingsApplied &&
           FEditorMatchesTarget;
}
