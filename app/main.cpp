#include "about/aboutbox.h"
#include "framework/application.h"
#include "main/mainfrm.h"
#include "options/optionsfrm.h"
#include "resources/images.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication qtApplication(argc, argv);
    Application->Initialize(argc, argv);
    Application->SetTitle(QStringLiteral("Brackenscribe"));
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
