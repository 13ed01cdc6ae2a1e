#pragma once

#include <utility>

// Runs one event handler of the program. A failure thrown inside it ends the handler there and
// is shown in the central error box; nothing ever crosses the event loop.
void RunHandler(void (*body)(void *), void *context) noexcept;

template <class Body>
void RunHandler(Body &&body) noexcept
{
    RunHandler([](void *context) { (*static_cast<Body *>(context))(); },
               const_cast<void *>(static_cast<const void *>(&body)));
}

// A slot for connect() that runs a window's handler method under the guard, whatever the
// signal's arguments.
template <class Owner>
auto Handler(Owner *owner, void (Owner::*method)())
{
    return [owner, method](auto &&...) { RunHandler([owner, method] { (owner->*method)(); }); };
}
