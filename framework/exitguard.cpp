#include "framework/exitguard.h"

#include "core/temporaryfiles.h"
#include "framework/application.h"
#include "framework/backgroundwriter.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// Removing the temporary files waits on the disk like any other call there; it gets this long.
constexpr std::chrono::seconds RemovalBound{2};
// The signal watcher ends the process itself this long after the bound, should the window's
// thread be unable to (held up in a load from a stalled disk).
constexpr std::chrono::seconds WatcherGrace{2};

int SignalPipe[2] = {-1, -1};
std::atomic<bool> Installed{false};
std::atomic<bool> SignalCame{false};
std::atomic<bool> IsEnding{false};
// When the writes under way are given up, in steady-clock nanoseconds; 0 until a signal sets it.
std::atomic<TClock::rep> SignalDeadline{0};

void OnSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
    errno = saved;
}

void Note(const char *what, const QString &file)
{
    std::fprintf(stderr, "%s: %s %s\n", program_invocation_short_name, what,
                 file.toLocal8Bit().constData());
}

// Gives up the writes that have not finished and ends the process at once: destroying the
// program's objects while their writes hang would pull them from under the writer threads.
[[noreturn]] void GiveUp(int exitCode)
{
    for (const QString &file : TBackgroundWriter::PendingFiles())
        Note("gave up writing", file);
    struct TRemoval
    {
        std::mutex Mutex;
        std::condition_variable Done;
        bool Finished = false;
    };
    auto removal = std::make_shared<TRemoval>();
    std::thread([removal] {
        TemporaryFiles::Abandon();
        std::lock_guard lock(removal->Mutex);
        removal->Finished = true;
        removal->Done.notify_all();
    }).detach();
    {
        std::unique_lock lock(removal->Mutex);
        removal->Done.wait_for(lock, RemovalBound, [&] { return removal->Finished; });
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(exitCode);
}

TClock::time_point EndDeadline()
{
    const TClock::rep set = SignalDeadline.load();
    return set != 0 ? TClock::time_point(TClock::duration(set)) : TClock::now() + TExitGuard::Bound;
}

// Reads the signals from the pipe: the first ends the event loop, a second one, or the bound
// passing with the program still there, gives up at once.
void WatchSignals()
{
    unsigned char number = 0;
    while (::read(SignalPipe[0], &number, 1) != 1) {
        if (errno != EINTR)
            return;
    }
    const TClock::time_point deadline = TClock::now() + TExitGuard::Bound;
    SignalDeadline.store(deadline.time_since_epoch().count());
    IsEnding.store(true);
    SignalCame.store(true);
    // Past the end of main() there is no loop left to end; the process is leaving anyway.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);

    const TClock::time_point last = deadline + WatcherGrace;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(last - TClock::now()).count();
        if (left <= 0)
            break;
        pollfd wait{SignalPipe[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(std::min<long long>(left, 1000)));
        if (ready > 0 && ::read(SignalPipe[0], &number, 1) == 1)
            break;
    }
    GiveUp(128 + number);
}

// The end of the program through exit() (the toolkit calls it when the display connection is
// lost): no window can be shown, so the files waited for are named on standard error.
void WaitAtExit()
{
    const QStringList pending = TBackgroundWriter::PendingFiles();
    if (pending.isEmpty())
        return;
    IsEnding.store(true);
    for (const QString &file : pending)
        Note("waiting for", file + QStringLiteral(" to be written"));
    if (!TBackgroundWriter::WaitForAll(EndDeadline()))
        GiveUp(EXIT_FAILURE);
}

// The little window that says which files the program still waits for.
class TWaitWindow : public QWidget
{
public:
    TWaitWindow()
    {
        setObjectName(QStringLiteral("ExitWaitWindow"));
        setWindowTitle(Application->Title());
        setAttribute(Qt::WA_QuitOnClose, false);
        FText = new QLabel(this);
        FText->setObjectName(QStringLiteral("ExitWaitText"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(FText);
    }

    void Show(const QStringList &files)
    {
        QStringList lines;
        for (const QString &file : files)
            lines << QStringLiteral("Waiting for %1 to be written").arg(file);
        FText->setText(lines.join(u'\n'));
    }

private:
    QLabel *FText;
};

} // namespace

void TExitGuard::Install()
{
    if (Installed.exchange(true))
        return;
    if (::pipe2(SignalPipe, O_CLOEXEC) == 0) {
        ::fcntl(SignalPipe[1], F_SETFL, O_NONBLOCK);
        std::thread(WatchSignals).detach();
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int number : {SIGTERM, SIGHUP, SIGINT})
            ::sigaction(number, &action, nullptr);
    }
    // Registered after the toolkit's own start, so it runs before the toolkit's static objects go.
    std::atexit(WaitAtExit);
}

bool TExitGuard::EndRequested()
{
    return SignalCame.load();
}

bool TExitGuard::Ending()
{
    return IsEnding.load();
}

void TExitGuard::FinishWrites()
{
    IsEnding.store(true);
    QStringList pending = TBackgroundWriter::PendingFiles();
    if (pending.isEmpty())
        return;
    for (const QString &file : pending)
        Note("waiting for", file + QStringLiteral(" to be written"));
    const TClock::time_point deadline = EndDeadline();

    TWaitWindow window;
    window.Show(pending);
    window.show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Events are taken by hand rather than in an event loop: a loop would end at once when a
    // signal ended the program before its main loop ran.
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const TClock::time_point now = TClock::now();
        if (now >= deadline ||
            TBackgroundWriter::WaitForAll(std::min(now + std::chrono::milliseconds(50), deadline)))
            break;
        pending = TBackgroundWriter::PendingFiles();
        window.Show(pending);
    }
    pending = TBackgroundWriter::PendingFiles();
    QApplication::restoreOverrideCursor();
    if (!pending.isEmpty())
        GiveUp(EXIT_FAILURE);
}
