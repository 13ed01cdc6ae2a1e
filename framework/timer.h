#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>

// A periodic timer with an on/off state and an interval in milliseconds. Setting either to the
// value it already has changes nothing; any other change restarts the countdown with the whole
// interval. An interval of 0, or one the system timer cannot take, gives no ticks.
class TTimer : public QObject
{
    Q_OBJECT
public:
    // The largest interval the system timer takes, in milliseconds.
    static constexpr std::int64_t MaxInterval = 0x7fffffff;

    explicit TTimer(QObject *parent = nullptr);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);

    std::int64_t Interval() const { return FInterval; }
    // A negative interval or one over MaxInterval is kept but gives no ticks.
    void SetInterval(std::int64_t milliseconds);

    bool IsTicking() const { return FSystemTimer.isActive(); }

signals:
    void OnTimer();

private:
    void UpdateSystemTimer();

    bool FEnabled = true;
    std::int64_t FInterval = 1000;
    QTimer FSystemTimer;
};
