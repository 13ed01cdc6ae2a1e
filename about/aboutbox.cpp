#include "about/aboutbox.h"

#include "resources/images.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

TAboutBox *AboutBox = nullptr;

namespace {

constexpr int PanelWidth = 281;
// The texts keep as far from the panel's right edge as the icon keeps from its left one.
constexpr int TextRight = PanelWidth - 8;

} // namespace

TAboutBox::TAboutBox(QWidget *parent) : TDialogForm(parent, QStringLiteral("About"), 298, 161)
{
    const TFormScale &scale = Scale();

    // A lowered outer and a raised inner bevel, one pixel each: Qt draws that as a sunken box.
    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);
    Panel1->setGeometry(scale.Rect(8, 8, PanelWidth, 113));

    // The icon keeps its own size; only its place is scaled.
    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setPixmap(Images::ProgramIconPixmap());
    ProgramIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ProgramIcon->setGeometry(scale.Rect(8, 8, 32, 32));

    ProductName = MakeLabel(QStringLiteral("Brackenscribe"), Panel1, 56, 16, TextRight);
    Version =
        MakeLabel(QStringLiteral("Version " BRACKENSCRIBE_VERSION_TEXT), Panel1, 56, 40, TextRight);
    Copyright =
        MakeLabel(QStringLiteral("Free software under the MIT licence"), Panel1, 56, 88, TextRight);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setGeometry(scale.Rect(112, 128, 75, 25));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    Label1 = MakeLabel(QStringLiteral("Written by the Brackenscribe developers"), Panel1, 56, 64,
                       TextRight);
}
