#pragma once

#include "fuzz/oracle/script.h"

#include <QEvent>
#include <QKeyCombination>
#include <QPoint>
#include <QString>

#include <functional>

class QWidget;

// The events of the user's operations, as the toolkit delivers them to a widget.
namespace EditOracle {

// The text of the key as an X11 keyboard gives it.
QString KeyText(QKeyCombination key);
// The key that gives a character: a letter's key (with Shift for a capital), else the
// character's own code as the toolkit's X11 plugin makes it.
QKeyCombination KeyOfCharacter(char32_t c);

void SendKey(QWidget *widget, QKeyCombination key, const QString &text);
void SendMouse(QWidget *widget, QEvent::Type type, QPoint point, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers);
// How far what follows a press goes from where it was aimed, asked once the press is handled
// (nothing for none).
using TShift = std::function<QPoint()>;
// A click of count clicks in a row: each press and release, the second press followed by a
// double-click event; the further clicks moved by the shift.
void SendClicks(QWidget *widget, QPoint point, int count, Qt::KeyboardModifiers modifiers,
                const TShift &shift = {});
// Press, a move halfway and a move to the end with the left button, the moves inside the widget
// by the shift; returns where the last move went, for the release. (Past an edge of the view what
// counts is how far the pointer is past it, since the view scrolls on the faster the further: a
// move there is not shifted.) And its release.
// beforeMove, when given, is told each move's point before it is sent.
QPoint SendDragMoves(QWidget *widget, QPoint from, QPoint to, const TShift &shift = {},
                     const std::function<void(QPoint)> &beforeMove = {});
void SendDragRelease(QWidget *widget, QPoint to);
void SendWheel(QWidget *widget, QPoint point, const TOp &op);
void SendInputMethod(QWidget *widget, const TOp &op);

} // namespace EditOracle
