/*
 * Runs two sets of timers on one simulated time: a manual clock put in place as the current one,
 * and the toolkit timers found armed on the watched objects, which get their events sent directly.
 * Advance goes from one due toolkit timer to the next, moving the manual clock there before
 * firing, and looks again each time because a handler may arm or stop timers.
 */
#include "fuzz/oracle/clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>

namespace EditOracle {

THarnessClock::THarnessClock() : FReplaced(TEditClock::SetCurrent(&FControlClock))
{
}

THarnessClock::~THarnessClock()
{
    TEditClock::SetCurrent(FReplaced);
}

void THarnessClock::Watch(QObject *object)
{
    FWatched.push_back(object);
    Look();
}

void THarnessClock::Look()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    // The list is built afresh, so stopped timers drop out; one with the same object, id and
    // interval keeps its start time.
    std::vector<TArmed> armed;
    for (QObject *object : FWatched) {
        for (const QAbstractEventDispatcher::TimerInfo &timer :
             dispatcher->registeredTimers(object)) {
            const auto known = std::find_if(FArmed.begin(), FArmed.end(), [&](const TArmed &seen) {
                return seen.Object == object && seen.Id == timer.timerId &&
                       seen.Interval == timer.interval;
            });
            armed.push_back(known != FArmed.end()
                                ? *known
                                : TArmed{object, timer.timerId, timer.interval, Now()});
        }
    }
    FArmed = std::move(armed);
}

void THarnessClock::Fire(const TArmed &armed)
{
    // A timer that its handler starts again (QBasicTimer::start stops it first) may get the
    // same id back: it is taken as started now.
    FArmed.erase(std::remove_if(FArmed.begin(), FArmed.end(),
                                [&](const TArmed &seen) {
                                    return seen.Object == armed.Object && seen.Id == armed.Id;
                                }),
                 FArmed.end());
    // Noted again before the handler runs, so a repeating timer counts from this firing: an
    // interval of 500 fired at 500 is next due at 1000.
    FArmed.push_back({armed.Object, armed.Id, armed.Interval, Now()});
    if (BeforeFire)
        BeforeFire(armed.Object);
    QTimerEvent event(armed.Id);
    QCoreApplication::sendEvent(armed.Object, &event);
    Look();
}

void THarnessClock::Advance(qint64 milliseconds)
{
    const qint64 until = Now() + std::max<qint64>(0, milliseconds);
    for (;;) {
        Look();
        const auto next =
            std::min_element(FArmed.begin(), FArmed.end(), [](const TArmed &a, const TArmed &b) {
                // An interval of 0 counts as 1; otherwise such a timer would stay due at the same
                // moment and the loop would not end.
                const qint64 aDue = a.Started + std::max(1, a.Interval);
                const qint64 bDue = b.Started + std::max(1, b.Interval);
                return aDue != bDue ? aDue < bDue : a.Id < b.Id;
            });
        const qint64 referenceDue =
            next == FArmed.end() ? until + 1 : next->Started + std::max(1, next->Interval);
        if (referenceDue > until) {
            FControlClock.Advance(until - Now());
            break;
        }
        // The control's timers due before the toolkit's fire first.
        FControlClock.Advance(referenceDue - Now());
        // A copy, because Fire erases and adds entries in FArmed, which would leave a reference
        // into it dangling.
        const TArmed due = *next;
        Fire(due);
    }
    Look();
}

} // namespace EditOracle
