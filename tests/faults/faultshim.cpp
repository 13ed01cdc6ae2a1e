// A preload library that makes one chosen system call fail, stop short or kill the process, so
// that the fault tests can hit each step of a save exactly. It only touches calls on files under
// one directory, so that the toolkit's own pipes and sockets go untouched.
//
// Settings, from the environment:
//   BS_FAULT_DIR     only calls on files under this directory count (required)
//   BS_FAULT_CALL    write, fsync, close, rename, link, ftruncate or read; fsync also stands for
//                    fdatasync, rename for renameat, link for linkat (a file given a name in
//                    the directory), and close counts only descriptors open for writing
//   BS_FAULT_NTH     the first call that the fault hits, counting from 1 (default 1)
//   BS_FAULT_TIMES   how many calls from there on it hits (default 1; 0 means all)
//   BS_FAULT_ACTION  fail (return -1 with BS_FAULT_ERRNO), kill-before, kill-after
//                    (SIGKILL to the program before or after the real call, as kill -9 of its
//                    process id does: a helper process of the program that makes the call goes
//                    on), short (write moves half), note (the call goes ahead and is only
//                    logged, for a test that counts them), or
//                    stall (the call waits, as on a disk that stopped answering, until the file
//                    BS_FAULT_RELEASE exists, or for good without it, and then goes ahead)
//   BS_FAULT_RELEASE the file whose appearance ends a stall
//   BS_FAULT_ERRNO   a number or one of ENOSPC, EIO, EDQUOT, EFBIG, EINTR, EPERM, EACCES, EROFS
//   BS_FAULT_CHUNK   every write under the directory moves at most this many bytes (noted
//                    in the log once)
//   BS_FAULT_LOG     a line goes here each time the fault hits, so a test knows it did
//   BS_FAULT_NO_TMPFILE  when 1, the directory's file system has no files without a name: an
//                    open with O_TMPFILE there fails with EOPNOTSUPP, whatever the fault
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace {

enum class TAction
{
    Fail,
    KillBefore,
    KillAfter,
    Short,
    Stall,
    Note
};

struct TSettings
{
    bool Loaded = false;
    char Directory[PATH_MAX] = {};
    size_t DirectoryLength = 0;
    char Call[32] = {};
    long Nth = 1;
    long Times = 1;
    TAction Action = TAction::Fail;
    int Error = EIO;
    long Chunk = 0;
    char Log[PATH_MAX] = {};
    char Release[PATH_MAX] = {};
    bool NoTmpfile = false;
    // The program's own process, which a kill ends.
    pid_t Program = 0;
};

TSettings Settings;
std::atomic<long> Counter{0};

template <class F> F Real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int ErrorNumber(const char *text)
{
    static const struct
    {
        const char *Name;
        int Value;
    } names[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},
                 {"EINTR", EINTR},   {"EPERM", EPERM}, {"EACCES", EACCES}, {"EROFS", EROFS}};
    for (const auto &entry : names) {
        if (std::strcmp(entry.Name, text) == 0)
            return entry.Value;
    }
    return std::atoi(text);
}

void CopyEnv(const char *name, char *into, size_t size)
{
    const char *value = std::getenv(name);
    if (value)
        std::snprintf(into, size, "%s", value);
}

const TSettings &Load()
{
    if (Settings.Loaded)
        return Settings;
    CopyEnv("BS_FAULT_DIR", Settings.Directory, sizeof Settings.Directory);
    Settings.DirectoryLength = std::strlen(Settings.Directory);
    CopyEnv("BS_FAULT_CALL", Settings.Call, sizeof Settings.Call);
    CopyEnv("BS_FAULT_LOG", Settings.Log, sizeof Settings.Log);
    CopyEnv("BS_FAULT_RELEASE", Settings.Release, sizeof Settings.Release);
    if (const char *nth = std::getenv("BS_FAULT_NTH"))
        Settings.Nth = std::atol(nth);
    if (const char *times = std::getenv("BS_FAULT_TIMES"))
        Settings.Times = std::atol(times);
    if (const char *chunk = std::getenv("BS_FAULT_CHUNK"))
        Settings.Chunk = std::atol(chunk);
    if (const char *none = std::getenv("BS_FAULT_NO_TMPFILE"))
        Settings.NoTmpfile = std::strcmp(none, "1") == 0;
    if (const char *error = std::getenv("BS_FAULT_ERRNO"))
        Settings.Error = ErrorNumber(error);
    if (const char *action = std::getenv("BS_FAULT_ACTION")) {
        if (std::strcmp(action, "kill-before") == 0)
            Settings.Action = TAction::KillBefore;
        else if (std::strcmp(action, "kill-after") == 0)
            Settings.Action = TAction::KillAfter;
        else if (std::strcmp(action, "short") == 0)
            Settings.Action = TAction::Short;
        else if (std::strcmp(action, "stall") == 0)
            Settings.Action = TAction::Stall;
        else if (std::strcmp(action, "note") == 0)
            Settings.Action = TAction::Note;
    }
    Settings.Loaded = true;
    return Settings;
}

bool Under(const char *path)
{
    const TSettings &settings = Load();
    return settings.DirectoryLength > 0 && path &&
           std::strncmp(path, settings.Directory, settings.DirectoryLength) == 0 &&
           (path[settings.DirectoryLength] == '/' || path[settings.DirectoryLength] == 0);
}

// The path a descriptor stands for, into path; false when it has none.
bool PathOf(int fd, char (&path)[PATH_MAX])
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = 0;
    return true;
}

bool FdUnder(int fd)
{
    char path[PATH_MAX];
    return PathOf(fd, path) && Under(path);
}

// A name relative to a directory descriptor, as the *at() calls take it.
bool AtUnder(int directory, const char *name)
{
    if (!name)
        return false;
    if (name[0] == '/' || directory == AT_FDCWD)
        return Under(name);
    char path[PATH_MAX];
    if (!PathOf(directory, path))
        return false;
    const size_t length = std::strlen(path);
    std::snprintf(path + length, sizeof path - length, "/%s", name);
    return Under(path);
}

void Note(const char *call, long number, const char *what)
{
    const TSettings &settings = Load();
    if (!settings.Log[0])
        return;
    static auto realOpen = Real<int (*)(const char *, int, ...)>("open");
    static auto realWrite = Real<ssize_t (*)(int, const void *, size_t)>("write");
    static auto realClose = Real<int (*)(int)>("close");
    const int fd = realOpen(settings.Log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char line[128];
    const int length = std::snprintf(line, sizeof line, "%s #%ld %s\n", call, number, what);
    (void)realWrite(fd, line, size_t(length));
    realClose(fd);
}

// Whether this call of the chosen kind is one the fault hits; counts it either way.
bool Hits(const char *call)
{
    const TSettings &settings = Load();
    if (std::strcmp(settings.Call, call) != 0)
        return false;
    const long number = ++Counter;
    const bool hit =
        number >= settings.Nth && (settings.Times == 0 || number < settings.Nth + settings.Times);
    if (hit) {
        static const char *const names[] = {"fail",  "kill-before", "kill-after",
                                            "short", "stall",       "note"};
        Note(call, number, names[int(settings.Action)]);
    }
    return hit;
}

// Kills the program. Called in the program's process, it does not return; called in a helper
// process that the program started, the helper goes on, as it does when the program is killed.
void Kill()
{
    ::kill(Settings.Program, SIGKILL);
    if (::getpid() != Settings.Program)
        return;
    for (;;)
        ::pause();
}

// Waits as a call on a stalled disk does, until the release file appears.
void Stall(const char *call)
{
    for (;;) {
        if (Settings.Release[0] && ::access(Settings.Release, F_OK) == 0)
            break;
        ::usleep(20 * 1000);
    }
    Note(call, Counter.load(), "released");
}

// Runs the real call, or the fault in its place, for a call that the fault may hit.
template <class Call> auto Faulted(const char *name, Call &&real) -> decltype(real())
{
    if (!Hits(name))
        return real();
    switch (Settings.Action) {
    case TAction::KillBefore:
        Kill();
        return real();
    case TAction::KillAfter: {
        const auto result = real();
        Kill();
        return result;
    }
    case TAction::Stall:
        Stall(name);
        return real();
    case TAction::Note:
        return real();
    case TAction::Fail:
    case TAction::Short:
        break;
    }
    errno = Settings.Error;
    return -1;
}

// Read once at load, before any thread of the program runs.
[[gnu::constructor]] void LoadAtStart()
{
    Load();
    Settings.Program = ::getpid();
}

} // namespace

extern "C" {

ssize_t write(int fd, const void *data, size_t size)
{
    static auto real = Real<ssize_t (*)(int, const void *, size_t)>("write");
    if (!FdUnder(fd))
        return real(fd, data, size);
    const TSettings &settings = Load();
    if (settings.Chunk > 0 && size > size_t(settings.Chunk)) {
        size = size_t(settings.Chunk);
        static std::atomic<bool> noted{false};
        if (!noted.exchange(true))
            Note("write", 0, "cut to the chunk size");
    }
    if (settings.Action == TAction::Short && Hits("write"))
        return real(fd, data, size > 1 ? size / 2 : size);
    if (settings.Action == TAction::Short)
        return real(fd, data, size);
    return Faulted("write", [&] { return real(fd, data, size); });
}

int fsync(int fd)
{
    static auto real = Real<int (*)(int)>("fsync");
    if (!FdUnder(fd))
        return real(fd);
    return Faulted("fsync", [&] { return real(fd); });
}

int fdatasync(int fd)
{
    static auto real = Real<int (*)(int)>("fdatasync");
    if (!FdUnder(fd))
        return real(fd);
    return Faulted("fsync", [&] { return real(fd); });
}

// A failed close still closes the descriptor, as the kernel does for a deferred write error.
// Only descriptors open for writing count: the toolkit's file dialog reads the same directory.
int close(int fd)
{
    static auto real = Real<int (*)(int)>("close");
    const int mode = ::fcntl(fd, F_GETFL);
    if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY || !FdUnder(fd))
        return real(fd);
    if (!Hits("close"))
        return real(fd);
    if (Settings.Action == TAction::KillBefore)
        Kill();
    const int result = real(fd);
    if (Settings.Action == TAction::KillAfter)
        Kill();
    if (Settings.Action == TAction::KillBefore || Settings.Action == TAction::KillAfter)
        return result;
    errno = Settings.Error;
    return -1;
}

int ftruncate(int fd, off_t length)
{
    static auto real = Real<int (*)(int, off_t)>("ftruncate");
    if (!FdUnder(fd))
        return real(fd, length);
    return Faulted("ftruncate", [&] { return real(fd, length); });
}

int rename(const char *from, const char *to)
{
    static auto real = Real<int (*)(const char *, const char *)>("rename");
    if (!Under(to))
        return real(from, to);
    return Faulted("rename", [&] { return real(from, to); });
}

int renameat(int fromDirectory, const char *from, int toDirectory, const char *to)
{
    static auto real = Real<int (*)(int, const char *, int, const char *)>("renameat");
    if (!AtUnder(toDirectory, to))
        return real(fromDirectory, from, toDirectory, to);
    return Faulted("rename", [&] { return real(fromDirectory, from, toDirectory, to); });
}

int linkat(int fromDirectory, const char *from, int toDirectory, const char *to, int flags)
{
    static auto real = Real<int (*)(int, const char *, int, const char *, int)>("linkat");
    if (!AtUnder(toDirectory, to))
        return real(fromDirectory, from, toDirectory, to, flags);
    return Faulted("link", [&] { return real(fromDirectory, from, toDirectory, to, flags); });
}

int openat(int directory, const char *path, int flags, ...)
{
    static auto real = Real<int (*)(int, const char *, int, ...)>("openat");
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && Load().NoTmpfile && AtUnder(directory, path)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(directory, path, flags, mode);
}

ssize_t read(int fd, void *data, size_t size)
{
    static auto real = Real<ssize_t (*)(int, void *, size_t)>("read");
    // Only the reads of the chosen kind look at the descriptor: the toolkit reads often.
    if (std::strcmp(Load().Call, "read") != 0 || !FdUnder(fd))
        return real(fd, data, size);
    return Faulted("read", [&] { return real(fd, data, size); });
}

} // extern "C"
