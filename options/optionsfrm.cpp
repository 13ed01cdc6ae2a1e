/*
 * Builds the two-page settings dialog, previews the display choices and carries the fields' values
 * to the settings file. Every showing runs the callback held in FUpdateForm, and so does OK once
 * the values are stored, so loading and applying take one path. A change to any of the four
 * display fields repaints the sample label without touching the file. Because the callback is
 * static, it can be set before a dialog exists and is shared by all of them.
 */
#include "options/optionsfrm.h"

#include "core/numbers.h"
#include "framework/application.h"
#include "framework/combobox.h"
#include "framework/fonts.h"
#include "framework/formgeometry.h"
#include "framework/handlerguard.h"
#include "resources/images.h"
#include "settings/colourtable.h"
#include "settings/settingsfile.h"

#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

TOptionsFrm *OptionsFrm = nullptr;

namespace {

const QStringList MinuteItems = {"1", "2", "3",  "4",  "5",  "6",  "7",
                                 "8", "9", "10", "15", "30", "60", "120"};
const QStringList SizeItems = {"8",  "10", "12", "14", "16", "18",
                               "20", "22", "24", "26", "28", "30"};

// A drop-down field keeps its natural height; only its place and width are laid out.
TComboBox *MakeComboBox(QWidget *parent, const TFormScale &scale, int left, int top, int width)
{
    auto *box = new TComboBox(parent);
    const QRect place = scale.Rect(left, top, width, 0);
    box->setGeometry(place.left(), place.top(), place.width(), box->sizeHint().height());
    return box;
}

} // namespace

TOptionsFrm::TOptionsFrm(QWidget *parent) : TDialogForm(parent, QStringLiteral("Options"), 472, 300)
{
    const TFormScale &scale = Scale();

    TabbedNotebook = new QTabWidget(this);
    TabbedNotebook->setGeometry(0, 0, width(), height());
    // The pages start without a parent; addTab gives them to the notebook, which then owns them
    // together with the fields placed on them.
    auto *autoSavePage = new QWidget;
    auto *displayPage = new QWidget;
    TabbedNotebook->addTab(autoSavePage, QStringLiteral("Auto Save"));
    TabbedNotebook->addTab(displayPage, QStringLiteral("Display"));
    TabbedNotebook->setCurrentIndex(0);
    // Key presses meant for the tab bar go through eventFilter first, which gives the arrow keys
    // their wrap-round.
    TabbedNotebook->tabBar()->installEventFilter(this);

    // Each field before its label, which is measured against it.
    FontComboBox = MakeComboBox(displayPage, scale, 80, 8, 145);
    FontComboBox->SetSorted(true);
    Label1 = MakeLabel(QStringLiteral("&Editor Font :"), displayPage, 8, 8, FontComboBox);

    SizeComboBox = MakeComboBox(displayPage, scale, 80, 48, 145);
    SizeComboBox->SetItems(SizeItems);
    Label2 = MakeLabel(QStringLiteral("&Size :"), displayPage, 8, 48, SizeComboBox);

    DisplayPanel = new QFrame(displayPage);
    DisplayPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    DisplayPanel->setLineWidth(1);
    DisplayPanel->setGeometry(scale.Rect(8, 160, 449, 73));
    DisplayLabel = new QLabel(QStringLiteral("Display"), DisplayPanel);
    DisplayLabel->setAlignment(Qt::AlignCenter);
    // The preview paints its own background colour.
    DisplayLabel->setAutoFillBackground(true);
    auto *panelLayout = new QVBoxLayout(DisplayPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(DisplayLabel);

    // A child of the dialog, not of a page: it stands over the notebook on both pages.
    SaveBitBtn = new QPushButton(QIcon(Images::OkGlyphPixmap()), QStringLiteral("&OK"), this);
    SaveBitBtn->setIconSize(QSize(18, 18));
    SaveBitBtn->setGeometry(scale.Rect(384, 264, 75, 25));
    SaveBitBtn->setDefault(true);
    // The notebook fills the whole dialog, so the button shares its area and must be above it in
    // the stacking order to be seen and clicked.
    SaveBitBtn->raise();

    BColourComboBox = MakeComboBox(displayPage, scale, 120, 88, 145);
    // The items keep the table's order, so a field's ItemIndex is directly the colour index that
    // is previewed and stored.
    BColourComboBox->SetItems(ColourTable::Names());
    Label3 = MakeLabel(QStringLiteral("&Background Colour :"), displayPage, 8, 88, BColourComboBox);

    TColourComboBox = MakeComboBox(displayPage, scale, 120, 128, 145);
    TColourComboBox->SetItems(ColourTable::Names());
    Label4 = MakeLabel(QStringLiteral("&Text Colour :"), displayPage, 8, 128, TColourComboBox);

    AutoSave = new QCheckBox(QStringLiteral("&Auto Save"), autoSavePage);
    AutoSave->setGeometry(scale.Rect(8, 8, 97, 17));
    AutoSave->setChecked(false);
    MinuteComboBox = MakeComboBox(autoSavePage, scale, 112, 8, 49);
    MinuteComboBox->SetItems(MinuteItems);
    MinuteComboBox->SetText(QStringLiteral("1"));
    // The toggled signal is connected only further down, so nothing has matched this field to the
    // unchecked box yet; it is disabled by hand here.
    MinuteComboBox->setEnabled(false);

    // Each call puts its second widget right after its first, so the pairs form one chain and must
    // stay in this sequence. Without them the order of creation would count, and the OK button was
    // made before the colour fields.
    setTabOrder(TabbedNotebook->tabBar(), AutoSave);
    setTabOrder(AutoSave, MinuteComboBox);
    setTabOrder(MinuteComboBox, FontComboBox);
    setTabOrder(FontComboBox, SizeComboBox);
    setTabOrder(SizeComboBox, BColourComboBox);
    setTabOrder(BColourComboBox, TColourComboBox);
    setTabOrder(TColourComboBox, SaveBitBtn);

    // One handler serves all four fields: it rereads every one of them, so it need not know which
    // has changed.
    for (TComboBox *field : {FontComboBox, SizeComboBox, BColourComboBox, TColourComboBox})
        connect(field, &TComboBox::OnChange, this, Handler(this, &TOptionsFrm::SizeComboBoxChange));
    // Every change of the box's state, the program's included, runs the handler.
    connect(AutoSave, &QCheckBox::toggled, this, Handler(this, &TOptionsFrm::AutoSaveClick));
    // Connected without Handler, since OkClicked wraps only the storing step and must itself go on
    // to close the dialog.
    connect(SaveBitBtn, &QPushButton::clicked, this, &TOptionsFrm::OkClicked);
}

std::function<void()> TOptionsFrm::FUpdateForm;

// Replaces any earlier callback. An empty function is allowed and turns UpdateForm into a call
// that does nothing.
void TOptionsFrm::SetUpdateForm(std::function<void()> updateForm)
{
    FUpdateForm = std::move(updateForm);
}

void TOptionsFrm::UpdateForm()
{
    if (FUpdateForm)
        FUpdateForm();
}

void TOptionsFrm::FormShow()
{
    UpdateForm();
}

void TOptionsFrm::SizeComboBoxChange()
{
    QFont font = DisplayLabel->font();
    ApplyFontName(font, FontComboBox->Text());
    // The name reaches the label before the size text is converted, so it shows whatever the
    // conversion makes of that text.
    DisplayLabel->setFont(font);

    const QString size = SizeComboBox->Text();
    // An empty size field skips the conversion, and the sample keeps the size it already has.
    if (!size.isEmpty()) {
        ApplyFontSize(font, StrToInt(size));
        DisplayLabel->setFont(font);
    }

    QPalette palette = DisplayLabel->palette();
    // With nothing selected the index lies outside the table, so the sample falls back to black
    // text and, below, to a white background.
    palette.setColor(QPalette::WindowText, ColourTable::TextColour(TColourComboBox->ItemIndex()));
    DisplayLabel->setPalette(palette);
    palette.setColor(QPalette::Window, ColourTable::BackgroundColour(BColourComboBox->ItemIndex()));
    DisplayLabel->setPalette(palette);
}

void TOptionsFrm::AutoSaveClick()
{
    // Disabling leaves the text alone, so SaveBitBtnClick stores an interval even while auto-save
    // is off.
    MinuteComboBox->setEnabled(AutoSave->isChecked());
}

void TOptionsFrm::SaveBitBtnClick()
{
    TSettings settings;
    settings.FontName = FontComboBox->Text();
    settings.FontSize = SizeComboBox->Text();
    settings.FontColour = TColourComboBox->ItemIndex();
    settings.BackgroundColour = BColourComboBox->ItemIndex();
    settings.AutoSave = AutoSave->isChecked();
    settings.Interval = MinuteComboBox->Text();
    const QString path = SettingsFilePath(Application->ExecutableDirectory());
    // The order matters: the folder must exist before the file is written in it, and UpdateForm
    // comes last because it loads what has just been stored.
    MakeSettingsFolder(path);
    StoreSettings(path, settings);
    UpdateForm();
}

void TOptionsFrm::OkClicked()
{
    // The result is set before the handler runs, so the dialog closes even when it fails.
    setResult(QDialog::Accepted);
    Handler(this, &TOptionsFrm::SaveBitBtnClick)();
    // This hides the dialog and sends its finished signals; setResult above only recorded the
    // value.
    done(QDialog::Accepted);
}

void TOptionsFrm::FormShown()
{
    RunHandler([this] { FormShow(); });
}

bool TOptionsFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TabbedNotebook->tabBar() && event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        int step = 0;
        switch (keyEvent->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            step = -1;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            step = 1;
            break;
        default:
            break;
        }
        // Arrows on the numeric keypad carry KeypadModifier, so that one is ignored. With Shift,
        // Ctrl or another modifier the key goes on to the default handling.
        if (step != 0 && !(keyEvent->modifiers() & ~Qt::KeypadModifier)) {
            const int pages = TabbedNotebook->count();
            // Adding the page count keeps the sum from going negative, since % would keep the
            // minus sign. With two pages, Left on page 0 gives (0 - 1 + 2) % 2 = 1, and Right on
            // page 1 gives (1 + 1 + 2) % 2 = 0.
            TabbedNotebook->setCurrentIndex((TabbedNotebook->currentIndex() + step + pages) %
                                            pages);
            // Returning true keeps the key from the tab bar, which would otherwise act on it as
            // well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
