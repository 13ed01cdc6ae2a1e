#include "about/aboutbox.h"

#include "framework/formgeometry.h"
#include "resources/images.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>

TAboutBox *AboutBox = nullptr;

namespace {

QLabel *MakeLabel(const QString &text, QWidget *parent, const TFormScale &scale, int left, int top)
{
    auto *label = new QLabel(text, parent);
    label->adjustSize();
    label->move(scale(left), scale(top));
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    const TFormScale scale(font());
    setFixedSize(scale.Size(298, 161));

    // A lowered outer and a raised inner bevel, one pixel each: Qt draws that as a sunken box.
    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);
    Panel1->setGeometry(scale.Rect(8, 8, 281, 113));

    // The icon keeps its own size; only its place is scaled.
    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setPixmap(Images::ProgramIconPixmap());
    ProgramIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ProgramIcon->setGeometry(scale.Rect(8, 8, 32, 32));

    ProductName = MakeLabel(QStringLiteral("Brackenscribe"), Panel1, scale, 56, 16);
    Version = MakeLabel(QStringLiteral("Version 1.22.02.97"), Panel1, scale, 56, 40);
    Copyright =
        MakeLabel(QStringLiteral("Free software under the MIT licence"), Panel1, scale, 56, 88);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(scale.Rect(112, 128, 75, 25));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    Label1 =
        MakeLabel(QStringLiteral("Written by the Brackenscribe developers"), Panel1, scale, 56, 64);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous() && !FPlaced) {
        CentreOnScreen(this);
        FPlaced = true;
    }
}

void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close the box; Enter presses OK.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
