#include "main/mainfrm.h"

#include "about/aboutbox.h"
#include "core/commandline.h"
#include "core/failure.h"
#include "core/numbers.h"
#include "editor/editcontrol.h"
#include "editor/editcontrolaccessible.h"
#include "framework/application.h"
#include "framework/combobox.h"
#include "framework/filedialog.h"
#include "framework/fontdialog.h"
#include "framework/fonts.h"
#include "framework/formgeometry.h"
#include "framework/handlerguard.h"
#include "framework/messagedialog.h"
#include "framework/printing.h"
#include "framework/statusbar.h"
#include "framework/timer.h"
#include "framework/windowtitle.h"
#include "main/autosaver.h"
#include "main/documentload.h"
#include "main/documenttitle.h"
#include "main/sourcefiletypes.h"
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
#include <QTimer>

#include <utility>

TMainFrm *MainFrm = nullptr;

namespace {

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
    setFont(FormFont());
    resize(OuterWidth, OuterHeight);

    CreateMenus();
    CreateDialogs();
    // Screen readers read the editor through its accessible interface.
    TEditControlAccessible::Install();
    CreateEditor();

    Timer = new TTimer(this);
    connect(Timer, &TTimer::OnTimer, this, Handler(this, &TMainFrm::TimerTimer));
    FAutoSaver = new TAutoSaver(SourceMemo, this);

    connect(qApp, &QGuiApplication::commitDataRequest, this, &TMainFrm::SessionCommitData);
    // The Options dialog reloads and applies the settings through this window.
    TOptionsFrm::SetUpdateForm([this] { UpdateForm(); });
}

TMainFrm::~TMainFrm()
{
    TOptionsFrm::SetUpdateForm({});
    // Writes still under way finish before the editor and the dialogs go.
    delete FAutoSaver;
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
    ViewSource1 =
        action(File1, "ViewSource1", QStringLiteral("&View Source"), &TMainFrm::ViewSource1Click);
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
    Print1 =
        action(PopupMenu, "Print1", QStringLiteral("&Print Source"), &TMainFrm::PrintSource1Click);
    N4 = AddSeparator(PopupMenu, "N4");
    Font1 = action(PopupMenu, "Font1", QStringLiteral("&Font"), &TMainFrm::Font1Click);
}

void TMainFrm::CreateDialogs()
{
    OpenDialog = new TFileDialog(TFileDialog::TKind::Open);
    OpenDialog->Title = QStringLiteral("Open Source File");
    OpenDialog->Filter = SourceFileTypes();

    SaveDialog = new TFileDialog(TFileDialog::TKind::Save);
    SaveDialog->Title = QStringLiteral("Save Source File");
    SaveDialog->Filter = SourceFileTypes();

    PrintDialog = new TPrintDialog;
    FontDialog = new TFontDialog;
}

void TMainFrm::CreateEditor()
{
    // The editor takes no Tab, and shows no scroll bars.
    SourceMemo = new TEditControl(this);
    SourceMemo->setObjectName(QStringLiteral("SourceMemo"));
    SourceMemo->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    SetEditorColour(QPalette::Base, QColor(0, 0, 128));
    // A right click offers the edit commands, then the program's own menu.
    SourceMemo->SetExtraMenu(PopupMenu);
    connect(SourceMemo, &TEditControl::OnChange, this, Handler(this, &TMainFrm::SourceMemoChange));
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
    LoadSource(path);
}

bool TMainFrm::LoadSource(const QString &path)
{
    std::optional<TTextStore> text =
        LoadDocument(path, std::min(SourceMemo->Capacity(), TTextStore::LoadCapacity()));
    if (!text)
        return false;
    SourceMemo->LoadText(std::move(*text));
    return true;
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
    // The session's end was agreed to when the session asked; it is not asked again.
    if (std::exchange(FEndingWithSession, false) || AskToClose())
        event->accept();
    else
        event->ignore();
}

bool TMainFrm::AskToClose()
{
    bool allowed = false;
    RunHandler([this, &allowed] {
        bool canClose = true;
        FormCloseQuery(canClose);
        allowed = canClose;
    });
    return allowed;
}

void TMainFrm::FormCloseQuery(bool &canClose)
{
    canClose = AskYesNo(QStringLiteral("Close Brackenscribe"), QStringLiteral("Confirm"));
}

void TMainFrm::SessionCommitData(QSessionManager &manager)
{
    // A session restarted later would hand the program Qt's "-session" option as its file.
    manager.setRestartHint(QSessionManager::RestartNever);
    if (!manager.allowsInteraction()) {
        // No question may be asked: the session ends the program as Yes would.
        FSessionEndAgreed = true;
        qApp->installEventFilter(this);
    } else if (!QueryEndSession()) {
        manager.cancel();
    }
}

bool TMainFrm::QueryEndSession()
{
    FSessionEndAgreed = AskToClose();
    if (FSessionEndAgreed)
        qApp->installEventFilter(this);
    return FSessionEndAgreed;
}

bool TMainFrm::eventFilter(QObject *watched, QEvent *event)
{
    // When the session ends, Qt quits the application, and quitting closes every window. That
    // close, and only that one, goes without the question.
    if (watched == qApp && event->type() == QEvent::Quit && FSessionEndAgreed) {
        FEndingWithSession = true;
        QTimer::singleShot(0, this, [this] { FEndingWithSession = false; });
    }
    return QMainWindow::eventFilter(watched, event);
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
    SetWindowTitleAsIs(this, DocumentTitle(OpenDialog->FileName));
    FAutoSaver->LoadingTarget(OpenDialog->FileName);
    if (!LoadSource(OpenDialog->FileName))
        return;
    FAutoSaver->TargetLoaded(OpenDialog->FileName);
    SourceMemo->SetReadOnly(false);
    OpenDialog->FileName.clear();
}

void TMainFrm::ViewSource1Click()
{
    if (!OpenDialog->Execute(this))
        return;
    SetWindowTitleAsIs(this, DocumentTitle(OpenDialog->FileName));
    // The editor is about to show another file's text than the save target's.
    FAutoSaver->LoadingOther(OpenDialog->FileName);
    if (!LoadSource(OpenDialog->FileName))
        return;
    SourceMemo->SetReadOnly(true);
}

void TMainFrm::SaveSource1Click()
{
    if (!SaveDialog->Execute(this))
        return;
    // Written after the writes of that file asked for before, which hold older text; the window
    // keeps painting meanwhile. False only when the program is ending.
    if (!FAutoSaver->Save(SaveDialog->FileName))
        return;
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

void TMainFrm::TimerTimer()
{
    // The bare title: no file has been opened or viewed since start.
    if (IsBareTitle(windowTitle()))
        return;
    if (SaveDialog->FileName.isEmpty())
        return;
    FAutoSaver->Tick(SaveDialog->FileName);
}

void TMainFrm::FlushAutoSave()
{
    FAutoSaver->WaitForWrites();
}

void TMainFrm::UpdateForm()
{
    TOptionsFrm &options = *OptionsFrm;
    options.FontComboBox->SetItems(ScreenFontNames());

    const TSettings settings = LoadSettings(SettingsFilePath(Application->ExecutableDirectory()));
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
    FAutoSaver->SettingsApplied();

    SetEditorColour(QPalette::Base,
                    ColourTable::BackgroundColour(options.BColourComboBox->ItemIndex()));
}

void TMainFrm::SetEditorColour(QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = SourceMemo->palette();
    palette.setColor(role, colour);
    SourceMemo->setPalette(palette);
}
