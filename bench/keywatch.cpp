// Times keys from the X server to the screen: starts a program, waits until its window is shown
// and the process is idle, gives the window the focus, and then presses a key through the X test
// extension again and again, each time timing how long until the window is first drawn into
// (the damage extension) wider than a blinking caret.
//
//   bench_keywatch [--setup KEYS] [--key KEY] [--count N] [--wide PX] [--trace] PROGRAM [ARG...]
//
// KEY is a character or an X key name ("a", "Next" for Page Down); KEYS are keys pressed once
// before the timed ones, with the process idle after them, each as [Control+]KEY, separated by
// commas ("Control+End"). --wide: the narrowest rectangle that counts as drawn (16 pixels unless
// told; a caret, blinking or moved, is drawn in a few pixels). --trace prints every rectangle
// drawn, with its time, on standard error.
//
// Prints one line: "median_ms=... min_ms=... max_ms=... keys=N cpu_ms=... main_cpu_ms=...
// times_ms=T,T,...", or fails when a key was not drawn within ten seconds. Times run from the
// moment the key press is sent to the arrival of the first rectangle drawn wide enough; the next
// key is pressed once nothing was drawn for the settle time (100 ms). cpu_ms is the time the
// program's threads ran on a processor, per key, from the first key pressed to the end of the
// last one's settle time (the caret's blinking included), main_cpu_ms that of its first thread:
// less at the mercy of the machine's load than the times. There must be no window manager, so
// that top-level windows are children of the root window. The program is ended by its id.

#include "processwatch.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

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
#include <vector>

namespace {

using namespace ProcessWatch;

// The key sym of a key's name: one printable ASCII character stands for itself.
uint32_t KeySym(const std::string &name)
{
    static const struct
    {
        const char *Name;
        uint32_t Sym;
    } names[] = {{"Return", 0xff0d}, {"BackSpace", 0xff08}, {"Home", 0xff50},   {"End", 0xff57},
                 {"Prior", 0xff55},  {"Next", 0xff56},      {"Down", 0xff54},   {"Up", 0xff52},
                 {"Right", 0xff53},  {"Left", 0xff51},      {"Control", 0xffe3}};
    if (name.size() == 1 && name[0] > 0x20 && name[0] < 0x7f)
        return uint32_t(name[0]);
    for (const auto &entry : names)
        if (name == entry.Name)
            return entry.Sym;
    return 0;
}

class TDisplay
{
public:
    xcb_connection_t *Connection = nullptr;
    xcb_window_t Root = 0;
    uint8_t DamageEvent = 0;

    bool Open()
    {
        int screenNumber = 0;
        Connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(Connection))
            return Fail("cannot connect to the display");
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(Connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        Root = screens.data->root;
        const xcb_query_extension_reply_t *damage =
            xcb_get_extension_data(Connection, &xcb_damage_id);
        const xcb_query_extension_reply_t *test = xcb_get_extension_data(Connection, &xcb_test_id);
        if (!damage || !damage->present || !test || !test->present)
            return Fail("the display lacks the DAMAGE or XTEST extension");
        DamageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(
            Connection, xcb_damage_query_version(Connection, 1, 1), nullptr));
        ReadKeyboard();
        return true;
    }

    // The key code that gives the key sym without modifiers, 0 when none does.
    xcb_keycode_t KeyCode(uint32_t sym) const
    {
        for (size_t k = 0; k < FSyms.size(); k += FPerCode)
            if (FSyms[k] == sym)
                return xcb_keycode_t(FFirstCode + k / FPerCode);
        return 0;
    }

    void Fake(uint8_t type, xcb_keycode_t code)
    {
        xcb_test_fake_input(Connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    // A round trip: every request sent before it has been carried out.
    void Sync()
    {
        std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
    }

    static bool Fail(const char *message)
    {
        std::fprintf(stderr, "bench_keywatch: %s\n", message);
        return false;
    }

private:
    void ReadKeyboard()
    {
        const xcb_setup_t *setup = xcb_get_setup(Connection);
        FFirstCode = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
            Connection, xcb_get_keyboard_mapping(Connection, FFirstCode, uint8_t(count)), nullptr);
        if (!reply)
            return;
        FPerCode = reply->keysyms_per_keycode;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
        FSyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
    }

    xcb_keycode_t FFirstCode = 0;
    size_t FPerCode = 1;
    std::vector<xcb_keysym_t> FSyms;
};

struct TStroke
{
    bool Control = false;
    xcb_keycode_t Code = 0;
};

bool ParseStroke(const TDisplay &display, const std::string &text, TStroke &stroke)
{
    std::string name = text;
    const std::string control = "Control+";
    if (name.compare(0, control.size(), control) == 0 && name.size() > control.size()) {
        stroke.Control = true;
        name = name.substr(control.size());
    }
    stroke.Code = display.KeyCode(KeySym(name));
    if (!stroke.Code) {
        std::fprintf(stderr, "bench_keywatch: no key gives \"%s\"\n", name.c_str());
        return false;
    }
    return true;
}

void Press(TDisplay &display, const TStroke &stroke, xcb_keycode_t controlCode)
{
    if (stroke.Control)
        display.Fake(XCB_KEY_PRESS, controlCode);
    display.Fake(XCB_KEY_PRESS, stroke.Code);
    display.Fake(XCB_KEY_RELEASE, stroke.Code);
    if (stroke.Control)
        display.Fake(XCB_KEY_RELEASE, controlCode);
}

int Usage()
{
    std::fprintf(stderr, "usage: bench_keywatch [--setup KEYS] [--key KEY] [--count N] [--wide PX] "
                         "[--trace] PROGRAM [ARG...]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string setup;
    std::string keyName = "a";
    int count = 30;
    int wide = 16;
    bool trace = false;
    int first = 1;
    while (first < argc && argv[first][0] == '-') {
        const std::string option = argv[first];
        if (option == "--trace") {
            trace = true;
            ++first;
            continue;
        }
        if (first + 1 >= argc)
            return Usage();
        if (option == "--setup")
            setup = argv[first + 1];
        else if (option == "--key")
            keyName = argv[first + 1];
        else if (option == "--count")
            count = std::atoi(argv[first + 1]);
        else if (option == "--wide")
            wide = std::atoi(argv[first + 1]);
        else
            return Usage();
        first += 2;
    }
    if (first >= argc || count < 1)
        return Usage();

    TDisplay display;
    if (!display.Open())
        return 1;
    TStroke key;
    if (!ParseStroke(display, keyName, key))
        return 1;
    std::vector<TStroke> setupStrokes;
    for (size_t at = 0; at < setup.size();) {
        size_t comma = setup.find(',', at);
        if (comma == std::string::npos)
            comma = setup.size();
        TStroke stroke;
        if (!ParseStroke(display, setup.substr(at, comma - at), stroke))
            return 1;
        setupStrokes.push_back(stroke);
        at = comma + 1;
    }
    const xcb_keycode_t controlCode = display.KeyCode(KeySym("Control"));

    xcb_connection_t *connection = display.Connection;
    const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (xcb_generic_error_t *error = xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, display.Root,
                                                             XCB_CW_EVENT_MASK, &mask))) {
        std::free(error);
        TDisplay::Fail("cannot watch the root window");
        return 1;
    }

    const pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "bench_keywatch: cannot run %s: %s\n", argv[first],
                     std::strerror(errno));
        _exit(127);
    }
    const auto fail = [pid](const char *message) {
        TDisplay::Fail(message);
        Stop(pid);
        return 1;
    };

    // The window, once mapped.
    xcb_window_t window = 0;
    const double start = NowMs();
    pollfd pollDisplay{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!window) {
        if (NowMs() - start > 120000)
            return fail("no window within two minutes");
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            TDisplay::Fail("the program ended early");
            return 1;
        }
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!map->override_redirect && WindowPid(connection, map->window, pidAtom) == pid)
                    window = map->window;
            }
            std::free(event);
        }
        poll(&pollDisplay, 1, 5);
    }

    // Idle: the CPU time has not grown for half a second.
    const auto waitIdle = [pid]() {
        long long cpu = -2;
        double lastGrowth = NowMs();
        const double begin = lastGrowth;
        for (;;) {
            const long long ticks = CpuTicks(pid);
            if (ticks < 0)
                return false;
            const double now = NowMs();
            if (ticks != cpu) {
                cpu = ticks;
                lastGrowth = now;
            } else if (now - lastGrowth >= 500) {
                return true;
            }
            if (now - begin > 600000)
                return false;
            usleep(5000);
        }
    };
    if (!waitIdle())
        return fail("the program did not go idle");

    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    display.Sync();
    usleep(200000);
    for (const TStroke &stroke : setupStrokes) {
        Press(display, stroke, controlCode);
        display.Sync();
        usleep(50000);
        if (!waitIdle())
            return fail("the program did not go idle after the set-up keys");
    }

    const xcb_damage_damage_t damage = xcb_generate_id(connection);
    xcb_damage_create(connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(connection);

    // Waits for drawing: until a rectangle at least `wide` across arrives (its time, or -1 after
    // the limit), or with wide 0 until nothing at all was drawn for the limit (returns 0).
    const auto waitDrawn = [&](int minimumWidth, double limitMs, double since) {
        double last = NowMs();
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                const double at = NowMs();
                if (event->response_type == display.DamageEvent) {
                    const auto *notify = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                    if (trace)
                        std::fprintf(stderr, "%8.2f ms: %dx%d at %d,%d\n", at - since,
                                     notify->area.width, notify->area.height, notify->area.x,
                                     notify->area.y);
                    last = at;
                    if (minimumWidth > 0 && notify->area.width >= minimumWidth) {
                        std::free(event);
                        return at;
                    }
                }
                std::free(event);
            }
            const double now = NowMs();
            if (minimumWidth > 0 && now - since > limitMs)
                return -1.0;
            if (minimumWidth == 0 && now - last >= limitMs)
                return 0.0;
            pollfd ready{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&ready, 1, 1);
        }
    };
    waitDrawn(0, 100, NowMs());

    std::vector<double> times;
    const TThreadsCpu cpuBefore = ThreadsCpu(pid);
    for (int k = 0; k < count; ++k) {
        // Timed from the moment the key press is sent.
        const double pressed = NowMs();
        Press(display, key, controlCode);
        xcb_flush(connection);
        const double drawn = waitDrawn(wide, 10000, pressed);
        if (drawn < 0)
            return fail("a key was not drawn within ten seconds");
        times.push_back(drawn - pressed);
        waitDrawn(0, 100, pressed);
    }
    const TThreadsCpu cpuAfter = ThreadsCpu(pid);
    const auto perKey = [count](double before, double after) {
        return before < 0 || after < 0 ? -1.0 : (after - before) / count;
    };
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    std::string all;
    for (const double time : times)
        all += (all.empty() ? "" : ",") + std::to_string(time);
    std::printf("median_ms=%.2f min_ms=%.2f max_ms=%.2f keys=%zu cpu_ms=%.3f main_cpu_ms=%.3f "
                "times_ms=%s\n",
                median, times.front(), times.back(), n, perKey(cpuBefore.AllMs, cpuAfter.AllMs),
                perKey(cpuBefore.MainMs, cpuAfter.MainMs), all.c_str());
    std::fflush(stdout);
    Stop(pid);
    xcb_disconnect(connection);
    return 0;
}
