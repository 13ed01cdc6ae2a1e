/*
 * Drives a QTimer from an on/off state and an interval: a change of either stops it, then starts
 * it again if allowed.
 */
#include "framework/timer.h"

#include "core/failure.h"

TTimer::TTimer(QObject *parent) : QObject(parent)
{
    FSystemTimer.setTimerType(Qt::CoarseTimer);
    connect(&FSystemTimer, &QTimer::timeout, this, &TTimer::OnTimer);
    // The defaults are on and 1000 ms, so a new timer ticks unasked.
    UpdateSystemTimer();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    UpdateSystemTimer();
}

void TTimer::SetInterval(std::int64_t milliseconds)
{
    if (milliseconds == FInterval)
        return;
    FInterval = milliseconds;
    UpdateSystemTimer();
}

void TTimer::UpdateSystemTimer()
{
    FSystemTimer.stop();
    if (!FEnabled || FInterval <= 0 || FInterval > MaxInterval)
        return;
    FSystemTimer.start(static_cast<int>(FInterval));
    // start() returns nothing, so a failure shows only here; the new setting stays stored.
    if (!FSystemTimer.isActive())
        throw EFailure(QStringLiteral("Not enough timers available"));
}
