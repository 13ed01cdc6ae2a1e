#include "framework/backgroundwriter.h"

#include "framework/handlerguard.h"

#include <QMetaObject>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

struct TBackgroundWriter::TState
{
    struct TJob
    {
        std::function<void()> Work;
        std::function<void(const QString &)> Done;
    };

    std::mutex Mutex;
    std::condition_variable Idle;
    // The lanes with work waiting or running; a lane's thread ends when its lane empties.
    std::map<QString, std::deque<TJob>> Lanes;
    // Where outcomes go; null once the writer is being destroyed.
    QObject *Receiver = nullptr;
};

namespace {

// Every writer alive, for the end of the program. Never destroyed: the very end of the program
// may still ask, after static objects are gone.
struct TWriters
{
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<std::weak_ptr<void>> States;
};

TWriters &Writers()
{
    static TWriters *writers = new TWriters;
    return *writers;
}

} // namespace

TBackgroundWriter::TBackgroundWriter(QObject *parent)
    : QObject(parent), FState(std::make_shared<TState>())
{
    FState->Receiver = this;
    TWriters &writers = Writers();
    std::lock_guard lock(writers.Mutex);
    writers.States.push_back(FState);
}

TBackgroundWriter::~TBackgroundWriter()
{
    WaitForIdle();
    {
        std::lock_guard lock(FState->Mutex);
        FState->Receiver = nullptr;
    }
    TWriters &writers = Writers();
    std::lock_guard lock(writers.Mutex);
    std::erase_if(writers.States, [this](const std::weak_ptr<void> &state) {
        return state.expired() || state.lock() == FState;
    });
}

void TBackgroundWriter::Queue(const QString &path, std::function<void()> work,
                              std::function<void(const QString &)> done)
{
    std::lock_guard lock(FState->Mutex);
    auto [lane, added] = FState->Lanes.try_emplace(path);
    lane->second.push_back({std::move(work), std::move(done)});
    if (added) {
        try {
            std::thread(&TBackgroundWriter::RunLane, FState, path).detach();
        } catch (...) {
            FState->Lanes.erase(lane);
            throw;
        }
    }
}

void TBackgroundWriter::RunLane(std::shared_ptr<TState> state, QString path)
{
    std::unique_lock lock(state->Mutex);
    for (;;) {
        auto lane = state->Lanes.find(path);
        TState::TJob job = std::move(lane->second.front());
        lock.unlock();

        QString failure;
        try {
            job.Work();
        } catch (...) {
            failure = FailureMessage(std::current_exception());
        }
        // The work's captures (the text of a whole document) go now, not when the next one ends.
        job.Work = nullptr;

        lock.lock();
        if (state->Receiver && job.Done) {
            QMetaObject::invokeMethod(
                state->Receiver, [done = std::move(job.Done), failure] { done(failure); },
                Qt::QueuedConnection);
        }
        lane = state->Lanes.find(path);
        lane->second.pop_front();
        if (lane->second.empty()) {
            state->Lanes.erase(lane);
            state->Idle.notify_all();
            lock.unlock();
            // Wakes a wait for every writer at the end of the program.
            TWriters &writers = Writers();
            {
                std::lock_guard writersLock(writers.Mutex);
            }
            writers.Changed.notify_all();
            return;
        }
    }
}

bool TBackgroundWriter::IsBusy(const QString &path) const
{
    std::lock_guard lock(FState->Mutex);
    return FState->Lanes.contains(path);
}

void TBackgroundWriter::WaitForIdle()
{
    std::unique_lock lock(FState->Mutex);
    FState->Idle.wait(lock, [this] { return FState->Lanes.empty(); });
}

namespace {

// The live writers' states, each paired with its lock taken in turn by the caller.
template <class Visit> void ForEachState(TWriters &writers, Visit &&visit)
{
    for (const std::weak_ptr<void> &weak : writers.States) {
        if (const std::shared_ptr<void> state = weak.lock())
            visit(state);
    }
}

} // namespace

QStringList TBackgroundWriter::PendingFiles()
{
    QStringList files;
    TWriters &writers = Writers();
    std::lock_guard lock(writers.Mutex);
    ForEachState(writers, [&](const std::shared_ptr<void> &opaque) {
        auto *state = static_cast<TState *>(opaque.get());
        std::lock_guard stateLock(state->Mutex);
        for (const auto &lane : state->Lanes)
            files << lane.first;
    });
    return files;
}

bool TBackgroundWriter::WaitForAll(std::chrono::steady_clock::time_point deadline)
{
    TWriters &writers = Writers();
    std::unique_lock lock(writers.Mutex);
    const auto nonePending = [&] {
        bool none = true;
        ForEachState(writers, [&](const std::shared_ptr<void> &opaque) {
            auto *state = static_cast<TState *>(opaque.get());
            std::lock_guard stateLock(state->Mutex);
            none = none && state->Lanes.empty();
        });
        return none;
    };
    return writers.Changed.wait_until(lock, deadline, nonePending);
}
