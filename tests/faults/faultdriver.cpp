// Runs one operation of the program against real files, for the fault tests: the shell scripts
// beside it set up the fault (a full or read-only file system, an immutable file, an injected
// system call failure, a kill) and then check what this left on disk and what it reported.
//
//   fault_driver write PATH < BYTES       WriteDocumentFile, the save of the document's bytes
//   fault_driver load PATH [CAPACITY]     ReadDocumentFile, held to the capacity given or to the
//                                         one the program's loads have
//   fault_driver save PATH < BYTES        the Save command on an edited document in the window
//   fault_driver start DIR [ARG...]       the program's start: settings file in DIR, command line
//   fault_driver options-ok DIR [FIELD=VALUE...]   the Options dialog's OK (writes the settings)
//   fault_driver autosave PATH < SCRIPT   Open PATH, then auto-save under a script (see below)
//   fault_driver ini-write FILE SECTION KEY VALUE
//   fault_driver ini-read FILE SECTION KEY DEFAULT
//   fault_driver changes BEFORE AFTER     what a write removed from and added to a file
//
// Each prints what happened, one fact a line ("box: <text>" for each error box, in the form the
// box shows it). The exit code is 0 when the operation ran to its end, failed or not; 2 for a
// wrong call; 3 when a wait ran out.
#include "about/aboutbox.h"
#include "core/documentfile.h"
#include "core/failure.h"
#include "core/inifile.h"
#include "core/textstore.h"
#include "editor/editcontrol.h"
#include "framework/application.h"
#include "framework/combobox.h"
#include "framework/errorbox.h"
#include "framework/exitguard.h"
#include "framework/filedialog.h"
#include "framework/statusbar.h"
#include "framework/timer.h"
#include "main/mainfrm.h"
#include "options/optionsfrm.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void Print(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Bytes shown on one line: printable ASCII as it is, every other byte as \xHH.
QString Escaped(QByteArrayView bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            text += QChar(byte);
        else
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QChar(u'0'));
    }
    return text;
}

QByteArray ReadStandardInput()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    return input.readAll();
}

QString Digest(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

template <class Body> int Reported(Body &&body)
{
    try {
        body();
        Print(QStringLiteral("ok"));
    } catch (const EFailure &failure) {
        Print(QStringLiteral("box: ") + ErrorBoxText(failure.Message()));
    }
    return 0;
}

// The program's windows as app/main.cpp makes them, with the settings file in directory and
// the given command line; error boxes are printed instead of shown.
class TProgram
{
public:
    TProgram(const QString &directory, const QByteArrayList &commandLine)
    {
        TErrorBox::SetPresenter([this](const QString &, const QString &text) {
            Print(QStringLiteral("box: ") + text);
            if (OnBox)
                OnBox(text);
        });
        char program[] = "brackenscribe";
        char *argv[] = {program, nullptr};
        Application->Initialize(1, argv);
        Application->SetTitle(QStringLiteral("Brackenscribe"));
        Application->SetExecutableDirectory(directory);
        Application->SetCommandLine(commandLine);
        Application->CreateForm(MainFrm);
        Application->CreateForm(AboutBox);
        Application->CreateForm(OptionsFrm);
    }
    ~TProgram()
    {
        Application->DestroyForms();
        TErrorBox::SetPresenter({});
    }

    void Show()
    {
        MainFrm->show();
        QApplication::setActiveWindow(MainFrm);
        if (!QTest::qWaitForWindowExposed(MainFrm))
            Print(QStringLiteral("warning: the main window was not shown"));
    }

    std::function<void(const QString &)> OnBox;
};

void PrintDocument()
{
    const QByteArray bytes = MainFrm->SourceMemo->ToFileBytes();
    Print(QStringLiteral("title: ") + MainFrm->windowTitle());
    Print(QStringLiteral("text: %1 %2").arg(bytes.size()).arg(Digest(bytes)));
    Print(QStringLiteral("modified: %1").arg(MainFrm->SourceMemo->Modified() ? 1 : 0));
    Print(QStringLiteral("readonly: %1").arg(MainFrm->SourceMemo->ReadOnly() ? 1 : 0));
    Print(QStringLiteral("status: ") + MainFrm->StatusBar->SimpleText());
    Print(QStringLiteral("target: ") + MainFrm->SaveDialog->FileName);
}

void PrintSettings()
{
    const TOptionsFrm &options = *OptionsFrm;
    Print(QStringLiteral("font: ") + Escaped(options.FontComboBox->Text().toUtf8()));
    Print(QStringLiteral("size: ") + Escaped(options.SizeComboBox->Text().toUtf8()));
    Print(QStringLiteral("colour: %1").arg(options.TColourComboBox->ItemIndex()));
    Print(QStringLiteral("background: %1").arg(options.BColourComboBox->ItemIndex()));
    Print(QStringLiteral("autosave: %1").arg(options.AutoSave->isChecked() ? 1 : 0));
    Print(QStringLiteral("interval: ") + Escaped(options.MinuteComboBox->Text().toUtf8()));
    Print(QStringLiteral("timer: %1 %2")
              .arg(MainFrm->Timer->Enabled() ? 1 : 0)
              .arg(MainFrm->Timer->Interval()));
}

int Save(const QString &path)
{
    QTemporaryDir settings;
    TProgram program(settings.path(), {});
    program.Show();
    MainFrm->SourceMemo->SetText(ReadStandardInput());
    Print(QStringLiteral("before: modified %1").arg(MainFrm->SourceMemo->Modified() ? 1 : 0));
    const auto chosen = ChooseFile(path);
    MainFrm->SaveSource1->trigger();
    if (!*chosen)
        Print(QStringLiteral("the save dialog did not come"));
    PrintDocument();
    return 0;
}

int Start(const QString &directory, const QByteArrayList &commandLine)
{
    TProgram program(directory, commandLine);
    program.Show();
    PrintDocument();
    PrintSettings();
    return 0;
}

// Shows the Options dialog, sets the named fields as a user would and presses OK.
int OptionsOk(const QString &directory, const QStringList &assignments)
{
    TProgram program(directory, {});
    program.Show();
    const auto pressed = WhenModal("TOptionsFrm", [&](QWidget *widget) {
        auto *options = static_cast<TOptionsFrm *>(widget);
        for (const QString &assignment : assignments) {
            const QString field = assignment.section(u'=', 0, 0);
            const QString value = assignment.section(u'=', 1);
            if (field == u"font")
                options->FontComboBox->SetText(value);
            else if (field == u"size")
                options->SizeComboBox->SetText(value);
            else if (field == u"interval")
                options->MinuteComboBox->SetText(value);
            else if (field == u"colour")
                options->TColourComboBox->SetItemIndex(value.toInt());
            else if (field == u"autosave")
                options->AutoSave->setChecked(value == u"1");
            else
                Print(QStringLiteral("unknown field ") + field);
        }
        options->SaveBitBtn->click();
    });
    MainFrm->Options1->trigger();
    if (!*pressed)
        Print(QStringLiteral("the Options dialog did not come"));
    PrintSettings();
    return 0;
}

// Runs the event loop until done() holds or ms have passed; false when time ran out.
template <class Done> bool WaitFor(Done &&done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Auto-save of an opened file under a script read from standard input, one command a line:
//   interval MS   the timer's interval (the Options dialog counts seconds; tests cannot wait so)
//   hold MS       how long each error box stays open, running the event loop as a modal box does
//   type TEXT     the user types TEXT at the end of the document
//   ticks N       the event loop runs until N more ticks came, then until their writes are done
//   wait-ticks N  the event loop runs until N more ticks came; writes may still be under way
//   run COMMAND   a shell command, to set or clear a fault; prints its exit code
//   same          whether the file holds the editor's text: "file same" or "file differs"
//   save PATH     the Save command to PATH, through its dialog; then "saved", the heartbeats
//                 counted while it ran ("beats during the save N") and whether the wait cursor
//                 showed at one of them ("wait cursor during the save 0|1")
//   open PATH     the Open command on PATH, through its dialog; then "opened", and the
//                 heartbeats and the wait cursor as for save ("beats during the open N")
//   release-after MS FILE   creates FILE after MS, from the event loop (ends a shim stall)
//   end           ends the program as closing the window does: the event loop ends, and the
//                 program waits for writes under way as it does at its end; prints the text of
//                 the window that says which files it waits for ("waiting window: TEXT")
//   serve         runs the program's event loop until something ends it (a termination signal)
// The heartbeat is a 10 ms timer of the event loop; "beats" prints how many came since the last
// "beats". At the end: the document's state, "boxes N" and "most boxes open at once M".
int AutoSave(const QString &path)
{
    QTemporaryDir settings;
    TProgram program(settings.path(), {});
    // As the program itself does, so that "end" and "serve" end as the program ends.
    TExitGuard::Install();
    long beats = 0;
    long beatsReported = 0;
    bool waitCursorSeen = false;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        ++beats;
        waitCursorSeen =
            waitCursorSeen || (QApplication::overrideCursor() &&
                               QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    heartbeat.start(10);
    // Reports the window that names the files the end of the program waits for, once.
    QTimer waitWindowWatch;
    QString waitWindowText;
    QObject::connect(&waitWindowWatch, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != u"ExitWaitWindow" || !widget->isVisible())
                continue;
            auto *text = widget->findChild<QLabel *>(QStringLiteral("ExitWaitText"));
            if (text && text->text() != waitWindowText) {
                waitWindowText = text->text();
                Print(QStringLiteral("waiting window: ") + waitWindowText);
            }
        }
    });
    waitWindowWatch.start(20);
    int holdMs = 0;
    int openBoxes = 0;
    int mostOpen = 0;
    int boxes = 0;
    long ticks = 0;
    program.OnBox = [&](const QString &) {
        ++boxes;
        mostOpen = std::max(mostOpen, ++openBoxes);
        const long ticksBefore = ticks;
        QEventLoop box;
        QTimer::singleShot(holdMs, &box, &QEventLoop::quit);
        box.exec();
        Print(QStringLiteral("box closed after %1 ticks").arg(ticks - ticksBefore));
        --openBoxes;
    };
    program.Show();
    QObject::connect(MainFrm->Timer, &TTimer::OnTimer, [&] { ++ticks; });

    const auto chosen = ChooseFile(path);
    MainFrm->OpenSource1->trigger();
    if (!*chosen) {
        Print(QStringLiteral("the open dialog did not come"));
        return 3;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line);
        const QString verb = command.section(u' ', 0, 0);
        const QString argument = command.section(u' ', 1);
        if (verb == u"interval") {
            MainFrm->Timer->SetInterval(argument.toInt());
        } else if (verb == u"hold") {
            holdMs = argument.toInt();
        } else if (verb == u"type") {
            MainFrm->SourceMemo->moveCursor(QTextCursor::End);
            QTest::keyClicks(MainFrm->SourceMemo, argument);
        } else if (verb == u"ticks") {
            const long wanted = ticks + argument.toLong();
            if (!WaitFor([&] { return ticks >= wanted; }, 20000)) {
                Print(QStringLiteral("timeout: no ticks"));
                return 3;
            }
            MainFrm->FlushAutoSave();
            // The report of a failed write comes as a queued event.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        } else if (verb == u"wait-ticks") {
            const long wanted = ticks + argument.toLong();
            if (!WaitFor([&] { return ticks >= wanted; }, 20000)) {
                Print(QStringLiteral("timeout: no ticks"));
                return 3;
            }
            Print(QStringLiteral("ticks came"));
        } else if (verb == u"beats") {
            Print(QStringLiteral("beats %1").arg(beats - beatsReported));
            beatsReported = beats;
        } else if (verb == u"save" || verb == u"open") {
            const long before = beats;
            waitCursorSeen = false;
            const auto chosen = ChooseFile(argument);
            (verb == u"save" ? MainFrm->SaveSource1 : MainFrm->OpenSource1)->trigger();
            if (!*chosen)
                Print(QStringLiteral("the file dialog did not come"));
            Print(verb == u"save" ? QStringLiteral("saved") : QStringLiteral("opened"));
            Print(QStringLiteral("beats during the %1 %2").arg(verb).arg(beats - before));
            Print(QStringLiteral("wait cursor during the %1 %2")
                      .arg(verb)
                      .arg(waitCursorSeen ? 1 : 0));
        } else if (verb == u"release-after") {
            const QString file = argument.section(u' ', 1);
            QTimer::singleShot(argument.section(u' ', 0, 0).toInt(),
                               [file] { QFile(file).open(QIODevice::WriteOnly); });
        } else if (verb == u"end" || verb == u"serve") {
            if (verb == u"end")
                QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            Print(QStringLiteral("serving"));
            QElapsedTimer clock;
            clock.start();
            Application->Run();
            Print(QStringLiteral("ended after the writes, waiting %1 ms").arg(clock.elapsed()));
            return 0;
        } else if (verb == u"run") {
            std::fflush(stdout);
            const int status = std::system(argument.toLocal8Bit().constData());
            Print(QStringLiteral("run %1").arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
        } else if (verb == u"same") {
            MainFrm->FlushAutoSave();
            Print(ReadAll(path) == MainFrm->SourceMemo->ToFileBytes()
                      ? QStringLiteral("file same")
                      : QStringLiteral("file differs"));
        } else if (!verb.isEmpty()) {
            Print(QStringLiteral("unknown command ") + verb);
            return 2;
        }
    }
    MainFrm->FlushAutoSave();
    PrintDocument();
    Print(QStringLiteral("boxes %1").arg(boxes));
    Print(QStringLiteral("most boxes open at once %1").arg(mostOpen));
    return 0;
}

// The smallest change from before to after: the bytes between their common start and end.
int Changes(const QString &beforePath, const QString &afterPath)
{
    const QByteArray before = ReadAll(beforePath);
    const QByteArray after = ReadAll(afterPath);
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    Print(QStringLiteral("removed: ") + Escaped(before.mid(head, before.size() - head - tail)));
    Print(QStringLiteral("added: ") + Escaped(after.mid(head, after.size() - head - tail)));
    return 0;
}

int Usage()
{
    std::fputs("usage: fault_driver write|load|save|start|options-ok|autosave|ini-write|"
               "ini-read|changes ...\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return Usage();
    const QString command = QString::fromLocal8Bit(argv[1]);
    const QString path = QFile::decodeName(argv[2]);

    if (command == u"write") {
        const QByteArray bytes = ReadStandardInput();
        return Reported([&] { WriteDocumentFile(path, bytes); });
    }
    if (command == u"load") {
        return Reported([&] {
            const qint64 capacity =
                argc > 3 ? QByteArray(argv[3]).toLongLong() : TTextStore::LoadCapacity();
            const QByteArray bytes = ReadDocumentFile(path, capacity);
            Print(QStringLiteral("loaded: %1 %2").arg(bytes.size()).arg(Digest(bytes)));
        });
    }
    if (command == u"ini-write" && argc == 6) {
        TIniFile file(path);
        return Reported([&] {
            file.WriteString(QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]),
                             QString::fromUtf8(argv[5]));
        });
    }
    if (command == u"ini-read" && argc == 6) {
        const TIniFile file(path);
        Print(QStringLiteral("value: ") +
              Escaped(file.ReadString(QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]),
                                      QString::fromUtf8(argv[5]))
                          .toUtf8()));
        return 0;
    }
    if (command == u"changes" && argc == 4)
        return Changes(path, QFile::decodeName(argv[3]));

    QApplication application(argc, argv);
    if (command == u"save")
        return Save(path);
    if (command == u"autosave")
        return AutoSave(path);
    if (command == u"start") {
        QByteArrayList commandLine;
        for (int i = 3; i < argc; ++i)
            commandLine << QByteArray(argv[i]);
        return Start(path, commandLine);
    }
    if (command == u"options-ok") {
        QStringList assignments;
        for (int i = 3; i < argc; ++i)
            assignments << QString::fromUtf8(argv[i]);
        return OptionsOk(path, assignments);
    }
    return Usage();
}
