#pragma once

#include "framework/formgeometry.h"

#include <QFont>

class QWidget;

// The standard font dialog. It starts from its own font, at first the window font, and after a
// confirmed choice from the font last chosen.
class TFontDialog
{
public:
    QFont Font = FormFont();

    // Runs the dialog modally; true when the user confirmed a font, which is then in Font.
    bool Execute(QWidget *owner);
};
