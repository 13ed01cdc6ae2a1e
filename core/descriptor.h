#pragma once

#include <unistd.h>
#include <utility>

// Owns a file descriptor and closes it on every way out.
class TDescriptor
{
public:
    explicit TDescriptor(int fd) : FFd(fd) {}
    ~TDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;

    int Get() const { return FFd; }
    // Closes the one held and holds fd instead.
    void Reset(int fd)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = fd;
    }
    // Gives the descriptor up to the caller.
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};
