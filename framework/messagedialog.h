#pragma once

class QString;

// A question box centred on the screen with the question icon and the buttons "&Yes" and "&No":
// Yes is the default, Escape and the close box answer No. True for Yes. It belongs to the
// application's dialog owner (the main window, or a dialog open over it).
bool AskYesNo(const QString &text, const QString &caption);
