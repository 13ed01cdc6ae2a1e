#include "main/mainfrm.h"

#include "about/aboutbox.h"
#include "framework/application.h"
#include "framework/backgroundwriter.h"
#include "core/commandline.h"
#include "core/failure.h"
#include "framework/filedialog.h"
#include "framework/fontdialog.h"
#include "framework/handlerguard.h"
#include "framework/memo.h"
#include "framework/combobox.h"
#include "framework/fonts.h"
#include "framework/messagedialog.h"
#include "core/numbers.h"
#include "framework/formgeometry.h"
#include "framework/printing.h"
#include "framework/statusbar.h"
#include "framework/timer.h"
#include "main/documenttitle.h"
#include "options/optionsfrm.h"
#include "resources/images.h"
#include "settings/colourtable.h"
#include "settings/settingsfile.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QSessionManager>

TMainFrm *MainFrm = nullptr;

namespace {

const QList<TFileFilter> SourceFileTypes = {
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

// A stored index outside the colour table leaves the field with nothing selected.
int ColourFieldIndex(int storedIndex)
{
    return storedIndex >= 0 && storedIndex < ColourTable::Count ? storedIndex
                                                               : ColourTable::NoColour;
}

constexpr int OuterWidth = 626;
constexpr int OuterHeight = 476;
constexpr int StatusBarHeight = 19;

QAction *AddSeparator(QMenu *menu, const char *name)
{
    QAction *separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

} // namespace

TMainFrm::TMainFrm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(BareTitle);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowIcon(QIcon(Images::ProgramIconPixmap()));
    resize(OuterWidth, OuterHeight);

    CreateMenus();
    CreateDialogs();
    CreateEditor();

    Timer = new TTimer(this);
    connect(Timer, &TTimer::OnTimer, this, &TMainFrm::RunTimerTick);
    FAutoSaveWriter = new TBackgroundWriter(this);
    connect(FAutoSaveWriter, &TBackgroundWriter::Failed, this, &TMainFrm::AutoSaveFailed);

    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (manager.allowsInteraction() && !QueryEndSession())
            manager.cancel();
    });
}

TMainFrm::~TMainFrm()
{
    delete OpenDialog;
    delete SaveDialog;
    delete PrintDialog;
    delete FontDialog;
}

void TMainFrm::CreateMenus()
{
    MainMenu = menuBar();
    MainMenu->setObjectName(QStringLiteral("MainMenu"));

    auto action = [this](QMenu *menu, const char *name, const QString &caption,
                         void (TMainFrm::*handler)(), const QKeySequence &shortcut = {}) {
        QAction *item = menu->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        item->setShortcut(shortcut);
        connect(item, &QAction::triggered, this, Handler(this, handler));
        return item;
    };

    File1 = MainMenu->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    // The shortcuts belong to the window, so they reach the menu before the editor sees the key.
    OpenSource1 = action(File1, "OpenSource1", QStringLiteral("&Open Source"),
                         &TMainFrm::OpenSource1Click, QKeySequence(Qt::CTRL | Qt::Key_O));
    SaveSource1 = action(File1, "SaveSource1", QStringLiteral("&Save Source"),
                         &TMainFrm::SaveSource1Click, QKeySequence(Qt::CTRL | Qt::Key_S));
    N1 = AddSeparator(File1, "N1");
    ViewSource1 = action(File1, "ViewSource1", QStringLiteral("&View Source"),
                         &TMainFrm::ViewSource1Click);
    PrintSource1 = action(File1, "PrintSource1", QStringLiteral("&Print Source"),
                          &TMainFrm::PrintSource1Click, QKeySequence(Qt::CTRL | Qt::Key_P));
    N2 = AddSeparator(File1, "N2");
    Exit1 = action(File1, "Exit1", QStringLiteral("&Exit"), &TMainFrm::Exit1Click);

    // A command on the menu bar itself, with no submenu.
    Options1 = MainMenu->addAction(QStringLiteral("&Options"));
    Options1->setObjectName(QStringLiteral("Options1"));
    connect(Options1, &QAction::triggered, this, Handler(this, &TMainFrm::Options1Click));

    Help1 = MainMenu->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    About1 = action(Help1, "About1", QStringLiteral("&About..."), &TMainFrm::About1Click);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    OpenSource2 = action(PopupMenu, "OpenSource2", QStringLiteral("&Open Source"),
                         &TMainFrm::OpenSource1Click);
    SaveSource2 = action(PopupMenu, "SaveSource2", QStringLiteral("&Save Source"),
                         &TMainFrm::SaveSource1Click);
    N3 = AddSeparator(PopupMenu, "N3");
    ViewSource2 = action(PopupMenu, "ViewSource2", QStringLiteral("View Source"),
                         &TMainFrm::ViewSource1Click);
    Print1 = action(PopupMenu, "Print1", QStringLiteral("&Print Source"),
                    &TMainFrm::PrintSource1Click);
    N4 = AddSeparator(PopupMenu, "N4");
    Font1 = action(PopupMenu, "Font1", QStringLiteral("&Font"), &TMainFrm::Font1Click);
}

void TMainFrm::CreateDialogs()
{
    OpenDialog = new TFileDialog(TFileDialog::TKind::Open);
    OpenDialog->Title = QStringLiteral("Open Source File");
    OpenDialog->Filter = SourceFileTypes;

    SaveDialog = new TFileDialog(TFileDialog::TKind::Save);
    SaveDialog->Title = QStringLiteral("Save Source File");
    SaveDialog->Filter = SourceFileTypes;

    PrintDialog = new TPrintDialog;
    FontDialog = new TFontDialog;
}

void TMainFrm::CreateEditor()
{
    SourceMemo = new TMemo(this);
    SourceMemo->setObjectName(QStringLiteral("SourceMemo"));
    SourceMemo->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    SourceMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SourceMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SourceMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to focus navigation; the editor is the only control that takes the focus, so
    // it keeps it and nothing is inserted.
    SourceMemo->setTabChangesFocus(true);
    SetEditorColour(QPalette::Base, QColor(0, 0, 128));
    // The program's context menu offers the document commands and the font dialog.
    SourceMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SourceMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu->popup(SourceMemo->mapToGlobal(at)); });
    connect(SourceMemo, &TMemo::OnChange, this, Handler(this, &TMainFrm::SourceMemoChange));
    setCentralWidget(SourceMemo);

    StatusBar = new TStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFixedHeight(TFormScale(font())(StatusBarHeight));
    StatusBar->setAutoFillBackground(true);
    StatusBar->setBackgroundRole(QPalette::Button);
    setStatusBar(StatusBar);
}

void TMainFrm::FormCreate()
{
    const QByteArray argument = CommandLineFile(Application->CommandLine());
    if (argument.isEmpty())
        return;
    const QString path = QFile::decodeName(argument);
    // A name that is not valid text in the system's encoding cannot be reached through the
    // decoded path; refuse it rather than open a different file.
    if (QFile::encodeName(path) != argument)
        throw EFailure(FormatMessage("Cannot open file %s", path));
    SourceMemo->LoadFromFile(path);
}

void TMainFrm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first turn from hidden to visible counts; restoring a minimised window does not.
    if (FShown || event->spontaneous())
        return;
    FShown = true;
    RunHandler([this] { FormShow(); });
    CentreOnScreen(this);
    SourceMemo->setFocus();
}

void TMainFrm::FormShow()
{
    UpdateForm();
}

void TMainFrm::closeEvent(QCloseEvent *event)
{
    bool allowed = false;
    RunHandler([this, &allowed] {
        bool canClose = true;
        FormCloseQuery(canClose);
        allowed = canClose;
    });
    if (allowed)
        event->accept();
    else
        event->ignore();
}

void TMainFrm::FormCloseQuery(bool &canClose)
{
    canClose = AskYesNo(QStringLiteral("Close Brackenscribe"), QStringLiteral("Confirm"));
}

bool TMainFrm::QueryEndSession()
{
    bool allowed = false;
    RunHandler([this, &allowed] {
        bool canClose = true;
        FormCloseQuery(canClose);
        allowed = canClose;
    });
    return allowed;
}

void TMainFrm::Exit1Click()
{
    close();
}

void TMainFrm::Options1Click()
{
    OptionsFrm->exec();
}

void TMainFrm::About1Click()
{
    AboutBox->exec();
}

void TMainFrm::Font1Click()
{
    if (FontDialog->Execute(this))
        SourceMemo->setFont(FontDialog->Font);
}

void TMainFrm::OpenSource1Click()
{
    if (!OpenDialog->Execute(this))
        return;
    SaveDialog->FileName = OpenDialog->FileName;
    setWindowTitle(DocumentTitle(OpenDialog->FileName));
    FAutoSave.EditorLeftTarget();
    SourceMemo->LoadFromFile(OpenDialog->FileName);
    FAutoSave.EditorMatchesTarget();
    SourceMemo->SetReadOnly(false);
    OpenDialog->FileName.clear();
}

void TMainFrm::ViewSource1Click()
{
    if (!OpenDialog->Execute(this))
        return;
    setWindowTitle(DocumentTitle(OpenDialog->FileName));
    // The editor is about to show another file's text than the save target's.
    FAutoSave.EditorLeftTarget();
    SourceMemo->LoadFromFile(OpenDialog->FileName);
    SourceMemo->SetReadOnly(true);
}

void TMainFrm::SaveSource1Click()
{
    if (!SaveDialog->Execute(this))
        return;
    // Auto-saves asked for earlier hold older text: they land before this save, never after.
    FlushAutoSave();
    // The user chose this file for the editor's text; auto-save may write it from now on.
    FAutoSave.EditorMatchesTarget();
    SourceMemo->SaveToFile(SaveDialog->FileName);
    SourceMemo->SetModified(false);
    // The status line follows the flag, so "Modified" does not outlive the save.
    SourceMemoChange();
}

void TMainFrm::SourceMemoChange()
{
    StatusBar->SetSimpleText(SourceMemo->Modified() ? QStringLiteral("Modified") : QString());
}

void TMainFrm::PrintSource1Click()
{
    PrintControlPicture(*PrintDialog, *SourceMemo);
}

void TMainFrm::RunTimerTick()
{
    // While an auto-save error box is open, ticks do nothing: at most one such box at a time.
    if (FAutoSaveErrorShown)
        return;
    RunHandler([this] { TimerTimer(); });
}

void TMainFrm::TimerTimer()
{
    if (!FAutoSave.MayWrite(windowTitle(), SaveDialog->FileName))
        return;
    // The disk work happens on the writer's thread, so a tick never holds up typing.
    FAutoSaveWriter->Write(SaveDialog->FileName, SourceMemo->RawText());
}

void TMainFrm::AutoSaveFailed(const QString &message)
{
    if (FAutoSaveErrorShown)
        return;
    FAutoSaveErrorShown = true;
    Application->ShowException(message);
    FAutoSaveErrorShown = false;
}

void TMainFrm::FlushAutoSave()
{
    FAutoSaveWriter->WaitForIdle();
}

void TMainFrm::UpdateForm()
{
    TOptionsFrm &options = *OptionsFrm;
    options.FontComboBox->SetItems(ScreenFontNames());

    const TSettings settings = LoadSettings(SettingsFilePath());
    options.FontComboBox->SetText(settings.FontName);
    options.SizeComboBox->SetText(settings.FontSize);
    options.TColourComboBox->SetItemIndex(ColourFieldIndex(settings.FontColour));
    options.BColourComboBox->SetItemIndex(ColourFieldIndex(settings.BackgroundColour));
    options.AutoSave->setChecked(settings.AutoSave);
    options.MinuteComboBox->SetText(settings.Interval);

    options.SizeComboBoxChange();

    // Each step takes effect on its own, so a failure leaves the steps before it in place.
    QFont editorFont = SourceMemo->font();
    ApplyFontName(editorFont, options.FontComboBox->Text());
    SourceMemo->setFont(editorFont);
    ApplyFontSize(editorFont, StrToInt(options.SizeComboBox->Text()));
    SourceMemo->setFont(editorFont);
    SetEditorColour(QPalette::Text, ColourTable::TextColour(options.TColourComboBox->ItemIndex()));

    Timer->SetEnabled(options.AutoSave->isChecked());
    // The interval is a number of seconds, converted even when auto-save is off.
    Timer->SetInterval(std::int64_t{StrToInt(options.MinuteComboBox->Text())} * 1000);
    FAutoSave.SettingsApplied();

    SetEditorColour(QPalette::Base,
                    ColourTable::BackgroundColour(options.BColourComboBox->ItemIndex()));
}

void TMainFrm::SetEditorColour(QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = SourceMemo->palette();
    palette.setColor(role, colour);
    SourceMemo->setPalette(palette);
}
