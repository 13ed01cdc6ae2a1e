#include "core/temporaryfiles.h"

#include <QByteArray>

#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

struct TTemporary
{
    int Directory;
    QByteArray Name;
};

struct TRegistry
{
    std::mutex Mutex;
    std::vector<TTemporary> Files;
    bool Abandoned = false;
};

// Never destroyed: the end of the program may still need it after static objects are gone.
TRegistry &Registry()
{
    static TRegistry *registry = new TRegistry;
    return *registry;
}

} // namespace

namespace TemporaryFiles {

bool Add(int directory, const QByteArray &name)
{
    TRegistry &registry = Registry();
    std::lock_guard lock(registry.Mutex);
    if (registry.Abandoned)
        return false;
    const int copy = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    registry.Files.push_back({copy, name});
    return true;
}

bool Abandoned()
{
    TRegistry &registry = Registry();
    std::lock_guard lock(registry.Mutex);
    return registry.Abandoned;
}

void Forget(const QByteArray &name)
{
    TRegistry &registry = Registry();
    std::lock_guard lock(registry.Mutex);
    const auto found = std::find_if(registry.Files.begin(), registry.Files.end(),
                                    [&](const TTemporary &file) { return file.Name == name; });
    if (found == registry.Files.end())
        return;
    ::close(found->Directory);
    registry.Files.erase(found);
}

void Abandon()
{
    TRegistry &registry = Registry();
    std::lock_guard lock(registry.Mutex);
    registry.Abandoned = true;
    // A save that renames its file at this very moment either finds it gone (and fails, leaving
    // the old file) or has renamed it already (and this finds nothing): the target is whole
    // either way.
    for (const TTemporary &file : registry.Files) {
        ::unlinkat(file.Directory, file.Name.constData(), 0);
        ::close(file.Directory);
    }
    registry.Files.clear();
}

} // namespace TemporaryFiles
