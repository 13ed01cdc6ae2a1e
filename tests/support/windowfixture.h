#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

class QWidget;

// Records error boxes instead of showing them, for the lifetime of the recorder.
class TErrorRecorder
{
public:
    TErrorRecorder();
    ~TErrorRecorder();
    TErrorRecorder(const TErrorRecorder &) = delete;
    TErrorRecorder &operator=(const TErrorRecorder &) = delete;

    // The texts shown, each as the box showed it (full stop rule applied).
    QStringList Texts;
    QStringList Captions;

private:
    std::function<void(const QString &, const QString &)> FPrevious;
};

// Creates the program's three windows as the program does, with the settings file's directory
// pointed at a scratch directory, and destroys them at the end.
class TWindowFixture
{
public:
    explicit TWindowFixture(const QByteArrayList &commandLine = {});
    ~TWindowFixture();

    QString Path(const QString &name) const { return FDirectory.filePath(name); }
    QString SettingsFile() const { return Path(QStringLiteral("Brackenscribe.Ini")); }
    // Shows the main window as the event loop's start does.
    void ShowMainWindow();
    // Makes the main window the active one, as a click on it would; window shortcuts need that.
    void ActivateMainWindow();

private:
    QTemporaryDir FDirectory;
};

// Runs action on the next modal widget of type T once it is shown (bounded wait), from within
// the modal loop that a following call opens. Returns a flag that tells whether it ran. The wait
// is long enough for a busy machine (a file dialog can take seconds to come while every core
// runs other tests): a dialog that came after the wait would be left open, and hang the test.
std::shared_ptr<bool> WhenModal(const char *className, std::function<void(QWidget *)> action,
                                int timeoutMs = 30000);

// Answers the next file dialog as a user would: picks the file type (1-based; 0 keeps it), types
// the path into the name field and presses OK, or presses Cancel when path is empty. A dialog that
// stays open after OK is cancelled, so a refused choice fails the test instead of hanging it.
std::shared_ptr<bool> ChooseFile(const QString &path, int filterIndex = 0);
std::shared_ptr<bool> CancelFileDialog(int filterIndex = 0);
// Picks a file type in an open file dialog as the user does, through its type list.
void PickFileType(QWidget *fileDialog, int filterIndex);

QByteArray ReadAll(const QString &path);
void WriteAll(const QString &path, const QByteArray &bytes);
