#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// The file named on the command line: the first argument that is not empty, as raw bytes.
// Further arguments are ignored; with none, the result is empty.
QByteArray CommandLineFile(const QByteArrayList &arguments);

// What a start asks for. "--help" and "--version" as the file (the first argument that is not
// empty) ask for the usage or the version on standard output instead of a window, unless a file
// of that name exists in the current directory: that one is loaded like any other. Any directory
// entry of the name counts as a file (a folder or a dangling link is then reported as a file that
// cannot be opened), so a start that loaded a file before still does.
enum class TCommandLineRequest
{
    Edit,    // open the window, loading the file if one is named
    Usage,   // print CommandLineUsage() and end
    Version, // print CommandLineVersion() and end
};

TCommandLineRequest CommandLineRequest(const QByteArrayList &arguments);

// The text printed for --help, one line break at the end.
QString CommandLineUsage();
// The text printed for --version: the program's name and the version given, with a line break.
QString CommandLineVersion(const QString &version);
