#pragma once

#include "core/filesight.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class TBackgroundWriter;
class TEditControl;
class TTextSnapshot;

// Auto-save and the writes of Save: what a tick writes and when, the writers on their threads,
// the one error box at a time, and the file on disk as it was last loaded or written.
//
// A tick writes the editor's text to the save target only while the editor holds that file's
// text (after an Open that loaded it, or a Save), once the settings have reached the timer, and
// only when the text differs from what the file was last loaded with or written with. The target
// must still be the file last seen: when another program changed, replaced or removed it, or a
// link now leads elsewhere, nothing is written, auto-save pauses for it and one box says so,
// until the next successful Save or Open. A failed write shows one box (a failed Save its own);
// later ticks try again without one until a write to the target succeeds again or a Save or Open
// comes.
class TAutoSaver : public QObject
{
    Q_OBJECT
public:
    TAutoSaver(TEditControl *editor, QObject *parent = nullptr);
    ~TAutoSaver() override;

    // The settings have reached the timer for the first time.
    void SettingsApplied() { FSettingsApplied = true; }

    // One tick, once the window has found a file opened or viewed and a save target set.
    void Tick(const QString &target);

    // Before Open loads path, the new save target: auto-save stops until the load has succeeded,
    // and writes of path still under way finish first, so the load finds the newest text.
    void LoadingTarget(const QString &path);
    // After Open has loaded path into the editor.
    void TargetLoaded(const QString &path);
    // Before View loads path: the editor will hold another file's text than the save target's.
    void LoadingOther(const QString &path);

    // Save: writes the editor's text to path, the save target from now on, after the writes of
    // path asked for before it. The window goes on painting meanwhile, with the wait cursor, and
    // takes no input. Throws the failure's message. False when the program began to end while
    // it waited (the write then finishes or is given up with the program's end).
    bool Save(const QString &path);

    // Blocks until every write asked for has finished, and delivers their outcomes. For tests
    // and benchmarks.
    void WaitForWrites();

    static QString ChangedMessage(const QString &path);

private:
    // The save target as the editor last knew it: loaded from it or written to it.
    struct TKnownTarget
    {
        QString Path;
        // The file that the path showed then; none when it could not be followed.
        std::optional<TFileSight> Sight;
        // The file changed while it was being loaded: what the editor holds may be neither text.
        bool Unsure = false;
        // The editor's text revision that the file holds, when it holds the editor's text.
        std::optional<quint64> Revision;
        // A digest of the bytes last written, when known: text edited back to them is unchanged.
        QByteArray Digest;
    };
    struct TJobOutcome;

    // A tick's write, on the writer's thread.
    static void WriteTick(const QString &path, TTextSnapshot text, const TKnownTarget &known,
                          TJobOutcome &outcome);
    void TickDone(quint64 session, quint64 revision, const TJobOutcome &outcome);
    void Pause(const QString &path);
    void ReportFailure(const QString &message);
    void ShowBox(const QString &message);
    // Queues a marker behind the writes of path and runs the event loop, painting but taking no
    // input, until it comes through; false when the program began to end first.
    bool WaitForLane(const QString &path);

    TEditControl *FEditor;
    TBackgroundWriter *FWriter;
    bool FSettingsApplied = false;
    bool FEditorHoldsTarget = false;
    bool FPaused = false;
    bool FBoxOpen = false;
    // A failure box was shown and neither a write to the target nor a Save or Open came since.
    bool FFailureShown = false;
    // Counts the editor's changes of text.
    quint64 FRevision = 0;
    // Counts Opens, Views and Saves, so that a late outcome of an earlier target changes nothing.
    quint64 FSession = 0;
    TKnownTarget FKnown;
    std::optional<TFileSight> FBeforeLoad;
};
