/*
 * Builds the toolkit's event objects for one user action and hands them straight to a widget.
 * Events are given with sendEvent, which returns once the widget has handled them, so they can
 * live on the stack and a caller can look at the widget between two of them. SendClicks and
 * SendDragMoves rely on this when they call their shift after a press. A drag takes two calls,
 * SendDragMoves and then SendDragRelease with the point the first returned, so that time can pass
 * between them with the button held.
 */
#include "fuzz/oracle/events.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCharFormat>
#include <QWheelEvent>
#include <QWidget>

namespace EditOracle {

QString KeyText(QKeyCombination key)
{
    const int code = key.key();
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    switch (code) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Delete:
        return QStringLiteral("\x7F");
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QStringLiteral("\t");
    case Qt::Key_Escape:
        return QStringLiteral("\x1B");
    default:
        break;
    }
    if (code >= Qt::Key_A && code <= Qt::Key_Z) {
        // Control wins over Shift: Ctrl+C gives 67 - 65 + 1 = 3, with Shift or without it.
        if (modifiers & Qt::ControlModifier)
            return QChar(char16_t(code - Qt::Key_A + 1));
        return QChar(char16_t((modifiers & Qt::ShiftModifier) ? code : code + 32));
    }
    // Digits and signs give their own code whatever the modifiers are; keys outside this range,
    // such as the arrows, give a null string.
    if (code >= 0x20 && code < 0x7F)
        return QChar(char16_t(code));
    return QString();
}

QKeyCombination KeyOfCharacter(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return QKeyCombination(Qt::Key(Qt::Key_A + int(c - U'a')));
    if (c >= U'A' && c <= U'Z')
        return Qt::ShiftModifier | Qt::Key(Qt::Key_A + int(c - U'A'));
    if (c < 0x80)
        return QKeyCombination(Qt::Key(c));
    // The key code is the capital's, without Shift for either case: U+00E9 and U+00C9 both give
    // key 0xC9.
    return QKeyCombination(Qt::Key(QChar::toUpper(c)));
}

void SendKey(QWidget *widget, QKeyCombination key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers(), text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers(), text);
    QCoreApplication::sendEvent(widget, &release);
}

void SendMouse(QWidget *widget, QEvent::Type type, QPoint point, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers)
{
    // No button causes a move; the ones held during it are in buttons, which is the state after
    // the event and so is empty for a release.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), QPointF(widget->mapToGlobal(point)), button, buttons,
                      modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

void SendClicks(QWidget *widget, QPoint point, int count, Qt::KeyboardModifiers modifiers,
                const TShift &shift)
{
    const QPoint aimed = point;
    for (int k = 1; k <= count; ++k) {
        // Asked anew before each further click and added to the first aim, not to the last point,
        // so that shifts do not add up: 2 and then 5 pixels down end 5 below the aim, not 7.
        if (k > 1 && shift)
            point = aimed + shift();
        SendMouse(widget, QEvent::MouseButtonPress, point, Qt::LeftButton, modifiers);
        if (k == 2)
            SendMouse(widget, QEvent::MouseButtonDblClick, point, Qt::LeftButton, modifiers);
        SendMouse(widget, QEvent::MouseButtonRelease, point, Qt::NoButton, modifiers);
    }
}

QPoint SendDragMoves(QWidget *widget, QPoint from, QPoint to, const TShift &shift,
                     const std::function<void(QPoint)> &beforeMove)
{
    SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, {});
    // Asked once, after the press and before the moves: both moves and the returned point share
    // this offset even if the first move scrolls the widget.
    const QPoint by = shift ? shift() : QPoint();
    const auto shifted = [widget, by](QPoint point) {
        return widget->rect().contains(point) ? point + by : point;
    };
    for (const QPoint point : {shifted((from + to) / 2), shifted(to)}) {
        if (beforeMove)
            beforeMove(point);
        SendMouse(widget, QEvent::MouseMove, point, Qt::LeftButton, {});
    }
    return shifted(to);
}

void SendDragRelease(QWidget *widget, QPoint to)
{
    SendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton, {});
}

void SendWheel(QWidget *widget, QPoint point, const TOp &op)
{
    QWheelEvent event(QPointF(point), QPointF(widget->mapToGlobal(point)), QPoint(0, op.Pixels),
                      QPoint(0, op.Angle), Qt::NoButton, op.Modifiers,
                      op.Pixels != 0 ? Qt::ScrollUpdate : Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

void SendInputMethod(QWidget *widget, const TOp &op)
{
    QList<QInputMethodEvent::Attribute> attributes;
    if (!op.Preedit.isEmpty()) {
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0,
                                                   int(op.Preedit.size()), underlined);
    }
    if (op.PreeditCursor >= 0)
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, op.PreeditCursor, 1,
                                                   QVariant());
    if (op.Selects)
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Selection, op.SelectionStart,
                                                   op.SelectionLength, QVariant());
    QInputMethodEvent event(op.Preedit, attributes);
    // A replacement with empty text must be set too, since it deletes the range; with neither, the
    // event only changes the composition or the selection.
    if (!op.Text.isEmpty() || op.Replaces)
        event.setCommitString(op.Text, op.ReplaceFrom, op.ReplaceLength);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace EditOracle
