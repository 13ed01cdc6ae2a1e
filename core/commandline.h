#pragma once

#include <QByteArray>
#include <QByteArrayList>

// The file named on the command line: the first argument that is not empty, as raw bytes.
// Further arguments are ignored; with none, the result is empty.
QByteArray CommandLineFile(const QByteArrayList &arguments);
