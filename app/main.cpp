#include "about/aboutbox.h"
#include "core/commandline.h"
#include "framework/application.h"
#include "framework/exitguard.h"
#include "framework/programstyle.h"
#include "main/mainfrm.h"
#include "options/optionsfrm.h"
#include "resources/images.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

namespace {

// Prints the usage or the version for a start that asks for it, before anything needs a display.
// A text that could not be written all the way (standard output closed or full) is a failure.
int PrintRequested(TCommandLineRequest request)
{
    const QByteArray text = (request == TCommandLineRequest::Usage
                                 ? CommandLineUsage()
                                 : CommandLineVersion(QStringLiteral(BRACKENSCRIBE_VERSION_TEXT)))
                                .toUtf8();
    const bool written =
        std::fwrite(text.constData(), 1, text.size(), stdout) == std::size_t(text.size()) &&
        std::fflush(stdout) == 0;
    if (!written) {
        std::fputs("brackenscribe: cannot write to standard output\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    if (const TCommandLineRequest request = CommandLineRequest(arguments);
        request != TCommandLineRequest::Edit)
        return PrintRequested(request);

    // Qt would take its own options ("-reverse", "-style", "-platform"...) out of the command
    // line; its first argument that is not empty is the program's file, whatever it looks like.
    // So Qt is given the program's name alone; its environment variables still apply.
    char programName[] = "brackenscribe";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : programName, nullptr};
    int qtArgc = 1;
    QApplication qtApplication(qtArgc, qtArgv);
    Application->Initialize(argc, argv);
    Application->SetTitle(QStringLiteral("Brackenscribe"));
    // Termination signals and a lost display end the program without losing a write under way.
    TExitGuard::Install();
    QApplication::setStyle(new TProgramStyle);
    // The task-bar entry and every window show the program icon.
    QApplication::setWindowIcon(Images::ProgramWindowIcon());
    // Lets the desktop match the windows to the installed desktop entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral("org.brackenscribe.Brackenscribe"));
    // The main window's first show applies the settings into the Options dialog's fields, so the
    // dialog must exist by then; the main window is created first and so becomes the main window.
    Application->CreateForm(MainFrm);
    Application->CreateForm(AboutBox);
    Application->CreateForm(OptionsFrm);
    return Application->Run();
}
