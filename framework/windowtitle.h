#pragma once

class QString;
class QWidget;

// Gives a window a title that shows exactly as given. Qt takes "[*]" in a title for the place of
// its modified mark and shows nothing there, but a file's name may hold those characters.
void SetWindowTitleAsIs(QWidget *window, const QString &title);
