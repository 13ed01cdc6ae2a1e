#include "about/aboutbox.h"
#include "framework/application.h"
#include "framework/exitguard.h"
#include "main/mainfrm.h"
#include "options/optionsfrm.h"
#include "resources/images.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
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
    // The task-bar entry and every window show the program icon.
    QApplication::setWindowIcon(QIcon(Images::ProgramIconPixmap()));
    // Lets the desktop match the windows to the installed desktop entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral("org.brackenscribe.Brackenscribe"));
    // The main window's first show applies the settings into the Options dialog's fields, so the
    // dialog must exist by then; the main window is created first and so becomes the main window.
    Application->CreateForm(MainFrm);
    Application->CreateForm(AboutBox);
    Application->CreateForm(OptionsFrm);
    return Application->Run();
}
