#pragma once

#include <QString>

class QAccessibleEvent;
class QObject;

// The one way the edit control tells assistive technology (a screen reader) what changed: its
// text, its caret and its selection, as offsets in the text a screen reader reads. Events are
// made only while someone listens. What a screen reader asks of the control itself is answered by
// its accessible interface (TEditControlAccessible), which reads the control; the control knows
// nothing of that interface.
namespace EditAnnouncer {

// True when events are worth making: assistive technology, or a test's recorder, listens.
bool Listening();

void TextChanged(QObject *control, int offset, const QString &removed, const QString &inserted);
void CaretMoved(QObject *control, int offset);
void SelectionChanged(QObject *control, int start, int end);

// For tests: the events go to recorder instead of the accessibility framework (nullptr ends it).
using TRecorder = void (*)(QAccessibleEvent *event);
void SetRecorder(TRecorder recorder);

} // namespace EditAnnouncer
