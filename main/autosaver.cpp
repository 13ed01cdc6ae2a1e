#include "main/autosaver.h"

#include "core/documentfile.h"
#include "core/failure.h"
#include "core/filecontent.h"
#include "core/textsnapshot.h"
#include "editor/editcontrol.h"
#include "framework/application.h"
#include "framework/backgroundwriter.h"
#include "framework/exitguard.h"
#include "main/autosavedecision.h"
#include "main/windowwait.h"

#include <QCoreApplication>
#include <QHashFunctions>

// What a write on the writer's thread found and did, for the window's thread.
struct TAutoSaver::TJobOutcome
{
    enum class TKind
    {
        Written,
        // The bytes are those last written: nothing to do.
        Unchanged,
        // The target is no longer the file last seen: nothing written.
        Changed
    };
    TKind Kind = TKind::Written;
    // What the path showed before a Save wrote.
    std::optional<TFileSight> Before;
    // The target after the write, when the write may have changed it.
    std::optional<TFileSight> After;
    QByteArray Digest;
    QString Failure;
};

namespace {

// Two independent 64-bit hashes of the file's bytes, taken block by block as the content hands
// them over (the same text always comes in the same blocks): a text edited back to the bytes
// last written matches them, and no other text does in practice.
QByteArray DigestOf(const TFileContent &content)
{
    size_t first = 0x9e3779b97f4a7c15;
    size_t second = 0xc2b2ae3d27d4eb4f;
    content.Produce([&](QByteArrayView block) {
        first = qHashBits(block.data(), size_t(block.size()), first);
        second = qHashBits(block.data(), size_t(block.size()), second);
        return true;
    });
    QByteArray digest;
    digest.append(reinterpret_cast<const char *>(&first), sizeof first);
    digest.append(reinterpret_cast<const char *>(&second), sizeof second);
    const qint64 size = content.Size;
    digest.append(reinterpret_cast<const char *>(&size), sizeof size);
    return digest;
}

// Runs a write that may change the target, keeping the target's sight whatever the outcome.
template <class Write> void Watched(std::optional<TFileSight> &after, Write &&write)
{
    TFileSight written;
    const auto keep = [&] {
        if (written != TFileSight())
            after = written;
    };
    try {
        write(written);
    } catch (...) {
        keep();
        throw;
    }
    keep();
}

} // namespace

TAutoSaver::TAutoSaver(TEditControl *editor, QObject *parent)
    : QObject(parent), FEditor(editor), FWriter(new TBackgroundWriter(this))
{
    connect(FEditor, &TEditControl::OnChange, this, [this] { ++FRevision; });
}

TAutoSaver::~TAutoSaver()
{
    // The writer goes first: its outcomes call back into this object.
    delete FWriter;
}

QString TAutoSaver::ChangedMessage(const QString &path)
{
    return FormatMessage(
        "The file %s was changed by another program; auto-save is paused until you save it", path);
}

void TAutoSaver::Tick(const QString &target)
{
    const bool knowsTarget = FKnown.Path == target;
    TAutoSaveFacts facts;
    facts.SettingsApplied = FSettingsApplied;
    facts.EditorHoldsTarget = FEditorHoldsTarget && knowsTarget;
    facts.Paused = FPaused;
    facts.BoxOpen = FBoxOpen;
    facts.WritePending = FWriter->IsBusy(target);
    facts.TextUnchanged = knowsTarget && FKnown.Revision == FRevision;
    if (DecideTick(facts) != TTickAction::Write)
        return;

    // Only a snapshot of the text is taken here (no text is copied); the file's bytes, made a
    // block at a time, the checks and the disk work happen on the writer's thread, so a tick
    // never holds up typing or painting, and no write needs the whole file in one buffer.
    auto outcome = std::make_shared<TJobOutcome>();
    FWriter->Queue(
        target,
        [outcome, target, text = FEditor->Snapshot(), known = FKnown]() mutable {
            WriteTick(target, std::move(text), known, *outcome);
        },
        [this, outcome, session = FSession, revision = FRevision](const QString &failure) {
            outcome->Failure = failure;
            TickDone(session, revision, *outcome);
        });
}

void TAutoSaver::WriteTick(const QString &path, TTextSnapshot text, const TKnownTarget &known,
                           TJobOutcome &outcome)
{
    if (known.Unsure) {
        outcome.Kind = TJobOutcome::TKind::Changed;
        return;
    }
    const TFileContent bytes = text.FileContent();
    outcome.Digest = DigestOf(bytes);
    if (!known.Digest.isEmpty() && known.Digest == outcome.Digest) {
        outcome.Kind = TJobOutcome::TKind::Unchanged;
        return;
    }
    std::optional<TFileSight> expected = known.Sight;
    if (!expected) {
        // The path could not be followed when it was last seen: it may be written while it
        // still leads to no file.
        expected = LookAtFile(path);
        if (expected && expected->Exists) {
            outcome.Kind = TJobOutcome::TKind::Changed;
            return;
        }
    }
    Watched(outcome.After, [&](TFileSight &written) {
        if (!expected)
            WriteDocumentFile(path, bytes, &written); // fails as the path cannot be followed
        else if (!WriteDocumentFileIfUnchanged(path, bytes, *expected, &written))
            outcome.Kind = TJobOutcome::TKind::Changed;
    });
}

void TAutoSaver::TickDone(quint64 session, quint64 revision, const TJobOutcome &outcome)
{
    // The editor moved on to another file, or saved, since: only a failure still counts, and it
    // says nothing about the writes to come.
    if (session != FSession) {
        if (!outcome.Failure.isEmpty() && !FBoxOpen && !TExitGuard::Ending())
            ShowBox(outcome.Failure);
        return;
    }
    if (outcome.After) {
        FKnown.Sight = outcome.After;
        // A write that failed on the way leaves a file that holds neither text.
        if (!outcome.Failure.isEmpty()) {
            FKnown.Revision.reset();
            FKnown.Digest.clear();
        }
    }
    if (!outcome.Failure.isEmpty()) {
        ReportFailure(outcome.Failure);
        return;
    }
    switch (outcome.Kind) {
    case TJobOutcome::TKind::Written:
        FKnown.Revision = revision;
        FKnown.Digest = outcome.Digest;
        FFailureShown = false;
        break;
    case TJobOutcome::TKind::Unchanged:
        FKnown.Revision = revision;
        break;
    case TJobOutcome::TKind::Changed:
        Pause(FKnown.Path);
        break;
    }
}

void TAutoSaver::Pause(const QString &path)
{
    FPaused = true;
    if (!FBoxOpen && !TExitGuard::Ending())
        ShowBox(ChangedMessage(path));
}

void TAutoSaver::ReportFailure(const QString &message)
{
    if (FFailureShown || FBoxOpen || TExitGuard::Ending())
        return;
    FFailureShown = true;
    ShowBox(message);
}

void TAutoSaver::ShowBox(const QString &message)
{
    FBoxOpen = true;
    Application->ShowException(message);
    FBoxOpen = false;
}

void TAutoSaver::LoadingTarget(const QString &path)
{
    ++FSession;
    FEditorHoldsTarget = false;
    FFailureShown = false;
    WaitForLane(path);
    FBeforeLoad = LookAtFile(path);
}

void TAutoSaver::TargetLoaded(const QString &path)
{
    const std::optional<TFileSight> after = LookAtFile(path);
    FKnown = TKnownTarget();
    FKnown.Path = path;
    FKnown.Sight = after;
    // Another program changed the file while it was read: the editor may hold neither text.
    FKnown.Unsure = after != FBeforeLoad;
    FKnown.Revision = FRevision;
    FEditorHoldsTarget = true;
    FPaused = false;
}

void TAutoSaver::LoadingOther(const QString &path)
{
    ++FSession;
    FEditorHoldsTarget = false;
    WaitForLane(path);
}

bool TAutoSaver::WaitForLane(const QString &path)
{
    if (!FWriter->IsBusy(path))
        return true;
    auto wait = std::make_shared<TWindowWait>();
    FWriter->Queue(
        path, [] {}, [wait](const QString &) { wait->Finish(); });
    return wait->Run();
}

bool TAutoSaver::Save(const QString &path)
{
    ++FSession;
    FFailureShown = false;
    // The user chose this file for the editor's text: auto-save may write it from now on.
    FEditorHoldsTarget = true;
    const quint64 revision = FRevision;
    auto outcome = std::make_shared<TJobOutcome>();
    auto wait = std::make_shared<TWindowWait>();
    FWriter->Queue(
        path,
        [outcome, path, text = FEditor->Snapshot()]() mutable {
            outcome->Before = LookAtFile(path);
            const TFileContent bytes = text.FileContent();
            outcome->Digest = DigestOf(bytes);
            Watched(outcome->After,
                    [&](TFileSight &written) { WriteDocumentFile(path, bytes, &written); });
        },
        [outcome, wait](const QString &failure) {
            outcome->Failure = failure;
            wait->Finish();
        });
    if (!wait->Run())
        return false;

    FKnown = TKnownTarget();
    FKnown.Path = path;
    FKnown.Sight = outcome->After ? outcome->After : outcome->Before;
    if (!outcome->Failure.isEmpty()) {
        // The Save's own box tells of the failure; the ticks after it try again without one.
        FFailureShown = true;
        throw EFailure(outcome->Failure);
    }
    FKnown.Revision = revision;
    FKnown.Digest = outcome->Digest;
    FPaused = false;
    return true;
}

void TAutoSaver::WaitForWrites()
{
    FWriter->WaitForIdle();
    QCoreApplication::sendPostedEvents(FWriter);
}
