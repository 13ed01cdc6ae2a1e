#pragma once

class QMenu;
class TEditControl;

// Adds the commands that a plain edit control offers on a right click, in this order: Undo, Redo,
// Cut, Copy, Paste, Delete and Select All. Each is enabled only when it can act on the editor as
// it is at that moment; in a read-only editor none that would change the text is. Each runs under
// the handler guard, so that a failure (a paste beyond the capacity) shows the error box.
void AddEditCommands(QMenu *menu, TEditControl *editor);
