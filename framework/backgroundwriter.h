#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

// Runs writes on threads of their own, one lane per file: the writes to one file run one after
// another, in the order they were asked for, while writes to different files never wait for each
// other, so a stalled disk holds up only the writes of the files on it and never the window.
class TBackgroundWriter : public QObject
{
    Q_OBJECT
public:
    explicit TBackgroundWriter(QObject *parent = nullptr);
    // Waits for every write asked for: nothing the user wrote is dropped. A program that must
    // end while writes hang leaves through TExitGuard instead, without destroying its writers.
    ~TBackgroundWriter() override;

    // Runs work on the lane of path once the work asked for there before it is done. Whatever
    // work throws is caught on the lane and mapped to the failure message the error box would
    // show (FailureMessage); done then runs on the owner's thread with that message, empty when
    // the work succeeded.
    void Queue(const QString &path, std::function<void()> work,
               std::function<void(const QString &failure)> done);
    // Whether writes to path are waiting or running.
    bool IsBusy(const QString &path) const;
    // Waits until every write asked for so far has finished (their done calls are then queued on
    // the owner's thread). For tests and benchmarks: it blocks the calling thread.
    void WaitForIdle();

    // The files whose writes have not finished, of every writer in the program.
    static QStringList PendingFiles();
    // Waits until no writer has an unfinished write or the deadline has passed; true when none
    // is left. Safe at the very end of the program, from any thread.
    static bool WaitForAll(std::chrono::steady_clock::time_point deadline);

private:
    struct TState;
    static void RunLane(std::shared_ptr<TState> state, QString path);

    std::shared_ptr<TState> FState;
};
