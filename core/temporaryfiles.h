#pragma once

class QByteArray;

// The temporary files that saves in progress have made beside their targets, so that a program
// which must end before a save is done (a stalled disk at exit, a termination signal) removes
// them instead of leaving half-written files behind. A file without a name needs no removal; the
// temporary name it takes for the moment between its link and its rename is noted here too.
// Safe to call from any thread.
namespace TemporaryFiles {

// Notes a new temporary file, name in directory (a descriptor, which is duplicated). False once
// the program has given up its saves: the caller then removes the file itself and fails.
bool Add(int directory, const QByteArray &name);
// Whether the program has given up its saves (see Abandon).
bool Abandoned();
// The file was renamed over its target or removed.
void Forget(const QByteArray &name);
// Removes every temporary file noted and refuses new ones from then on; for the end of the
// program only. A removal can wait on a stalled disk like any other call there.
void Abandon();

} // namespace TemporaryFiles
