#pragma once

class QWidget;

// Whether the window system still gives the keyboard to the widget's window. Under X11 the
// toolkit tells a window that it lost the focus only some time after it went (in case the focus
// comes straight back), while other programs act on it at once; the X server is asked. Elsewhere
// the toolkit's own word is taken.
bool WindowHoldsKeyboard(const QWidget &widget);
