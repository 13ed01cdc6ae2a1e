#pragma once

#include <exception>
#include <utility>

class QString;

// The message the error box shows for a failure caught anywhere: an EFailure's own message,
// "Out of memory", a standard exception's text, or a fixed text for anything else. Every place
// that catches a failure maps it through this, so one failure reads the same wherever it is met.
QString FailureMessage(std::exception_ptr failure);

// Runs one event handler of the program. A failure thrown inside it ends the handler there and
// is shown in the central error box; nothing ever crosses the event loop.
void RunHandler(void (*body)(void *), void *context) noexcept;

template <class Body> void RunHandler(Body &&body) noexcept
{
    RunHandler([](void *context) { (*static_cast<Body *>(context))(); },
               const_cast<void *>(static_cast<const void *>(&body)));
}

// A slot for connect() that runs a window's handler method under the guard, whatever the
// signal's arguments.
template <class Owner> auto Handler(Owner *owner, void (Owner::*method)())
{
    return [owner, method](auto &&...) { RunHandler([owner, method] { (owner->*method)(); }); };
}
