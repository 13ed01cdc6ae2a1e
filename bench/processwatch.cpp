/*
 * Reads a process's CPU use from /proc, asks the X server which process owns a window, and ends a
 * child process. The functions share no state: each opens, reads and closes its own source, so
 * they can be called in any order. Reads that fail come back as -1, or as 0 for the X lookups,
 * rather than as an error.
 */
#include "processwatch.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace ProcessWatch {

double NowMs()
{
    // Only differences between two calls mean anything; 5 s and 250000000 ns give 5250.0.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

long long CpuTicks(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return -1;
    char buffer[1024];
    const size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    // sscanf and strrchr need the terminator, for which fread left one byte free.
    buffer[length] = '\0';
    // The command name in parentheses may hold blanks; the fields are counted after it.
    const char *p = std::strrchr(buffer, ')');
    if (!p)
        return -1;
    // The last parenthesis is the one that counts: in "7 (a) b) S 1" the name is "a) b", and p + 2
    // lands on the state, field 3.
    long long utime = 0;
    long long stime = 0;
    // Fields 3..13 are skipped; 14 and 15 are utime and stime.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime,
                    &stime) != 2)
        return -1;
    return utime + stime;
}

namespace {

// The first field of a thread's schedstat: nanoseconds on a processor; -1 when unreadable.
double ThreadRunMs(const std::string &taskFolder)
{
    FILE *file = std::fopen((taskFolder + "/schedstat").c_str(), "r");
    if (!file)
        return -1;
    unsigned long long nanoseconds = 0;
    const bool read = std::fscanf(file, "%llu", &nanoseconds) == 1;
    std::fclose(file);
    return read ? double(nanoseconds) / 1e6 : -1;
}

} // namespace

TThreadsCpu ThreadsCpu(pid_t pid)
{
    TThreadsCpu cpu;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *folder = opendir(tasks.c_str());
    if (!folder)
        return cpu;
    double all = 0;
    while (const dirent *entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const double ms = ThreadRunMs(tasks + "/" + entry->d_name);
        if (ms < 0)
            continue; // a thread that ended meanwhile
        all += ms;
        if (std::atoll(entry->d_name) == pid)
            cpu.MainMs = ms;
    }
    closedir(folder);
    // Without the first thread's time the sum is dropped too, so both stay -1 together.
    if (cpu.MainMs >= 0)
        cpu.AllMs = all;
    return cpu;
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

pid_t WindowPid(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t pidAtom)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    pid_t pid = 0;
    // One 32-bit value is 4 bytes long; a window without the property gives length 0.
    if (reply && xcb_get_property_value_length(reply) == 4)
        pid = pid_t(*static_cast<uint32_t *>(xcb_get_property_value(reply)));
    std::free(reply);
    return pid;
}

void Stop(pid_t pid)
{
    // The process must be a child of the caller, since waitpid both notices its end and reaps it.
    // 200 rounds of 10 ms make the two seconds.
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace ProcessWatch
