#include "editor/editclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

namespace {

// The system's clock: the event loop's timers, and a monotonic clock for the time.
class TSystemEditClock : public TEditClock
{
public:
    TSystemEditClock() { FStart.start(); }
    qint64 Now() const override { return FStart.elapsed(); }

protected:
    int Arm(TEditTimer &, int interval, QObject *receiver) override
    {
        return receiver->startTimer(interval);
    }
    void Disarm(TEditTimer &, int id, QObject *receiver) override { receiver->killTimer(id); }

private:
    QElapsedTimer FStart;
};

TSystemEditClock &SystemClock()
{
    static TSystemEditClock clock;
    return clock;
}

TEditClock *CurrentClock = nullptr;

} // namespace

TEditClock &TEditClock::Current()
{
    return CurrentClock ? *CurrentClock : SystemClock();
}

TEditClock *TEditClock::SetCurrent(TEditClock *clock)
{
    return std::exchange(CurrentClock, clock);
}

TEditTimer::~TEditTimer()
{
    Stop();
}

void TEditTimer::Start(int interval, QObject *receiver)
{
    Stop();
    FClock = &TEditClock::Current();
    FReceiver = receiver;
    FId = FClock->Arm(*this, std::max(0, interval), receiver);
}

void TEditTimer::Stop()
{
    if (FId == 0)
        return;
    const int id = FId;
    FId = 0;
    FClock->Disarm(*this, id, FReceiver);
    FClock = nullptr;
    FReceiver = nullptr;
}

TManualEditClock::~TManualEditClock()
{
    // The timers still armed stop here, so that none refers to a clock that is gone.
    for (const TArmed &armed : FArmed) {
        armed.Timer->FId = 0;
        armed.Timer->FClock = nullptr;
        armed.Timer->FReceiver = nullptr;
    }
}

int TManualEditClock::Arm(TEditTimer &timer, int interval, QObject *receiver)
{
    // Ids of their own, below those of the event loop's timers (which are above 0), so that the
    // two never meet at one receiver.
    const int id = -++FLastId;
    FArmed.push_back({&timer, receiver, id, interval, FNow + interval});
    return id;
}

void TManualEditClock::Disarm(TEditTimer &, int id, QObject *)
{
    FArmed.erase(std::remove_if(FArmed.begin(), FArmed.end(),
                                [id](const TArmed &armed) { return armed.Id == id; }),
                 FArmed.end());
}

void TManualEditClock::Advance(qint64 milliseconds)
{
    const qint64 until = FNow + std::max<qint64>(0, milliseconds);
    for (;;) {
        // The first due; of two due at once, the one armed first (the lower id's magnitude).
        const auto next =
            std::min_element(FArmed.begin(), FArmed.end(), [](const TArmed &a, const TArmed &b) {
                return a.Due != b.Due ? a.Due < b.Due : a.Id > b.Id;
            });
        if (next == FArmed.end() || next->Due > until)
            break;
        FNow = next->Due;
        // A timer of no interval fires once each time the clock is looked at, as the event loop
        // runs it once a turn: here once an Advance, so that it cannot hold the clock still.
        next->Due = FNow + std::max(1, next->Interval);
        QObject *receiver = next->Receiver;
        QTimerEvent event(next->Id);
        QCoreApplication::sendEvent(receiver, &event);
    }
    FNow = until;
}
