#pragma once

#include <chrono>

// Ends the program in good order while files are still being written: at the normal end of the
// event loop (the window closed, the session ended), on SIGTERM, SIGHUP or SIGINT, and when the
// display connection is lost (the toolkit then calls exit()).
//
// A termination signal ends the program as a logoff does once the close question has been
// answered, without asking: the event loop ends, nothing is saved. Writes under way then get up
// to Bound to finish, while a small window (or, without a display, a line on standard error)
// names the files waited for. Writes that have not finished by then are given up: the temporary
// files they made are removed and the process ends at once, leaving each target as it was.
// A second signal gives them up at once. Because every save replaces its target by a rename,
// each file is whole either way, its old text or its new one.
class TExitGuard
{
public:
    static constexpr std::chrono::seconds Bound{10};

    // Installs the signal handlers and the exit-time wait. Once, after the application object.
    static void Install();

    // Whether the program has been asked to end by a signal (also before the event loop ran).
    static bool EndRequested();
    // Whether the program is ending: the event loop is over or a signal has come. Outcomes of
    // writes that arrive then are no longer shown in boxes.
    static bool Ending();

    // After the event loop: waits for the writes under way, showing which files, and gives them
    // up after Bound, ending the process at once with a failure status.
    static void FinishWrites();
};
