#pragma once

class QEventLoop;

// A wait for work on another thread that keeps the window painting: the event loop runs,
// without user input and with the wait cursor, until Finish is called or the program begins to
// end. Held by a shared pointer, since the work's done call may come after the wait was given
// up.
class TWindowWait
{
public:
    // On the window's thread.
    void Finish();
    // Whether Finish came (at once when it came before).
    bool Run();

private:
    bool FFinished = false;
    QEventLoop *FLoop = nullptr;
};
