// Starts a program and reports how long it takes until its window is mapped and until the process
// has gone idle afterwards, with its peak resident size at that moment.
//
//   bench_windowwatch [--quiet MS] [--timeout S] PROGRAM [ARG...]
//
// Prints one line: "map_ms=... idle_ms=... hwm_kib=... rss_kib=... cpu_ms=...", times counted
// from just before the program is started. The window is the first top-level window of the
// display (DISPLAY) that is mapped and whose _NET_WM_PID names the program; there must be no window
// manager, so that top-level windows are children of the root window. The process counts as idle
// once its CPU time (user and system, all threads, from /proc/PID/stat) has not grown for the
// quiet time (250 ms unless told); idle_ms is when it last grew. /proc counts CPU time in clock
// ticks, so idle_ms can be early by up to one tick (10 ms). The program is ended by its id.

#include "processwatch.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ProcessWatch;

long StatusKib(pid_t pid, const char *key)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return -1;
    char line[256];
    long value = -1;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            value = std::atol(line + keyLength + 1);
            break;
        }
    }
    std::fclose(file);
    return value;
}

int Usage()
{
    std::fprintf(stderr, "usage: bench_windowwatch [--quiet MS] [--timeout S] PROGRAM [ARG...]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    double quietMs = 250;
    double timeoutMs = 120000;
    int first = 1;
    while (first + 1 < argc && argv[first][0] == '-') {
        if (std::strcmp(argv[first], "--quiet") == 0)
            quietMs = std::atof(argv[first + 1]);
        else if (std::strcmp(argv[first], "--timeout") == 0)
            timeoutMs = std::atof(argv[first + 1]) * 1e3;
        else
            return Usage();
        first += 2;
    }
    if (first >= argc)
        return Usage();

    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "bench_windowwatch: cannot connect to the display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Checked, so that the mask is in force before the program starts.
    xcb_generic_error_t *error = xcb_request_check(
        connection,
        xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::fprintf(stderr, "bench_windowwatch: cannot watch the root window\n");
        return 1;
    }

    const double start = NowMs();
    const pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "bench_windowwatch: cannot run %s: %s\n", argv[first],
                     std::strerror(errno));
        _exit(127);
    }

    double mapped = -1;
    long long cpu = -1;
    double lastGrowth = 0;
    pollfd display{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        const double now = NowMs();
        if (now - start > timeoutMs) {
            std::fprintf(stderr, "bench_windowwatch: no idle window within the time limit\n");
            Stop(pid);
            return 1;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "bench_windowwatch: the program ended early\n");
            return 1;
        }
        while (mapped < 0) {
            xcb_generic_event_t *event = xcb_poll_for_event(connection);
            if (!event)
                break;
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                const double at = NowMs();
                if (!map->override_redirect && WindowPid(connection, map->window, pidAtom) == pid)
                    mapped = at;
            }
            std::free(event);
        }
        if (mapped >= 0) {
            const long long ticks = CpuTicks(pid);
            if (ticks != cpu) {
                cpu = ticks;
                lastGrowth = now;
            } else if (now - std::max(lastGrowth, mapped) >= quietMs) {
                break;
            }
            usleep(2000);
        } else {
            poll(&display, 1, 2);
        }
    }

    const long hwm = StatusKib(pid, "VmHWM");
    const long rss = StatusKib(pid, "VmRSS");
    const double idle = std::max(lastGrowth, mapped);
    std::printf("map_ms=%.1f idle_ms=%.1f hwm_kib=%ld rss_kib=%ld cpu_ms=%lld\n", mapped - start,
                idle - start, hwm, rss, cpu * 1000 / sysconf(_SC_CLK_TCK));
    std::fflush(stdout);
    Stop(pid);
    xcb_disconnect(connection);
    return 0;
}
