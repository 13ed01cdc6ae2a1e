/*
 * Keeps a caller waiting in a nested event loop until Finish or a quit ends it.
 */
#include "main/windowwait.h"

#include "framework/waitcursor.h"

#include <QEventLoop>

void TWindowWait::Finish()
{
    FFinished = true;
    if (FLoop)
        FLoop->quit();
}

bool TWindowWait::Run()
{
    if (FFinished)
        return true;
    const TWaitCursor wait;
    QEventLoop loop;
    FLoop = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop dies on return, so a later Finish must find no pointer to it.
    FLoop = nullptr;
    return FFinished;
}
