#pragma once

class QWidget;

// Whether the window system still gives the keyboard to the widget's window, as far as it can
// be told. Under X11 the toolkit tells a window that it lost the focus only some time after it
// went (in case the focus comes straight back), while other programs act on it at once; the X
// server is asked. Elsewhere (and where the X server names no window) nothing says otherwise:
// true, the toolkit telling the widget itself when the focus goes.
bool WindowHoldsKeyboard(const QWidget &widget);
