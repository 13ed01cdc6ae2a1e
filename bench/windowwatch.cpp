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

double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// User plus system time of the whole process in clock ticks, -1 once it is gone.
long long CpuTicks(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return -1;
    char buffer[1024];
    const size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[length] = '\0';
    // The command name in parentheses may hold blanks; the fields are counted after it.
    const char *p = std::strrchr(buffer, ')');
    if (!p)
        return -1;
    long long utime = 0;
    long long stime = 0;
    // Fields 3..13 are skipped; 14 and 15 are utime and stime.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime,
                    &stime) != 2)
        return -1;
    return utime + stime;
}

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

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The _NET_WM_PID of a window, 0 when it has none.
pid_t WindowPid(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t pidAtom)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    pid_t pid = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        pid = pid_t(*static_cast<uint32_t *>(xcb_get_property_value(reply)));
    std::free(reply);
    return pid;
}

void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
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
