/*
 * Skips empty arguments and returns the first other one undecoded.
 */
#include "core/commandline.h"

QByteArray CommandLineFile(const QByteArrayList &arguments)
{
    for (const QByteArray &argument : arguments)
        if (!argument.isEmpty())
            return argument;
    return {};
}
