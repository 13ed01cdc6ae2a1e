#include "about/aboutbox.h"
#include "framework/application.h"
#include "main/mainfrm.h"
#include "options/optionsfrm.h"
#include "resources/images.h"

#include <QApplication>
#include <QIcon>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char *argv[])
{
#if defined(__GLIBC__)
    // Large buffers (a document's text and line tables, a long line's layout) are always mapped
    // memory: growing one moves no bytes, and freeing one gives its memory back at once. Left to
    // itself, the allocator raises this bound after the first large buffer is freed, and later
    // ones of up to that size then grow on the heap by copying and stay with the process.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    QApplication qtApplication(argc, argv);
    Application->Initialize(argc, argv);
    Application->SetTitle(QStringLiteral("Brackenscribe"));
    // The task-bar entry and every window show the program icon.
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(Images::ProgramIcon)));
    // The main window's first show applies the settings into the Options dialog's fields, so the
    // dialog must exist by then; the main window is created first and so becomes the main window.
    Application->CreateForm(MainFrm);
    Application->CreateForm(AboutBox);
    Application->CreateForm(OptionsFrm);
    return Application->Run();
}
