#include "framework/backgroundwriter.h"

#include "core/documentfile.h"
#include "core/failure.h"
#include "core/filetext.h"

#include <QMetaObject>
#include <new>

TBackgroundWriter::TBackgroundWriter(QObject *parent)
    : QObject(parent), FWorker([this] { Run(); })
{
}

TBackgroundWriter::~TBackgroundWriter()
{
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    FWorker.join();
}

void TBackgroundWriter::Write(const QString &path, const QString &rawText)
{
    {
        std::lock_guard lock(FMutex);
        if (!FQueue.empty() && FQueue.back().Path == path)
            FQueue.back().RawText = rawText;
        else
            FQueue.push_back({path, rawText});
    }
    FWake.notify_one();
}

void TBackgroundWriter::WaitForIdle()
{
    std::unique_lock lock(FMutex);
    FIdle.wait(lock, [this] { return FQueue.empty() && !FBusy; });
}

void TBackgroundWriter::Run()
{
    std::unique_lock lock(FMutex);
    for (;;) {
        FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
        if (FQueue.empty()) // stopping, and everything asked for is written
            return;
        TJob job = std::move(FQueue.front());
        FQueue.pop_front();
        FBusy = true;
        lock.unlock();

        QString failure;
        try {
            WriteDocumentFile(job.Path, FileText::EditorTextToBytes(job.RawText));
        } catch (const EFailure &error) {
            failure = error.Message();
        } catch (const std::bad_alloc &) {
            failure = QStringLiteral("Out of memory");
        }
        job = {};
        if (!failure.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, failure] { emit Failed(failure); }, Qt::QueuedConnection);

        lock.lock();
        FBusy = false;
        if (FQueue.empty())
            FIdle.notify_all();
    }
}
