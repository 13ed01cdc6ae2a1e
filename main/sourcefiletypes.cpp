/*
 * Supplies the caption and pattern pairs that the file dialogs use as their filter.
 */
#include "main/sourcefiletypes.h"

const QList<TFileFilter> &SourceFileTypes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Semicolons alone part the patterns, while captions add a space.
    static const QList<TFileFilter> types = {
        {QStringLiteral("Delphi File (*.pas; *.dpr)"), QStringLiteral("*.pas;*.dpr")},
        {QStringLiteral("Delphi Project (*.dpr)"), QStringLiteral("*.dpr")},
        {QStringLiteral("Delphi Unit (*.pas) "), QStringLiteral("*.pas")},
        {QStringLiteral("C++Builder Project (*.mak)"), QStringLiteral("*.mak")},
        {QStringLiteral("C++Builder Unit (*.cpp)"), QStringLiteral("*.cpp")},
        {QStringLiteral("C File (*.cpp; *.hpp; *.c; *.h)"), QStringLiteral("*.cpp;*.hpp;*.c;*.h")},
        {QStringLiteral("Form Files (*.dfm)"), QStringLiteral("*.dfm")},
        {QStringLiteral("Module Definition (*.def)"), QStringLiteral("*.def")},
        {QStringLiteral("All Files (*.*)"), QStringLiteral("*.*")},
    };
    return types;
}
