#include "framework/messagedialog.h"

#include "framework/application.h"
#include "framework/dialogform.h"
#include "framework/formgeometry.h"

#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

namespace {

// A message box that belongs to a window, so that it stays above it, but is centred on the
// screen rather than over that window.
class TScreenCentredBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        // Qt places the box over its owner here, once it knows the box's size.
        QMessageBox::showEvent(event);
        if (!event->spontaneous())
            CentreOnScreen(this);
    }
};

} // namespace

bool AskYesNo(const QString &text, const QString &caption)
{
    TScreenCentredBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton,
                          Application->DialogOwner());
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
