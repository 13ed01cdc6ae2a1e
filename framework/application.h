#pragma once

#include "framework/handlerguard.h"

#include <QByteArrayList>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

// The application object: the title shown on the task bar and in error boxes, the program's
// windows created once in a fixed order, the event loop, and the central failure handler.
class TApplication
{
public:
    TApplication();
    ~TApplication();

    // Takes the process's arguments as they were given; argv[0] is the program. From then on a
    // write over the process's file-size limit fails instead of killing the program.
    void Initialize(int argc, char *argv[]);

    // The program's arguments, without the program's own path.
    const QByteArrayList &CommandLine() const { return FCommandLine; }
    void SetCommandLine(QByteArrayList arguments) { FCommandLine = std::move(arguments); }

    const QString &Title() const { return FTitle; }
    void SetTitle(const QString &title);

    // Creates a window into its global instance variable. The first window created is the main
    // window; closing it ends the program. The windows created after it are its children, so
    // that the window system keeps them above it and shows and hides them with it (on Wayland
    // that tie is the only one). A window's creation handler runs under the guard.
    template <class Form> void CreateForm(Form *&instance)
    {
        instance = new Form(FMainForm);
        Adopt(instance, [&instance] { instance = nullptr; });
        if constexpr (requires { instance->FormCreate(); })
            RunHandler([instance] { instance->FormCreate(); });
    }

    // The main window, once created.
    QWidget *MainForm() const { return FMainForm; }

    // The window a dialog or message box opens for, so that it stays above that window and can
    // never be left behind it: the topmost modal dialog on the screen, else the main window once
    // it is on the screen (minimised counts). None before that: a box at start-up stands alone.
    QWidget *DialogOwner() const;

    // Shows the main window and runs the event loop until the main window has closed or a
    // termination signal came, then lets writes under way finish (see TExitGuard).
    int Run();

    // Destroys the windows in the reverse order of their creation and clears their instances.
    void DestroyForms();

    // The directory of the running executable, where the settings file lies. Tests point it
    // at a scratch directory.
    QString ExecutableDirectory() const;
    void SetExecutableDirectory(QString directory) { FExecutableDirectory = std::move(directory); }

    // The central error box, used for every failure that reaches the handler guard.
    void ShowException(const QString &message);

private:
    struct TOwnedForm
    {
        QWidget *Form;
        std::function<void()> ClearInstance; // sets the window's instance variable to null
    };

    void Adopt(QWidget *form, std::function<void()> clearInstance);

    QString FTitle;
    QByteArrayList FCommandLine;
    QString FExecutableDirectory;
    QWidget *FMainForm = nullptr;
    std::vector<TOwnedForm> FForms;
};

extern TApplication *Application;
