#pragma once

#include "editor/editclock.h"

#include <QtGlobal>

#include <functional>
#include <vector>

class QObject;

// The harness's clock. The control's timers run on it (TManualEditClock, put in the system's
// place while the harness lives); QPlainTextEdit's timers (the triple-click window, the scrolling
// on while a drag is past an edge, the caret's blink) are the toolkit's own, armed on the event
// loop, which the harness never runs: it reads which are armed on the objects it watches and
// sends each its timer event when the clock passes its time. So both widgets see the same time,
// and nothing depends on how fast the machine is.
namespace EditOracle {

class THarnessClock
{
public:
    THarnessClock();
    ~THarnessClock();
    THarnessClock(const THarnessClock &) = delete;
    THarnessClock &operator=(const THarnessClock &) = delete;

    // The objects whose toolkit timers the clock runs.
    void Watch(QObject *object);
    // Takes note of timers armed or stopped on the watched objects since the last look: those
    // newly armed started now. Called after each event the harness sends.
    void Look();
    // Moves the clock on, firing every timer due meanwhile on either widget, in time order.
    void Advance(qint64 milliseconds);
    qint64 Now() const { return FControlClock.Now(); }
    // Called before each toolkit timer fires, with the object it fires on (none when empty).
    std::function<void(QObject *)> BeforeFire;

private:
    struct TArmed
    {
        QObject *Object;
        int Id;
        int Interval;
        qint64 Started;
    };
    void Fire(const TArmed &armed);

    TManualEditClock FControlClock;
    TEditClock *FReplaced = nullptr;
    std::vector<QObject *> FWatched;
    std::vector<TArmed> FArmed;
};

} // namespace EditOracle
