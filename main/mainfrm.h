#pragma once

#include <QMainWindow>
#include <QPalette>

class QAction;
class QMenu;
class QMenuBar;
class QSessionManager;
class TAutoSaver;
class TFileDialog;
class TFontDialog;
class TEditControl;
class TPrintDialog;
class TStatusBar;
class TTimer;

// The main window: the editor, its status line and menus, the document commands, auto-save,
// printing, and UpdateForm, which applies the settings.
class TMainFrm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainFrm(QWidget *parent = nullptr);
    ~TMainFrm() override;

    // Owned components, in order.
    QMenuBar *MainMenu;
    QMenu *File1;
    QAction *OpenSource1;
    QAction *SaveSource1;
    QAction *N1;
    QAction *ViewSource1;
    QAction *PrintSource1;
    QAction *N2;
    QAction *Exit1;
    QMenu *Help1;
    QAction *About1;
    TFileDialog *OpenDialog;
    TFileDialog *SaveDialog;
    TPrintDialog *PrintDialog;
    QMenu *PopupMenu;
    QAction *OpenSource2;
    QAction *SaveSource2;
    QAction *N3;
    QAction *ViewSource2;
    QAction *Print1;
    QAction *N4;
    QAction *Font1;
    TFontDialog *FontDialog;
    QAction *Options1;
    TTimer *Timer;
    TEditControl *SourceMemo;
    TStatusBar *StatusBar;

    // Loads the settings into the Options dialog's fields and applies them to the editor and
    // the auto-save timer.
    void UpdateForm();
    void Exit1Click();
    void FormCloseQuery(bool &canClose);
    void OpenSource1Click();
    void SaveSource1Click();
    void ViewSource1Click();
    void PrintSource1Click();
    void Font1Click();
    void About1Click();
    void Options1Click();
    void TimerTimer();
    void FormShow();
    void SourceMemoChange();
    void FormCreate();

    // Waits until every write asked for has reached the disk and its outcome is handled; for
    // tests and benchmarks.
    void FlushAutoSave();

    // The close question at logoff or shutdown: true lets the session end, and the window then
    // closes without asking again when the session ends the program.
    bool QueryEndSession();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Loads a document file into the editor, the window painting meanwhile; false when the
    // program began to end first (the editor then keeps its text). Throws the load's failure.
    bool LoadSource(const QString &path);
    // Asks the close question under the handler guard; true for Yes.
    bool AskToClose();
    void SessionCommitData(QSessionManager &manager);
    void CreateMenus();
    void CreateDialogs();
    void CreateEditor();
    void SetEditorColour(QPalette::ColorRole role, const QColor &colour);

    bool FShown = false;
    // The session may end the program: the question was answered Yes, or could not be asked.
    bool FSessionEndAgreed = false;
    // The session is ending the program now: its close goes without the question.
    bool FEndingWithSession = false;
    TAutoSaver *FAutoSaver;
};

extern TMainFrm *MainFrm;
