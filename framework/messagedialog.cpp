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
    QPushButton *yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}
