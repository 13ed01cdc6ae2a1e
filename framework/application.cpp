#include "framework/application.h"

#include "framework/errorbox.h"
#include "framework/exitguard.h"

#include <QApplication>
#include <QSettings>
#include <QWidget>
#include <QWindow>

#include <csignal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
TApplication TheApplication;
}

TApplication *Application = &TheApplication;

TApplication::TApplication() = default;

TApplication::~TApplication()
{
    // Windows are QObjects; they must go while Qt is still up, which Run() and the tests see to.
    FForms.clear();
}

void TApplication::Initialize(int argc, char *argv[])
{
#if defined(__GLIBC__)
    // Large buffers (a document's text and line tables, a long line's layout) are always mapped
    // memory: growing one moves no bytes, and freeing one gives its memory back at once. Left to
    // itself, the allocator raises this bound after the first large buffer is freed, and later
    // ones of up to that size then grow on the heap by copying and stay with the process.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    FCommandLine.clear();
    for (int i = 1; i < argc; ++i)
        FCommandLine << QByteArray(argv[i]);
    QApplication::setQuitOnLastWindowClosed(false);
    // Under a file-size limit (ulimit -f) a save that goes over it must fail like a full disk,
    // not kill the program and the unsaved text with it.
    std::signal(SIGXFSZ, SIG_IGN);
    // Qt's file dialog keeps its history and last folder in a settings file of its own in the
    // user's home. The program writes no file but the user's, the auto-save target and its own
    // settings file, and reads no other configuration: that store goes where nothing can be
    // made, so it is neither read nor written.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

void TApplication::SetTitle(const QString &title)
{
    FTitle = title;
    QApplication::setApplicationName(title);
    TErrorBox::SetFailureCaption(title);
}

QString TApplication::ExecutableDirectory() const
{
    return FExecutableDirectory.isEmpty() ? QApplication::applicationDirPath()
                                          : FExecutableDirectory;
}

namespace {
// Whether a window is on the screen: shown by the window system, not only about to be.
bool OnScreen(const QWidget *window)
{
    return window && window->windowHandle() && window->windowHandle()->isVisible();
}
} // namespace

QWidget *TApplication::DialogOwner() const
{
    if (QWidget *modal = QApplication::activeModalWidget(); OnScreen(modal))
        return modal;
    return OnScreen(FMainForm) ? FMainForm : nullptr;
}

void TApplication::Adopt(QWidget *form, std::function<void()> clearInstance)
{
    if (!FMainForm)
        FMainForm = form;
    // Closing the main window, and only that, ends the event loop.
    form->setAttribute(Qt::WA_QuitOnClose, form == FMainForm);
    FForms.push_back({form, std::move(clearInstance)});
}

int TApplication::Run()
{
    if (!FMainForm)
        return 0;
    FMainForm->show();
    // Only now: an error box closed during start-up must not end the program.
    QApplication::setQuitOnLastWindowClosed(true);
    // A termination signal that came during start-up ends the program before its loop runs.
    const int result = TExitGuard::EndRequested() ? 0 : QApplication::exec();
    // Writes still under way get a bounded time to finish before the windows go.
    TExitGuard::FinishWrites();
    DestroyForms();
    return result;
}

void TApplication::DestroyForms()
{
    while (!FForms.empty()) {
        TOwnedForm owned = FForms.back();
        FForms.pop_back();
        delete owned.Form;
        owned.ClearInstance();
    }
    FMainForm = nullptr;
}

void TApplication::ShowException(const QString &message)
{
    TErrorBox::ShowFailure(message);
}
