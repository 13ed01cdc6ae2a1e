#include "framework/messagedialog.h"

#include "framework/dialogform.h"

#include <QMessageBox>
#include <QPushButton>

bool AskYesNo(const QString &text, const QString &caption)
{
    // No parent: the box is centred on the screen, not over a window.
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    SetFixedDialogBorder(&box);
    // Desktops order Yes and No differently (GNOME puts No first). Buttons of one role keep the
    // order they were added in under every desktop's layout, so "&Yes" always comes before "&No".
    QPushButton *yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::ActionRole);
    QPushButton *no = box.addButton(QStringLiteral("&No"), QMessageBox::ActionRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}
