#pragma once

#include "editor/editclock.h"
#include "editor/editselection.h"

#include <QPoint>
#include <QString>

// The mouse gesture under way in the edit control and what one press carries to the next: the
// phase of the gesture, the word of the last double click and the line of the last triple click
// by which the selection grows, where the gesture was pressed and where the pointer is, and its
// timers. Reset puts everything back as it is for a text just loaded.
//
// What holds after every event (CheckInvariants tells where it does not):
// - the word and the line lie inside the text, each empty or with its start before its end;
// - the timer that scrolls while dragging runs only while selecting.
struct TGestureState
{
    enum class TPhase
    {
        Idle,
        // The left button is down and dragging selects (by characters, or by the word or the
        // line of a double or triple click).
        Selecting,
        // The left button went down on the selection: moving on drags it away, releasing puts
        // the caret there.
        DragCandidate
    };
    TPhase Phase = TPhase::Idle;
    bool Selecting() const { return Phase == TPhase::Selecting; }
    bool DragCandidate() const { return Phase == TPhase::DragCandidate; }
    void BeginSelecting(const QPoint &point)
    {
        Phase = TPhase::Selecting;
        DragPoint = point;
    }
    void BeginDragCandidate(const QPoint &point)
    {
        Phase = TPhase::DragCandidate;
        DragPoint = point;
    }
    // Ends a press on the selection that has not become a drag.
    void EndDragCandidate()
    {
        if (Phase == TPhase::DragCandidate)
            Phase = TPhase::Idle;
    }

    // The word of a double click and the line of a triple click (a triple click keeps the word of
    // its double click, which takes over when nothing is left of the line).
    TSelectionUnit WordUnit;
    TSelectionUnit LineUnit;
    // After the caret is put somewhere by the mouse, the selection grows by characters again.
    void ForgetUnits()
    {
        WordUnit.Clear();
        LineUnit.Clear();
    }
    // The word and the line keep what is left of them after an edit.
    void Follow(const TTextChange &change)
    {
        WordUnit.Follow(change);
        LineUnit.Follow(change);
    }

    QPoint PressPoint; // where the last press was
    QPoint DragPoint;  // where the pointer was last while selecting, or where a drag may begin
    // Scrolls on while dragging past an edge.
    TEditTimer DragScrollTimer;
    // The window for a third click, and where the double click before it was.
    TEditTimer TripleClickTimer;
    QPoint TripleClickPoint;

    void Reset()
    {
        Phase = TPhase::Idle;
        ForgetUnits();
        PressPoint = DragPoint = TripleClickPoint = QPoint();
        DragScrollTimer.Stop();
        TripleClickTimer.Stop();
    }

    // For tests: what of the above does not hold in a text of textSize bytes, or an empty text
    // when all of it does.
    QString CheckInvariants(qint64 textSize) const;
};
