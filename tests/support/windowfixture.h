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

private:
    QTemporaryDir FDirectory;
};

// Runs action on the next modal widget of type T once it is shown (bounded wait), from within
// the modal loop that a following call opens. Returns a flag that tells whether it ran.
std::shared_ptr<bool> WhenModal(const char *className, std::function<void(QWidget *)> action,
                                int timeoutMs = 5000);

QByteArray ReadAll(const QString &path);
void WriteAll(const QString &path, const QByteArray &bytes);
