#pragma once

// What the benchmarks that watch another program's window ask of the process and of the X
// server: the clock, the process's CPU time, a window's process, and ending it.

#include <xcb/xcb.h>

#include <sys/types.h>

namespace ProcessWatch {

// Milliseconds of the monotonic clock.
double NowMs();
// User plus system time of the whole process in clock ticks, -1 once it is gone.
long long CpuTicks(pid_t pid);
// The time the process's threads have run on a processor, in milliseconds (the scheduler's own
// count, in nanoseconds, not clock ticks): all of them, and the first (the one with the process's
// id, which runs a Qt program's event loop). -1 once the process is gone.
struct TThreadsCpu
{
    double AllMs = -1;
    double MainMs = -1;
};
TThreadsCpu ThreadsCpu(pid_t pid);
xcb_atom_t Atom(xcb_connection_t *connection, const char *name);
// The _NET_WM_PID of a window, 0 when it has none.
pid_t WindowPid(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t pidAtom);
// SIGTERM, and SIGKILL when the process has not ended within two seconds.
void Stop(pid_t pid);

} // namespace ProcessWatch
