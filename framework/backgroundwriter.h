#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Saves documents on a worker thread, one at a time and in the order they were asked for, so
// that a periodic save never holds up the user interface on the disk. The text is converted to
// file bytes on the worker too. A failure comes back as Failed on the owner's thread.
class TBackgroundWriter : public QObject
{
    Q_OBJECT
public:
    explicit TBackgroundWriter(QObject *parent = nullptr);
    // Finishes every write asked for before the writer goes: nothing the user wrote is dropped.
    ~TBackgroundWriter() override;

    // Asks for the document's raw text to be saved to path. A write to the same path that is
    // still waiting is replaced by this newer one.
    void Write(const QString &path, const QString &rawText);
    // Waits until every write asked for so far has finished.
    void WaitForIdle();

signals:
    void Failed(const QString &message);

private:
    struct TJob
    {
        QString Path;
        QString RawText;
    };

    void Run();

    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<TJob> FQueue;
    bool FBusy = false;
    bool FStopping = false;
    std::thread FWorker;
};
