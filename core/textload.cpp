#include "core/textload.h"

#include "core/documentfile.h"
#include "core/regularfile.h"
#include "core/textbuffer.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 Step = TTextBuffer::IndexStep;
// Small enough that a stretch is still in the cache when its line feeds are counted after the
// join, large enough that a file of gigabytes is a few thousand pieces at most.
constexpr qint64 DefaultStretch = 512 * 1024;
// A file that comes in fewer bytes than this is joined on the reading thread alone: starting
// threads would cost more than they save.
constexpr qint64 ThreadedFrom = 2 * 1024 * 1024;
constexpr int MostThreads = 3;

// One stretch of the buffer, [Start, End), and what its join made of it.
struct TStretch
{
    qint64 Start = 0;
    qint64 End = 0;
    // The bytes it came with began with an LF, ended with a CR.
    bool StartsWithLf = false;
    bool EndsWithCr = false;
    // Its joined bytes, [Start, Start + Joined), and the line feeds in them; a CR at its end
    // counts as a line break of its own here (as if no LF followed).
    qint64 Joined = 0;
    qint64 Breaks = 0;
    // The line feeds in each whole step of the index that lies within [Start, End), from the
    // step FirstStep on (made room for before the join).
    qint64 FirstStep = 0;
    std::vector<quint32> StepBreaks;
};

qint64 LineFeeds(const char *buffer, qint64 from, qint64 to)
{
    return to > from ? TextBytes::CountLineFeeds(buffer + from, to - from) : 0;
}

// Joins the stretch's line breaks in place, then counts its line feeds while its bytes are
// still in the cache. Takes no memory, so that nothing can fail on a joining thread.
void Join(char *buffer, TStretch &stretch)
{
    const qint64 start = stretch.Start;
    const qint64 end = stretch.End;
    stretch.StartsWithLf = buffer[start] == '\n';
    stretch.EndsWithCr = buffer[end - 1] == '\r';
    stretch.Joined = TextBytes::JoinLineBreaks(buffer + start, end - start);

    const qint64 endStep = stretch.FirstStep + qint64(stretch.StepBreaks.size());
    for (qint64 step = stretch.FirstStep; step < endStep; ++step)
        stretch.StepBreaks[size_t(step - stretch.FirstStep)] =
            quint32(LineFeeds(buffer, step * Step, (step + 1) * Step));

    // The joined bytes: up to the first whole step, the whole steps within them, the rest.
    const qint64 joinedEnd = start + stretch.Joined;
    const qint64 firstStepStart = stretch.FirstStep * Step;
    if (joinedEnd <= firstStepStart) {
        stretch.Breaks = LineFeeds(buffer, start, joinedEnd);
        return;
    }
    const qint64 joinedSteps = std::min(joinedEnd / Step, endStep);
    qint64 breaks = LineFeeds(buffer, start, firstStepStart);
    for (qint64 step = stretch.FirstStep; step < joinedSteps; ++step)
        breaks += stretch.StepBreaks[size_t(step - stretch.FirstStep)];
    breaks += LineFeeds(buffer, std::max(joinedSteps, stretch.FirstStep) * Step, joinedEnd);
    stretch.Breaks = breaks;
}

// Threads that join stretches as the reading thread hands them over; the reading thread joins
// those left when it waits for the others.
class TJoinThreads
{
public:
    explicit TJoinThreads(int count)
    {
        for (int i = 0; i < count; ++i) {
            try {
                FThreads.emplace_back([this] { Work(); });
            } catch (const std::system_error &) {
                break; // no more threads to be had: those there are do the work
            }
        }
    }
    TJoinThreads(const TJoinThreads &) = delete;
    TJoinThreads &operator=(const TJoinThreads &) = delete;
    ~TJoinThreads()
    {
        {
            const std::lock_guard lock(FMutex);
            FEnding = true;
        }
        FReady.notify_all();
        for (std::thread &thread : FThreads)
            thread.join();
    }

    bool Any() const { return !FThreads.empty(); }

    void Add(char *buffer, TStretch *stretch)
    {
        {
            const std::lock_guard lock(FMutex);
            FQueue.push_back({buffer, stretch, -1, nullptr});
        }
        FReady.notify_one();
    }

    // The same for a stretch that is first read from the file, at its own offset; complete is
    // set once all its bytes came and were joined.
    void AddRead(int descriptor, char *buffer, TStretch *stretch, bool *complete)
    {
        {
            const std::lock_guard lock(FMutex);
            FQueue.push_back({buffer, stretch, descriptor, complete});
        }
        FReady.notify_one();
    }

    // Joins what is still queued here, then waits until every stretch handed over is joined.
    void Finish()
    {
        std::unique_lock lock(FMutex);
        for (;;) {
            if (!FQueue.empty()) {
                const TTask task = FQueue.front();
                FQueue.pop_front();
                ++FRunning;
                lock.unlock();
                Run(task);
                lock.lock();
                --FRunning;
                continue;
            }
            if (FRunning == 0)
                return;
            FDone.wait(lock);
        }
    }

private:
    struct TTask
    {
        char *Buffer;
        TStretch *Stretch;
        // For a stretch to read first: the file, and where to say that it came whole.
        int Descriptor;
        bool *Complete;
    };

    static void Run(const TTask &task)
    {
        if (task.Descriptor >= 0) {
            // A read that fails or comes short (the file shrank) leaves the stretch incomplete,
            // for the reads in order to meet again.
            qint64 at = task.Stretch->Start;
            while (at < task.Stretch->End) {
                const ssize_t got = ::pread(task.Descriptor, task.Buffer + at,
                                            size_t(task.Stretch->End - at), off_t(at));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return;
                at += got;
            }
            *task.Complete = true;
        }
        Join(task.Buffer, *task.Stretch);
    }

    void Work()
    {
        std::unique_lock lock(FMutex);
        for (;;) {
            FReady.wait(lock, [this] { return FEnding || !FQueue.empty(); });
            if (FQueue.empty())
                return;
            const TTask task = FQueue.front();
            FQueue.pop_front();
            ++FRunning;
            lock.unlock();
            Run(task);
            lock.lock();
            if (--FRunning == 0 && FQueue.empty())
                FDone.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FReady;
    std::condition_variable FDone;
    std::deque<TTask> FQueue;
    int FRunning = 0;
    bool FEnding = false;
    std::vector<std::thread> FThreads;
};

// Takes the bytes as the read brings them: checks the capacity and hands whole stretches over to
// be joined.
class TJoiningSink final : public TReadSink
{
public:
    // Threads are started once threadedFrom bytes have come.
    TJoiningSink(qint64 capacity, qint64 stretch, int threads, qint64 threadedFrom)
        : FCapacity(capacity), FStretch(stretch), FThreadCount(threads), FThreadedFrom(threadedFrom)
    {
    }

    qsizetype ReadAhead(int descriptor, char *buffer, qsizetype size) override
    {
        // Only where no refusal can come from the bytes of that size: a capacity passed is
        // decided in order as the bytes come.
        if (size < FThreadedFrom || 2 * qint64(size) > FCapacity)
            return 0;
        StartThreads();
        if (!FThreads || !FThreads->Any())
            return 0;
        FBuffer = buffer;
        const size_t first = FStretches.size();
        for (qint64 start = 0; start < size; start += FStretch)
            NewStretch(start, std::min<qint64>(start + FStretch, size));
        const size_t count = FStretches.size() - first;
        const auto complete = std::make_unique<bool[]>(count);
        for (size_t i = 0; i < count; ++i)
            FThreads->AddRead(descriptor, buffer, &FStretches[first + i], &complete[i]);
        FThreads->Finish();
        // The stretches that came whole, up to the first that did not, are the bytes read.
        size_t whole = 0;
        while (whole < count && complete[whole])
            ++whole;
        FStretches.resize(first + whole);
        FTaken = FDispatched = FStretches.empty() ? 0 : FStretches.back().End;
        return qsizetype(FTaken);
    }

    bool Take(char *buffer, qsizetype from, qsizetype length) override
    {
        const qint64 read = qint64(from) + length;
        // Each byte makes at most two of the saved file, so while twice the bytes read stay
        // within the capacity there is nothing to count. Beyond, the size is counted as the
        // bytes come, from what the joins found so far.
        if (!FCounting && 2 * read > FCapacity) {
            FCounting = true;
            Dispatch(buffer, from, true);
            Finish();
            for (const TStretch &stretch : FStretches)
                FSize.Add(stretch.Joined + stretch.Breaks, stretch.StartsWithLf,
                          stretch.EndsWithCr);
        }
        if (FCounting) {
            FSize.Add(QByteArrayView(buffer + from, length));
            if (FSize.Size() > FCapacity) {
                FRefused = true;
                return false;
            }
        }
        if (read >= FThreadedFrom)
            StartThreads();
        Dispatch(buffer, read, false);
        return true;
    }

    void Settle() override
    {
        // The bytes at the end that make no whole stretch are joined now: the buffer is about to
        // move, or the read ends (and they are wanted unless it was refused).
        if (FTaken > FDispatched && !FRefused)
            Dispatch(FBuffer, FTaken, true);
        Finish();
    }

    // The text, once the read is done.
    TLoadedText Text(QByteArray bytes)
    {
        TLoadedText text;
        const qint64 size = bytes.size();
        // A CR that ends a stretch before an LF that begins the next is one line break, which
        // the LF stands for.
        for (size_t i = 0; i + 1 < FStretches.size(); ++i) {
            TStretch &stretch = FStretches[i];
            if (stretch.EndsWithCr && FStretches[i + 1].StartsWithLf) {
                --stretch.Joined;
                --stretch.Breaks;
            }
        }
        qint64 stream = 0;
        for (const TStretch &stretch : FStretches) {
            if (stretch.Joined == 0)
                continue;
            if (!text.Pieces.empty()) {
                TTextPiece &last = text.Pieces.back();
                if (last.Start + last.Length == stretch.Start) {
                    last.Length += stretch.Joined;
                    last.Breaks += stretch.Breaks;
                    stream += stretch.Joined;
                    continue;
                }
            }
            text.Pieces.push_back({0, stretch.Start, stretch.Joined, stretch.Breaks, stream});
            stream += stretch.Joined;
        }

        // The index: the steps within a stretch were counted with it, those across the end of
        // one and the start of the next are counted here.
        constexpr quint32 Uncounted = std::numeric_limits<quint32>::max();
        text.StepBreaks.assign(size_t(size / Step), Uncounted);
        // Each stretch's counts go as soon as they are copied, so that the index is held twice
        // at most (here and in the buffer the store makes of it).
        for (TStretch &stretch : FStretches) {
            std::copy(stretch.StepBreaks.begin(), stretch.StepBreaks.end(),
                      text.StepBreaks.begin() + stretch.FirstStep);
            std::vector<quint32>().swap(stretch.StepBreaks);
        }
        qint64 breaks = 0;
        for (size_t step = 0; step < text.StepBreaks.size(); ++step) {
            quint32 &count = text.StepBreaks[step];
            if (count == Uncounted)
                count = quint32(
                    LineFeeds(bytes.constData(), qint64(step) * Step, qint64(step + 1) * Step));
            breaks += count;
        }
        text.BufferBreaks = breaks + LineFeeds(bytes.constData(), size / Step * Step, size);
        text.Bytes = std::move(bytes);
        return text;
    }

private:
    // Hands over the stretches between the last one and upTo: only whole ones, on the
    // boundaries of FStretch, unless all is true.
    void Dispatch(char *buffer, qint64 upTo, bool all)
    {
        FBuffer = buffer;
        FTaken = std::max(FTaken, upTo);
        while (FDispatched < FTaken) {
            const qint64 boundary = (FDispatched / FStretch + 1) * FStretch;
            if (boundary > FTaken && !all)
                break;
            TStretch &stretch = NewStretch(FDispatched, std::min(boundary, FTaken));
            FDispatched = stretch.End;
            if (FThreads && FThreads->Any())
                FThreads->Add(buffer, &stretch);
            else
                Join(buffer, stretch);
        }
    }

    TStretch &NewStretch(qint64 start, qint64 end)
    {
        TStretch &stretch = FStretches.emplace_back();
        stretch.Start = start;
        stretch.End = end;
        stretch.FirstStep = (start + Step - 1) / Step;
        stretch.StepBreaks.resize(size_t(std::max(end / Step - stretch.FirstStep, qint64(0))));
        return stretch;
    }

    void StartThreads()
    {
        if (!FThreads && FThreadCount > 0)
            FThreads = std::make_unique<TJoinThreads>(FThreadCount);
    }

    void Finish()
    {
        if (FThreads)
            FThreads->Finish();
    }

    const qint64 FCapacity;
    const qint64 FStretch;
    const int FThreadCount;
    const qint64 FThreadedFrom;
    // A deque, so that a stretch being joined stays where it is while more are added.
    std::deque<TStretch> FStretches;
    std::unique_ptr<TJoinThreads> FThreads;
    char *FBuffer = nullptr;
    // The bytes taken so far, and those handed over to be joined.
    qint64 FTaken = 0;
    qint64 FDispatched = 0;
    bool FCounting = false;
    bool FRefused = false;
    TCrLfSize FSize;
};

int DefaultThreads()
{
    const int processors = int(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 0, MostThreads);
}

TJoiningSink Sink(qint64 capacity, qint64 stretch, int threads)
{
    if (stretch <= 0)
        stretch = DefaultStretch;
    stretch = (stretch + Step - 1) / Step * Step;
    // Threads asked for are used whatever the size, so that small files can show their work.
    if (threads >= 0)
        return TJoiningSink(capacity, stretch, threads, 0);
    return TJoiningSink(capacity, stretch, DefaultThreads(), ThreadedFrom);
}

} // namespace

TLoadedText LoadDocumentText(const QString &path, qint64 capacity, qint64 stretch, int threads)
{
    TJoiningSink sink = Sink(capacity, stretch, threads);
    TRegularFile file = ReadRegularFile(path, capacity, sink);
    if (file.State != TReadState::Read)
        FailDocumentRead(file.State, path);
    return sink.Text(std::move(file.Bytes));
}

TLoadedText JoinDocumentText(QByteArray bytes, qint64 readSize, qint64 stretch, int threads)
{
    TJoiningSink sink = Sink(std::numeric_limits<qint64>::max() / 4, stretch, threads);
    char *data = bytes.data();
    for (qint64 from = 0; from < bytes.size(); from += readSize)
        sink.Take(data, from, std::min<qint64>(readSize, bytes.size() - from));
    sink.Settle();
    return sink.Text(std::move(bytes));
}
