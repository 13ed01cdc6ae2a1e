/*
 * Shows Qt's own font dialog starting from Font, and overwrites Font only on acceptance, so Cancel
 * keeps it.
 */
#include "framework/fontdialog.h"

#include <QFontDialog>

bool TFontDialog::Execute(QWidget *owner)
{
    QFontDialog dialog(Font, owner);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Font = dialog.selectedFont();
    return true;
}
