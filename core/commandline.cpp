/*
 * Chooses what a start does from the first argument that counts: only an exact match with one of
 * two option words leads to a file system check, and the usage and version texts are returned, not
 * printed.
 */
#include "core/commandline.h"

#include <cerrno>
#include <sys/stat.h>

QByteArray CommandLineFile(const QByteArrayList &arguments)
{
    // For "", "--help", "a.txt" this gives "--help". The program's own name must not be in the
    // list, or it would be taken as the file.
    for (const QByteArray &argument : arguments)
        if (!argument.isEmpty())
            return argument;
    return {};
}

TCommandLineRequest CommandLineRequest(const QByteArrayList &arguments)
{
    const QByteArray file = CommandLineFile(arguments);
    TCommandLineRequest request = TCommandLineRequest::Edit;
    if (file == "--help")
        request = TCommandLineRequest::Usage;
    else if (file == "--version")
        request = TCommandLineRequest::Version;
    else
        return request;
    // The name as the kernel sees it, without following a link: a link of that name, even one
    // that leads nowhere, is what the user named.
    struct stat status;
    // Only ENOENT shows that the name is free; after another error, such as EACCES, the argument
    // still counts as a file.
    if (::lstat(file.constData(), &status) == 0 || errno != ENOENT)
        return TCommandLineRequest::Edit;
    return request;
}

QString CommandLineUsage()
{
    // The last sentence describes the lstat check in CommandLineRequest, so the two must change
    // together.
    return QStringLiteral(
        "Usage: brackenscribe [FILE]\n"
        "Edit program source files and other plain text in a window.\n"
        "\n"
        "FILE, the first argument that is not empty, is loaded at start, whatever it looks\n"
        "like; further arguments are ignored.\n"
        "\n"
        "  --help     show this text and end\n"
        "  --version  show the program's name and version and end\n"
        "\n"
        "Either is taken as a file when a file of that name exists in the current folder.\n");
}

QString CommandLineVersion(const QString &version)
{
    return QStringLiteral("Brackenscribe %1\n").arg(version);
}
