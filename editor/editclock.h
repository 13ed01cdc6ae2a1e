#pragma once

#include <QtGlobal>

#include <vector>

class QObject;
class TEditTimer;

// The time the edit control's gestures and timers go by: the triple-click window, the scrolling
// on while a drag is past an edge, the caret's blink. The control's timers are TEditTimers, which
// run on the clock current when they are started: the system's, or one a test puts in its place,
// so that a test decides when each timer fires and a run repeats exactly.
class TEditClock
{
public:
    virtual ~TEditClock() = default;
    // Milliseconds on a clock that only goes forward.
    virtual qint64 Now() const = 0;

    // The clock timers started from now on run on; the system's unless SetCurrent put another.
    static TEditClock &Current();
    // Puts clock in the system's place (nullptr: the system's again) and returns the one it
    // replaces (nullptr for the system's). The clock must outlive the timers started on it, or
    // stop them first (TManualEditClock stops them when it goes).
    static TEditClock *SetCurrent(TEditClock *clock);

protected:
    friend class TEditTimer;
    // Arms the timer: receiver is sent a QTimerEvent of the returned id every interval ms until
    // Disarm. Ids are never 0.
    virtual int Arm(TEditTimer &timer, int interval, QObject *receiver) = 0;
    virtual void Disarm(TEditTimer &timer, int id, QObject *receiver) = 0;
};

// A repeating timer, as QBasicTimer is one: while active, its receiver gets a QTimerEvent whose
// timerId() is TimerId() every interval, until it is stopped or started again.
class TEditTimer
{
public:
    TEditTimer() = default;
    ~TEditTimer();
    TEditTimer(const TEditTimer &) = delete;
    TEditTimer &operator=(const TEditTimer &) = delete;

    void Start(int interval, QObject *receiver);
    void Stop();
    bool IsActive() const { return FId != 0; }
    // 0 when not active.
    int TimerId() const { return FId; }

private:
    friend class TManualEditClock;
    TEditClock *FClock = nullptr;
    QObject *FReceiver = nullptr;
    int FId = 0;
};

// A clock that stands still until told to go on: Advance fires each timer that falls due on the
// way, in the order they fall due, as the system's event loop would. For tests.
class TManualEditClock : public TEditClock
{
public:
    ~TManualEditClock() override;
    qint64 Now() const override { return FNow; }
    // Moves the clock on by milliseconds, firing the timers due meanwhile (those a timer's
    // receiver starts while it handles one included).
    void Advance(qint64 milliseconds);
    // Whether a timer is armed on this clock.
    bool HasActiveTimers() const { return !FArmed.empty(); }

protected:
    int Arm(TEditTimer &timer, int interval, QObject *receiver) override;
    void Disarm(TEditTimer &timer, int id, QObject *receiver) override;

private:
    struct TArmed
    {
        TEditTimer *Timer;
        QObject *Receiver;
        int Id;
        int Interval;
        qint64 Due;
    };
    qint64 FNow = 0;
    int FLastId = 0;
    std::vector<TArmed> FArmed;
};
