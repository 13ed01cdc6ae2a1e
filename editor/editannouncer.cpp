/*
 * Turns a reported change into an accessibility event and passes it to Send, which picks the
 * recorder or Qt. The functions that make events do not test Listening themselves; that is left to
 * the caller.
 */
#include "editor/editannouncer.h"

#include <QAccessible>

namespace EditAnnouncer {

namespace {

TRecorder Recorder = nullptr;

// The event lives on the calling function's stack, so a recorder must not keep the pointer.
void Send(QAccessibleEvent *event)
{
    if (Recorder)
        Recorder(event);
    else
        QAccessible::updateAccessibility(event);
}

} // namespace

bool Listening()
{
    return Recorder || QAccessible::isActive();
}

void TextChanged(QObject *control, int offset, const QString &removed, const QString &inserted)
{
    if (removed.isEmpty() && inserted.isEmpty())
        return;
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(control, offset, inserted);
        Send(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(control, offset, removed);
        Send(&event);
    } else {
        // Replacing "ab" with "c" is one update event, not a removal and an insertion.
        QAccessibleTextUpdateEvent event(control, offset, removed, inserted);
        Send(&event);
    }
}

void CaretMoved(QObject *control, int offset)
{
    QAccessibleTextCursorEvent event(control, offset);
    Send(&event);
}

void SelectionChanged(QObject *control, int start, int end)
{
    QAccessibleTextSelectionEvent event(control, start, end);
    Send(&event);
}

void SetRecorder(TRecorder recorder)
{
    Recorder = recorder;
}

} // namespace EditAnnouncer
