// The main window driven through its real menus, shortcuts and dialogs.
#include "editor/editcontrol.h"
#include "framework/application.h"
#include "framework/filedialog.h"
#include "framework/statusbar.h"
#include "main/mainfrm.h"
#include "options/optionsfrm.h"
#include "support/accesskeys.h"
#include "support/windowfixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <sys/stat.h>

namespace {

// The state a document command leaves behind, for comparing before and after.
struct TDocumentState
{
    QString Title;
    QString SaveTarget;
    QString Text;
    bool ReadOnly;
    bool Modified;
    QString Status;
    // Compares all fields, so a field added here takes part in the comparison without further
    // code.
    bool operator==(const TDocumentState &) const = default;
};

TDocumentState DocumentState()
{
    // The values fill the fields by position, so their order must follow the declaration. Title
    // and Status, for example, are both strings, and swapping them would still compile.
    return {MainFrm->windowTitle(),
            MainFrm->SaveDialog->FileName,
            MainFrm->SourceMemo->toPlainText(),
            MainFrm->SourceMemo->ReadOnly(),
            MainFrm->SourceMemo->Modified(),
            MainFrm->StatusBar->SimpleText()};
}

// The nine file types as the dialogs show them, entry 3 with its trailing blank.
const QStringList FileTypes = {
    "Delphi File (*.pas; *.dpr)", "Delphi Project (*.dpr)",    "Delphi Unit (*.pas) ",
    "C++Builder Project (*.mak)", "C++Builder Unit (*.cpp)",   "C File (*.cpp; *.hpp; *.c; *.h)",
    "Form Files (*.dfm)",         "Module Definition (*.def)", "All Files (*.*)"};

QString FileTypeShown(QWidget *fileDialog)
{
    // The object name belongs to Qt's own file dialog. A native dialog of the platform has no such
    // child, and the lookup would give null.
    return fileDialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->currentText();
}

// Answers every question box that opens with the key, and counts them.
class TBoxAnswerer
{
public:
    // Polling lets the answers arrive while the tested code sits in a box's own event loop, where
    // the test itself cannot act. The key is sent from the timer, inside that loop.
    explicit TBoxAnswerer(Qt::Key key)
    {
        FPoll.setInterval(10);
        // The lambda uses this object, and the connection ends with FPoll, which is a member, so
        // it cannot fire after the object is gone.
        QObject::connect(&FPoll, &QTimer::timeout, [this, key] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A box may still be the active one at the next tick after its key. Remembering it
            // keeps one box from being answered and counted twice.
            if (!box || !box->isVisible() || box == FLast)
                return;
            FLast = box;
            // Counted before the key goes out, since the key may close the box and let the waiting
            // code go on.
            ++Count;
            QTest::keyClick(box, key);
        });
        FPoll.start();
    }
    int Count = 0;

private:
    QTimer FPoll;
    // Used for comparing only and never followed, because the box it points to may be gone by the
    // next tick.
    QMessageBox *FLast = nullptr;
};

// Opens the editor's menu as a right click in it does.
QMenu *RightClickInTheEditor()
{
    QWidget *editor = MainFrm->SourceMemo;
    const QPoint at(20, 10);
    // The event carries the same point twice, in the editor's coordinates and in those of the
    // screen, as a real right click does.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, editor->mapToGlobal(at));
    QApplication::sendEvent(editor, &click);
    // sendEvent returns after the editor has handled the click, so the menu must be open by now
    // without a loop of its own. The result is null when no popup is open or the popup is not a
    // QMenu.
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// The menu's items as "caption" (without the key shown beside it), "-" for a separator.
QStringList Captions(const QMenu *menu)
{
    QStringList captions;
    // Text after a tab is the key shown beside the item: a text of "&Copy", a tab and "Ctrl+C"
    // gives "&Copy".
    for (const QAction *item : menu->actions())
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text().section('\t', 0, 0));
    return captions;
}

// Right-clicks in the editor and chooses the item; false when the menu has no such item.
bool ChooseFromEditorMenu(const QString &caption)
{
    QMenu *menu = RightClickInTheEditor();
    if (!menu)
        return false;
    for (QAction *item : menu->actions()) {
        if (item->text().section('\t', 0, 0) == caption) {
            // The menu is closed before the command runs, because a command such as Open holds
            // this call in a dialog until that is closed, and an open popup would keep the input.
            // The true returned below tells that the item was found: triggering a disabled item
            // does nothing.
            menu->close();
            item->trigger();
            return true;
        }
    }
    menu->close();
    return false;
}

// A quit event, as the end of a session delivers it, leaves the application quitting, so that
// no later event loop would run; a run of the application's own loop clears that again.
class TQuitDelivered
{
public:
    // Keep the object in a named variable for as long as the quitting state is wanted. As a
    // temporary it would end that state at once.
    TQuitDelivered()
    {
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
    }
    // The exit call is queued before the loop starts and runs as its first work, so exec returns
    // almost at once. The order matters, as exec would otherwise wait for an exit that nobody
    // sends.
    ~TQuitDelivered()
    {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    // A copy would run the application's loop a second time when it is destroyed.
    TQuitDelivered(const TQuitDelivered &) = delete;
    TQuitDelivered &operator=(const TQuitDelivered &) = delete;
};

} // namespace

class TestMainFrm : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        FFixture = std::make_unique<TWindowFixture>();
        // While this object exists, error messages are gathered in it and no box is shown that
        // would wait for an answer.
        FErrors = std::make_unique<TErrorRecorder>();
        FFixture->ShowMainWindow();
    }
    void cleanup()
    {
        // Taken down in the reverse order of making, so errors are still recorded up to the moment
        // the window goes.
        FErrors.reset();
        FFixture.reset();
    }

    void menusAreLaidOutAsTheTable()
    {
        QStringList bar;
        for (QAction *item : MainFrm->MainMenu->actions())
            bar << item->text();
        QCOMPARE(bar, (QStringList{"&File", "&Options", "&Help"}));
        // Options is a plain command on the menu bar, so choosing it has to trigger it and not
        // open anything.
        QVERIFY(!MainFrm->Options1->menu());

        QStringList file;
        // Text and shortcut are joined by a blank, so an item without a shortcut ends in one, as
        // "&Exit " does.
        for (QAction *item : MainFrm->File1->actions())
            file << (item->isSeparator() ? "-" : item->text() + " " + item->shortcut().toString());
        QCOMPARE(file, (QStringList{"&Open Source Ctrl+O", "&Save Source Ctrl+S", "-",
                                    "&View Source ", "&Print Source Ctrl+P", "-", "&Exit "}));
        QCOMPARE(MainFrm->Help1->actions().size(), 1);
        QCOMPARE(MainFrm->About1->text(), QStringLiteral("&About..."));

        QStringList popup;
        for (QAction *item : MainFrm->PopupMenu->actions())
            popup << (item->isSeparator() ? "-" : item->text());
        QCOMPARE(popup, (QStringList{"&Open Source", "&Save Source", "-", "View Source",
                                     "&Print Source", "-", "&Font"}));
    }

    // Every underlined letter of the menus acts: on the menu bar it opens its menu or runs its
    // command, in an open menu it runs its item. The commands themselves are cut off here (their
    // own tests run them; the windows are made anew for each test): what counts is that the menu
    // gives the letter to the right item.
    void menuAccessKeysAct()
    {
        for (const QWidget *menu : std::initializer_list<const QWidget *>{
                 MainFrm->MainMenu, MainFrm->File1, MainFrm->Help1, MainFrm->PopupMenu})
            QCOMPARE(MenuAccessKeyFaults(menu), QStringList());

        // Each item with an access letter is tried in a freshly opened menu, since choosing an
        // item closes the menu.
        for (QMenu *menu : {MainFrm->File1, MainFrm->Help1, MainFrm->PopupMenu}) {
            for (QAction *item : menu->actions()) {
                const QKeySequence key = QKeySequence::mnemonic(item->text());
                // Separators and items without an underlined letter, such as View Source in the
                // popup menu, have nothing to press.
                if (key.isEmpty())
                    continue;
                // This cuts whatever listens to the signal, so the spy has to be made after it. In
                // the other order the spy would be cut off as well and count nothing.
                QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
                QSignalSpy chosen(item, &QAction::triggered);
                menu->popup(MainFrm->mapToGlobal(QPoint(20, 20)));
                QVERIFY(QTest::qWaitForWindowExposed(menu));
                // The mnemonic of "&Font" is Alt+F, but an open menu takes the bare letter, so
                // only the key part is sent.
                QTest::keyClick(menu, Qt::Key(key[0].key()));
                QVERIFY2(chosen.count() == 1, qPrintable(item->text()));
                // The menu must be gone before the next item opens it again, or a late close could
                // hide the new popup.
                QTRY_VERIFY(!menu->isVisible());
            }
        }

        for (QMenu *menu : {MainFrm->File1, MainFrm->Help1}) {
            // Alt with a letter works through the shortcut map, which serves the active window.
            // The popups before this may have left the main window inactive.
            FFixture->ActivateMainWindow();
            // Sent to the native window handle and not to the widget, so that the key takes the
            // way on which shortcuts and access keys are looked up.
            QTest::keyClick(MainFrm->windowHandle(),
                            Qt::Key(QKeySequence::mnemonic(menu->title())[0].key()),
                            Qt::AltModifier);
            QTRY_VERIFY2(menu->isVisible(), qPrintable(menu->title()));
            menu->hide();
        }
        FFixture->ActivateMainWindow();
        // As with the menu items, the command is cut off first and the spy attached afterwards.
        QObject::disconnect(MainFrm->Options1, &QAction::triggered, nullptr, nullptr);
        QSignalSpy options(MainFrm->Options1, &QAction::triggered);
        QTest::keyClick(MainFrm->windowHandle(), Qt::Key_O, Qt::AltModifier);
        QTRY_COMPARE(options.count(), 1);
    }

    // The dialogs the main window opens: what they underline acts.
    void dialogAccessKeysAct()
    {
        for (QAction *command : {MainFrm->OpenSource1, MainFrm->SaveSource1}) {
            QStringList faults;
            bool nameFocused = false;
            // Has to be set up before the trigger, which does not return while the dialog is open.
            // The flag handed back is read afterwards and tells whether the dialog came up at all.
            auto shown = WhenModal("QFileDialog", [&](QWidget *dialog) {
                faults = AccessKeyFaults(dialog);
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                // Access keys work in the active window; offscreen, a dialog is not made so.
                QApplication::setActiveWindow(dialog);
                if (QTest::qWaitForWindowActive(dialog)) {
                    // The focus is first moved to the file list. If it started in the name field,
                    // the check would pass without Alt+N doing anything.
                    dialog->findChild<QAbstractItemView *>()->setFocus();
                    QTest::keyClick(dialog, Qt::Key_N, Qt::AltModifier);
                    nameFocused = name && name->hasFocus();
                }
                // The dialog must be closed from in here, because the trigger outside is waiting
                // for it.
                static_cast<QDialog *>(dialog)->reject();
            });
            FFixture->ActivateMainWindow();
            command->trigger();
            QVERIFY(*shown);
            QCOMPARE(faults, QStringList());
            QVERIFY2(nameFocused, "Alt+N did not reach the file name");
        }

        QStringList faults;
        auto shown = WhenModal("QFontDialog", [&](QWidget *dialog) {
            faults = AccessKeyFaults(dialog);
            static_cast<QDialog *>(dialog)->reject();
        });
        MainFrm->Font1->trigger();
        QVERIFY(*shown);
        QCOMPARE(faults, QStringList());

        bool answered = false;
        shown = WhenModal("QMessageBox", [&](QWidget *box) {
            // The lambda overwrites the list that the font dialog filled, which is why that one
            // was compared before this box is opened.
            faults = AccessKeyFaults(box);
            QApplication::setActiveWindow(box);
            if (QTest::qWaitForWindowActive(box))
                QTest::keyClick(box, Qt::Key_N, Qt::AltModifier);
            // An access key clicks its button the way a click shows, a moment later.
            answered = QTest::qWaitFor([box] { return !box->isVisible(); }, 2000);
            // A key that did not answer must fail the test, not leave the box waiting.
            if (!answered)
                static_cast<QDialog *>(box)->reject();
        });
        MainFrm->Exit1->trigger();
        QVERIFY(*shown);
        QCOMPARE(faults, QStringList());
        QVERIFY2(answered, "Alt+N did not answer the close question");
        // Alt+N chose No, so the main window has to be still open.
        QVERIFY(MainFrm->isVisible());
    }

    // The file dialogs show their columns whole: each as wide as what it shows, and the dialog
    // wide enough for them all.
    void fileDialogColumnsAreWhole()
    {
        // These two files are the rows waited for below. The name given to the open dialog makes
        // it start in their folder.
        WriteAll(FFixture->Path("unit1.pas"), "unit Unit1;");
        WriteAll(FFixture->Path("project1.dpr"), "program Project1;");
        MainFrm->OpenDialog->FileName = FFixture->Path("unit1.pas");
        QStringList cut;
        auto shown = WhenModal("QFileDialog", [&](QWidget *dialog) {
            auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            QVERIFY(view);
            // The folder is listed by a thread of the file system model.
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 2);
            QHeaderView *header = view->header();
            // The columns together must fit the visible width, so nothing has to be scrolled
            // sideways.
            QTRY_VERIFY(header->length() <= view->viewport()->width());
            // QTreeView makes sizeHintForColumn protected while the base class has it public, so
            // the call goes through a pointer to the base.
            const QAbstractItemView *items = view;
            // Column 0, the file name, is left out, and the columns after it are measured.
            for (int column = 1; column < header->count(); ++column) {
                // A column 80 pixels wide whose contents need 95 would be noted here. Gathering
                // the headings lets a failure name the columns that are too narrow.
                if (header->sectionSize(column) < items->sizeHintForColumn(column))
                    cut << view->model()->headerData(column, Qt::Horizontal).toString();
            }
            static_cast<QDialog *>(dialog)->reject();
        });
        MainFrm->OpenSource1->trigger();
        QVERIFY(*shown);
        QCOMPARE(cut, QStringList());
    }

    void startsBareAndEmpty()
    {
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brackenscribe"));
        QVERIFY(MainFrm->SaveDialog->FileName.isEmpty());
        QVERIFY(MainFrm->SourceMemo->toPlainText().isEmpty());
        QVERIFY(!MainFrm->SourceMemo->ReadOnly());
        QVERIFY(MainFrm->StatusBar->SimpleText().isEmpty());
        QCOMPARE(MainFrm->OpenDialog->Title, QStringLiteral("Open Source File"));
        QCOMPARE(MainFrm->SaveDialog->Title, QStringLiteral("Save Source File"));
        QCOMPARE(MainFrm->OpenDialog->Filter.size(), 9);
        // The list counts from 0 and FilterIndex from 1, so at(2) is file type 3, and an index of
        // 1 stands for the first type.
        QCOMPARE(MainFrm->OpenDialog->Filter.at(2).Description,
                 QStringLiteral("Delphi Unit (*.pas) "));
        QCOMPARE(MainFrm->OpenDialog->FilterIndex, 1);
    }

    void openLoadsForEditing()
    {
        const QString path = FFixture->Path("unit1.pas");
        // One line ends in LF and the next in CR LF. The editor must show both as a plain line
        // break.
        WriteAll(path, "unit Unit1;\ninterface\r\nend.");
        // Read-only is switched on beforehand, so that the check below proves that Open switches
        // it off.
        MainFrm->SourceMemo->SetReadOnly(true);
        auto chosen = ChooseFile(path);
        MainFrm->OpenSource1->trigger();
        QVERIFY(*chosen);
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brackenscribe - unit1.pas"));
        QCOMPARE(MainFrm->SaveDialog->FileName, path);
        QCOMPARE(MainFrm->SourceMemo->toPlainText(),
                 QStringLiteral("unit Unit1;\ninterface\nend."));
        QVERIFY(!MainFrm->SourceMemo->ReadOnly());
        // A successful Open empties the name in its dialog, while View leaves the viewed file
        // there.
        QVERIFY(MainFrm->OpenDialog->FileName.isEmpty());
        QVERIFY(MainFrm->StatusBar->SimpleText().isEmpty());
        QVERIFY(FErrors->Texts.isEmpty());

        // The empty status after loading and "Modified" after one key show that loading does not
        // count as an edit but typing does.
        QTest::keyClicks(MainFrm->SourceMemo, "x");
        QCOMPARE(MainFrm->StatusBar->SimpleText(), QStringLiteral("Modified"));
    }

    void viewThenOpenKeepsTheSaveTarget()
    {
        const QString opened = FFixture->Path("a.pas");
        const QString viewed = FFixture->Path("b.c");
        WriteAll(opened, "A");
        WriteAll(viewed, "B");
        ChooseFile(opened);
        MainFrm->OpenSource1->trigger();
        // Type 9, all files, is picked along with the name, so that the number can be found again
        // in FilterIndex.
        auto chosen = ChooseFile(viewed, 9);
        MainFrm->ViewSource1->trigger();
        QVERIFY(*chosen);
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brackenscribe - b.c"));
        // Viewing changes the title but not the save target: a Save now would still offer a.pas,
        // while the editor shows b.c.
        QCOMPARE(MainFrm->SaveDialog->FileName, opened);
        QCOMPARE(MainFrm->SourceMemo->toPlainText(), QStringLiteral("B"));
        QVERIFY(MainFrm->SourceMemo->ReadOnly());
        QCOMPARE(MainFrm->OpenDialog->FileName, viewed);
        QCOMPARE(MainFrm->OpenDialog->FilterIndex, 9);

        // The next Open starts from the viewed file and its type.
        QString offered;
        int offeredType = 0;
        WhenModal("QFileDialog", [&](QWidget *widget) {
            auto *dialog = static_cast<QFileDialog *>(widget);
            offered = dialog->selectedFiles().value(0);
            // Adding 1 turns the list position into the numbering of FilterIndex: position 8 gives
            // 9, and a type that is not found gives 0.
            offeredType = dialog->nameFilters().indexOf(dialog->selectedNameFilter()) + 1;
            dialog->reject();
        });
        MainFrm->OpenSource1->trigger();
        QCOMPARE(offered, viewed);
        QCOMPARE(offeredType, 9);
    }

    void cancelKeepsEverything()
    {
        MainFrm->SourceMemo->setPlainText("text");
        const TDocumentState before = DocumentState();
        // Each cancelled dialog has another type picked in it first, 5 for Open and 7 for View.
        // FilterIndex must still be 1 at the end, so a cancelled choice of type is dropped too.
        auto cancelled = CancelFileDialog(5);
        MainFrm->OpenSource1->trigger();
        QVERIFY(*cancelled);
        CancelFileDialog(7);
        MainFrm->ViewSource1->trigger();
        CancelFileDialog();
        MainFrm->SaveSource1->trigger();
        QVERIFY(DocumentState() == before);
        QCOMPARE(MainFrm->OpenDialog->FilterIndex, 1);
    }

    void filterTypesShowMatchingFiles()
    {
        // The mix covers an extension in capitals, types outside the first filter and a name
        // without any extension.
        for (const char *name : {"u.PAS", "p.dpr", "m.mak", "noext", "x.cpp"})
            WriteAll(FFixture->Path(name), "");
        QStringList shown;
        WhenModal("QFileDialog", [&](QWidget *widget) {
            auto *dialog = static_cast<QFileDialog *>(widget);
            dialog->setDirectory(FFixture->Path(""));
            auto *view = dialog->findChild<QAbstractItemView *>("listView");
            auto *model = view->model();
            QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(view->rootIndex()) > 0, 3000);
            // Sorted and joined into one string, so the order in which the model lists the files
            // does not matter.
            auto names = [&] {
                QStringList result;
                for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
                    result << model->index(row, 0, view->rootIndex()).data().toString();
                result.sort();
                return result.join(',');
            };
            shown << names();
            PickFileType(dialog, 9);
            // The first type shows two files, so more than two rows mean that the new filter has
            // taken effect. Waiting for more than none would be met by the old rows.
            QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(view->rootIndex()) > 2, 3000);
            shown << names();
            dialog->reject();
        });
        MainFrm->OpenSource1->trigger();
        QCOMPARE(shown.value(0), QStringLiteral("p.dpr,u.PAS"));
        // The last type is written *.*, which read strictly asks for a dot. The name noext has
        // none and must be listed all the same.
        QVERIFY2(shown.value(1).contains("noext") && shown.value(1).contains("m.mak"),
                 qPrintable(shown.value(1)));
    }

    void saveWritesCrLfAndClearsModified()
    {
        const QString path = FFixture->Path("out.pas");
        QTest::keyClicks(MainFrm->SourceMemo, "one");
        QTest::keyClick(MainFrm->SourceMemo, Qt::Key_Return);
        QTest::keyClicks(MainFrm->SourceMemo, "two");
        // Shift+Return makes a line break inside the paragraph, which the editor stores
        // differently from a Return. In the file both must become CR LF.
        QTest::keyClick(MainFrm->SourceMemo, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(MainFrm->SourceMemo, "three");
        QCOMPARE(MainFrm->StatusBar->SimpleText(), QStringLiteral("Modified"));
        auto chosen = ChooseFile(path);
        MainFrm->SaveSource1->trigger();
        QVERIFY(*chosen);
        QCOMPARE(ReadAll(path), QByteArray("one\r\ntwo\r\nthree"));
        QCOMPARE(MainFrm->SaveDialog->FileName, path);
        QVERIFY(!MainFrm->SourceMemo->Modified());
        QVERIFY(MainFrm->StatusBar->SimpleText().isEmpty());
        // Saving sets the save target but leaves the title alone, which still names no file as
        // none was opened.
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brackenscribe"));
        QVERIFY(FErrors->Texts.isEmpty());

        // A later Save offers the save target and replaces the file without a question.
        QString offered;
        WhenModal("QFileDialog", [&](QWidget *widget) {
            auto *dialog = static_cast<QFileDialog *>(widget);
            offered = dialog->selectedFiles().value(0);
            // QFileDialog makes accept protected, while QDialog has it public, so the call goes
            // through the base class.
            static_cast<QDialog *>(dialog)->accept();
        });
        // The caret still stands behind "three", so the new character ends up at the end of the
        // file.
        QTest::keyClicks(MainFrm->SourceMemo, "!");
        MainFrm->SaveSource1->trigger();
        QCOMPARE(offered, path);
        QCOMPARE(ReadAll(path), QByteArray("one\r\ntwo\r\nthree!"));
    }

    void saveWhileViewingKeepsViewing()
    {
        const QString viewed = FFixture->Path("v.h");
        const QString copy = FFixture->Path("copy.h");
        WriteAll(viewed, "int x;\n");
        ChooseFile(viewed);
        MainFrm->ViewSource1->trigger();
        ChooseFile(copy);
        MainFrm->SaveSource1->trigger();
        // The single LF is written as CR LF, and the line break at the end of the text is kept.
        QCOMPARE(ReadAll(copy), QByteArray("int x;\r\n"));
        QCOMPARE(MainFrm->SaveDialog->FileName, copy);
        QVERIFY(MainFrm->SourceMemo->ReadOnly());
        // The window goes on showing v.h although the save target is now copy.h, so title and save
        // target may name different files.
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brackenscribe - v.h"));
    }

    void failedOpenLeavesTheEditorAndReportsIt()
    {
        MainFrm->SourceMemo->setPlainText("kept");
        MainFrm->SourceMemo->SetReadOnly(true);
        // A named pipe exists under its name like a file, so it can be chosen in the dialog, yet
        // the program must report it as one it cannot open.
        const QString fifo = FFixture->Path("pipe.pas");
        // mkfifo takes the path in the encoding of the file system and returns 0 when the pipe was
        // made.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        ChooseFile(fifo);
        MainFrm->OpenSource1->trigger();
        QCOMPARE(FErrors->Texts, QStringList{"Cannot open file " + fifo + "."});
        QCOMPARE(FErrors->Captions, QStringList{"Brackenscribe"});
        // The title and the save target already name the new file; the rest did not run.
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brackenscribe - pipe.pas"));
        QCOMPARE(MainFrm->SaveDialog->FileName, fifo);
        QCOMPARE(MainFrm->SourceMemo->toPlainText(), QStringLiteral("kept"));
        QVERIFY(MainFrm->SourceMemo->ReadOnly());
        // A successful Open would have emptied this name. It is still here because the failure
        // came before that step.
        QCOMPARE(MainFrm->OpenDialog->FileName, fifo);
    }

    // A file too large for the editor is refused, and the editor keeps the text it had, edits
    // and flags included. The capacity is made small, so that a small file can exceed it: one of
    // lone CRs within it by its size, which it passes as each CR becomes CR LF.
    void refusedLoadKeepsTheText_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Open") << "open";
        QTest::newRow("View") << "view";
    }
    void refusedLoadKeepsTheText()
    {
        QFETCH(QString, command);
        const QString kept = FFixture->Path("kept.pas");
        WriteAll(kept, "kept\r\ntext");
        ChooseFile(kept);
        MainFrm->OpenSource1->trigger();
        QTest::keyClicks(MainFrm->SourceMemo, "x");
        constexpr qint64 capacity = 1000;
        MainFrm->SourceMemo->SetCapacity(capacity);
        const QString large = FFixture->Path("large.pas");
        WriteAll(large, QByteArray(capacity * 3 / 4, '\r'));
        const TDocumentState before = DocumentState();
        ChooseFile(large);
        (command == "open" ? MainFrm->OpenSource1 : MainFrm->ViewSource1)->trigger();
        QCOMPARE(FErrors->Texts, QStringList{"Text exceeds memo capacity."});
        TDocumentState after = DocumentState();
        // The title (and for Open the save target) names the new file before the load runs.
        QCOMPARE(after.Title, QStringLiteral("Brackenscribe - large.pas"));
        after.Title = before.Title;
        if (command == "open") {
            QCOMPARE(after.SaveTarget, large);
            after.SaveTarget = before.SaveTarget;
        }
        QCOMPARE(after, before);
        QCOMPARE(MainFrm->SourceMemo->toPlainText(), QStringLiteral("xkept\ntext"));

        // A file that the capacity admits still loads.
        FErrors->Texts.clear();
        WriteAll(large, QByteArray(capacity / 2, '\r'));
        ChooseFile(large);
        (command == "open" ? MainFrm->OpenSource1 : MainFrm->ViewSource1)->trigger();
        QVERIFY(FErrors->Texts.isEmpty());
        QCOMPARE(MainFrm->SourceMemo->ToFileBytes(), QByteArray("\r\n").repeated(capacity / 2));
    }

    void failedSaveKeepsTheModifiedFlag()
    {
        QTest::keyClicks(MainFrm->SourceMemo, "text");
        const QString fifo = FFixture->Path("pipe.pas");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        ChooseFile(fifo);
        MainFrm->SaveSource1->trigger();
        QCOMPARE(FErrors->Texts, QStringList{"Cannot create file " + fifo + "."});
        QVERIFY(MainFrm->SourceMemo->Modified());
        QCOMPARE(MainFrm->StatusBar->SimpleText(), QStringLiteral("Modified"));
        // The save target moves to the chosen name even though nothing was written, so the next
        // Save offers that name again.
        QCOMPARE(MainFrm->SaveDialog->FileName, fifo);
    }

    void reloadingTheSameTextChangesNothing()
    {
        const QString path = FFixture->Path("same.pas");
        WriteAll(path, "a\nb");
        ChooseFile(path);
        MainFrm->OpenSource1->trigger();
        // Typing a letter and deleting it leaves the text just as it is in the file, but the
        // modified flag stays set.
        QTest::keyClicks(MainFrm->SourceMemo, "c");
        QTest::keyClick(MainFrm->SourceMemo, Qt::Key_Backspace);
        QCOMPARE(MainFrm->StatusBar->SimpleText(), QStringLiteral("Modified"));
        ChooseFile(path);
        // Opening the file now brings the text the editor already holds. That counts as no change,
        // so the flag and the status left by the typing remain, unlike after loading a different
        // text.
        MainFrm->OpenSource1->trigger();
        QCOMPARE(MainFrm->StatusBar->SimpleText(), QStringLiteral("Modified"));
        QVERIFY(MainFrm->SourceMemo->Modified());
    }

    void closeQuestion_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        // Enter presses the default button, so this row also fixes Yes as the default.
        QTest::newRow("Yes by Enter") << int(Qt::Key_Return) << true;
        QTest::newRow("No by its access letter") << int(Qt::Key_N) << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void closeQuestion()
    {
        QFETCH(int, key);
        QFETCH(bool, closes);
        MainFrm->SourceMemo->setPlainText("unsaved");
        // The lambda copies these out while the box exists. They are compared after the trigger
        // has returned, when the box is closed.
        QString text, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        auto asked = WhenModal("QMessageBox", [&](QWidget *widget) {
            auto *box = static_cast<QMessageBox *>(widget);
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            // A box takes its buttons' access letters as plain keys, without the shortcut map.
            QTest::keyClick(box, Qt::Key(key));
        });
        MainFrm->Exit1->trigger();
        QVERIFY(*asked);
        QCOMPARE(text, QStringLiteral("Close Brackenscribe"));
        QCOMPARE(caption, QStringLiteral("Confirm"));
        QCOMPARE(icon, QMessageBox::Question);
        QCOMPARE(buttons, (QStringList{"&Yes", "&No"}));
        QCOMPARE(MainFrm->isVisible(), !closes);
        // Closing hides the window but does not destroy it, so the editor can still be read in the
        // row that answers Yes.
        QCOMPARE(MainFrm->SourceMemo->toPlainText(), QStringLiteral("unsaved"));
    }

    void logoffAsksTheSameQuestion()
    {
        WhenModal("QMessageBox", [](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
        QVERIFY(!MainFrm->QueryEndSession());
        QVERIFY(MainFrm->isVisible());
        // The reaction is set up anew, since the one before was for the first box.
        WhenModal("QMessageBox", [](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); });
        QVERIFY(MainFrm->QueryEndSession());
    }

    // Qt's session management runs the question when the session asks to end, and quits the
    // application when it ends; quitting closes the windows, which must not ask again.
    void logoffAsksOnce_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    void logoffAsksOnce()
    {
        QFETCH(bool, yes);
        MainFrm->SourceMemo->setPlainText("unsaved");
        // An answerer is used here because the number of boxes is what counts: it would also
        // answer, and so reveal, a box that should not appear.
        TBoxAnswerer answers(yes ? Qt::Key_Return : Qt::Key_Escape);
        QCOMPARE(MainFrm->QueryEndSession(), yes);
        QCOMPARE(answers.Count, 1);
        if (yes) {
            // Lives to the end of this branch, so the checks below run while the application is
            // quitting.
            const TQuitDelivered sessionEnds;
            // At one look every 10 ms, 100 ms leave time for about ten looks, so a second question
            // would be answered and counted before the comparison.
            QTest::qWait(100);
            QCOMPARE(answers.Count, 1);
            QVERIFY(!MainFrm->isVisible());
        } else {
            // The refused logoff leaves nothing agreed: the next close asks again.
            QVERIFY(MainFrm->isVisible());
            // Returns after the answerer has sent Escape to the new box. The count then goes from
            // 1 to 2 and the window stays.
            MainFrm->Exit1->trigger();
            QCOMPARE(answers.Count, 2);
            QVERIFY(MainFrm->isVisible());
            QCOMPARE(MainFrm->SourceMemo->toPlainText(), QStringLiteral("unsaved"));
        }
    }

    // Whatever type is picked once the name is in the field, the name stays as typed or
    // offered, and the type confirmed with OK is the one each dialog starts with next time.
    void fileTypePickedAfterTheName_data()
    {
        QTest::addColumn<int>("type");
        // Makes one row for each file type. Types count from 1 and the list from 0, so type 4
        // takes its row name from entry 3.
        for (int type = 1; type <= FileTypes.size(); ++type)
            QTest::addRow("%d %s", type, qPrintable(FileTypes[type - 1])) << type;
    }
    void fileTypePickedAfterTheName()
    {
        QFETCH(int, type);
        const QString path = FFixture->Path("unit1.pas");
        WriteAll(path, "unit Unit1;");

        auto opened = WhenModal("QFileDialog", [&](QWidget *dialog) {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name->setText(path);
            // The type is picked after the name was typed, since it is the change of type that
            // could disturb the name.
            PickFileType(dialog, type);
            static_cast<QDialog *>(dialog)->accept();
        });
        MainFrm->OpenSource1->trigger();
        QVERIFY(*opened);
        QCOMPARE(MainFrm->SaveDialog->FileName, path);
        QCOMPARE(MainFrm->OpenDialog->FilterIndex, type);

        QTest::keyClicks(MainFrm->SourceMemo, "x");
        QString nameAfterPick;
        auto saved = WhenModal("QFileDialog", [&](QWidget *dialog) {
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // With nothing selected in the file views, the name that is checked and accepted comes
            // from the name field alone.
            for (auto *view : dialog->findChildren<QAbstractItemView *>())
                view->clearSelection();
            // Qt's own save dialog may swap the extension for that of the picked type: with type
            // 4, unit1.pas would become unit1.mak. Here the name has to stay.
            PickFileType(dialog, type);
            nameAfterPick = name->text();
            static_cast<QDialog *>(dialog)->accept();
        });
        MainFrm->SaveSource1->trigger();
        QVERIFY(*saved);
        // The field shows the name without its folder, while the save target holds the full path.
        QCOMPARE(nameAfterPick, QStringLiteral("unit1.pas"));
        QCOMPARE(MainFrm->SaveDialog->FileName, path);
        QCOMPARE(MainFrm->SaveDialog->FilterIndex, type);
        // After loading, the caret stands at the start, so the typed x comes before the text.
        QCOMPARE(ReadAll(path), QByteArray("xunit Unit1;"));
        // Just one file in the folder proves that the save did not write a second one under
        // another extension.
        QCOMPARE(QDir(FFixture->Path("")).entryList(QDir::Files), QStringList{"unit1.pas"});
        QVERIFY(FErrors->Texts.isEmpty());

        // Both dialogs are opened once more and cancelled, only to read the type they start with.
        for (QAction *command : {MainFrm->OpenSource1, MainFrm->SaveSource1}) {
            QString shown;
            WhenModal("QFileDialog", [&](QWidget *dialog) {
                shown = FileTypeShown(dialog);
                static_cast<QDialog *>(dialog)->reject();
            });
            command->trigger();
            QCOMPARE(shown, FileTypes[type - 1]);
        }
    }

    // The title shows the file's name as it is, also where Qt would read "[*]" as its modified
    // mark.
    void titleShowsTheNameAsIs_data()
    {
        QTest::addColumn<QString>("name");
        // Besides the mark in several arrangements, the names hold "&" and "%1", which would be
        // changed if the name were treated as a caption with an access key or as a pattern to fill
        // in.
        for (const char *name : {"a[*].pas", "[*]", "x[*][*]y", "[*][*][*]", "[[*]*]", "&a.pas",
                                 "a&&b.c", "%1.pas", "%1[*]%2"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void titleShowsTheNameAsIs()
    {
        QFETCH(QString, name);
        const QString path = FFixture->Path(name);
        WriteAll(path, "text");
        ChooseFile(path);
        MainFrm->OpenSource1->trigger();
        // Read from the native window, which has the title as the user sees it. The widget's
        // windowTitle gives the text before Qt has handled the marks in it.
        QCOMPARE(MainFrm->windowHandle()->title(), "Brackenscribe - " + name);
        // Typing sets the modified state, in which a mark left in the title would turn into an
        // asterisk.
        QTest::keyClicks(MainFrm->SourceMemo, "x");
        QCOMPARE(MainFrm->windowHandle()->title(), "Brackenscribe - " + name);
        ChooseFile(path);
        MainFrm->ViewSource1->trigger();
        QCOMPARE(MainFrm->windowHandle()->title(), "Brackenscribe - " + name);
    }

    // A right click offers the edit commands, each enabled only when it can act, then the
    // program's own menu.
    void rightClickMenu_data()
    {
        QTest::addColumn<bool>("viewing");
        QTest::addColumn<QString>("text");  // the text loaded, then typed after it
        QTest::addColumn<bool>("undone");   // the typing undone
        QTest::addColumn<bool>("selected"); // a part of the text selected
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("enabled");
        // With no text, no history and an empty clipboard, even Select All has nothing to act on.
        QTest::newRow("editing, empty") << false << "|" << false << false << "" << QStringList{};
        // Nothing stands before the bar, so the editor starts empty and "typed" is entered by key,
        // which is what gives Undo something to take back.
        QTest::newRow("editing, typed, clipboard text")
            << false << "|typed" << false << false << "clip"
            << QStringList{"&Undo", "&Paste", "Select &All"};
        // Undoing the only typing brings back "loaded", so there is a step to redo and none left
        // to undo.
        QTest::newRow("editing, typing undone") << false << "loaded|typed" << true << false << ""
                                                << QStringList{"&Redo", "Select &All"};
        QTest::newRow("editing, a selection")
            << false << "loaded|" << false << true << ""
            << QStringList{"Cu&t", "&Copy", "&Delete", "Select &All"};
        // Typing, selection and clipboard would allow most commands, but viewing leaves just those
        // that do not change the text.
        QTest::newRow("viewing, a selection, typed before, clipboard text")
            << true << "loaded|typed" << false << true << "clip"
            << QStringList{"&Copy", "Select &All"};
        QTest::newRow("viewing, typing undone, clipboard text")
            << true << "loaded|typed" << true << false << "clip" << QStringList{"Select &All"};
    }
    void rightClickMenu()
    {
        QFETCH(bool, viewing);
        QFETCH(QString, text);
        QFETCH(bool, undone);
        QFETCH(bool, selected);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, enabled);
        TEditControl *memo = MainFrm->SourceMemo;
        // "loaded|typed" is split at the bar: the first part is set as the text, which leaves
        // nothing to undo, and the second is typed to make one undoable edit.
        memo->setPlainText(text.section('|', 0, 0));
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, text.section('|', 1));
        if (undone)
            memo->Undo();
        if (selected)
            memo->SetSelection(1, 3);
        QApplication::clipboard()->setText(clipboard);
        // Set last, because a read-only editor would not take the typing above.
        memo->SetReadOnly(viewing);

        QMenu *menu = RightClickInTheEditor();
        QVERIFY(menu);
        QCOMPARE(Captions(menu),
                 (QStringList{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "&Delete", "Select &All",
                              "-", "&Open Source", "&Save Source", "-", "View Source",
                              "&Print Source", "-", "&Font"}));
        QStringList enabledNow;
        // The seven edit commands come first, entry 7 is the separator and the program's own items
        // begin at 8.
        for (const QAction *item : menu->actions().mid(0, 7))
            if (item->isEnabled())
                enabledNow << item->text().section('\t', 0, 0);
        QCOMPARE(enabledNow, enabled);
        // The program's items are the main menu's twins, enabled as ever.
        for (const QAction *item : menu->actions().mid(8))
            QVERIFY(item->isEnabled());
        // The menu holds the very action of the program and not a copy, so its state and its
        // command are shared.
        QCOMPARE(menu->actions().at(8), MainFrm->OpenSource2);
        menu->close();
    }

    void rightClickCommandsChangeTheText()
    {
        TEditControl *memo = MainFrm->SourceMemo;
        memo->setPlainText("abcd");
        // Selects from position 1 up to but not including 3, which is "bc" in "abcd".
        memo->SetSelection(1, 3);
        QApplication::clipboard()->clear();

        QVERIFY(ChooseFromEditorMenu("Cu&t"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("ad"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("bc"));
        QCOMPARE(MainFrm->StatusBar->SimpleText(), QStringLiteral("Modified"));
        // Cutting left the caret between a and d, so pasting there makes "abcd" again.
        QVERIFY(ChooseFromEditorMenu("&Paste"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("abcd"));
        QVERIFY(ChooseFromEditorMenu("Select &All"));
        QVERIFY(ChooseFromEditorMenu("&Delete"));
        QVERIFY(memo->toPlainText().isEmpty());
        // Takes back only the deletion. The cut and the paste before it are steps of their own.
        QVERIFY(ChooseFromEditorMenu("&Undo"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("abcd"));
        QVERIFY(ChooseFromEditorMenu("&Redo"));
        QVERIFY(memo->toPlainText().isEmpty());
        // The program's items run their commands from there too.
        auto shown = CancelFileDialog();
        QVERIFY(ChooseFromEditorMenu("&Open Source"));
        QVERIFY(*shown);
    }

    void shortcutsReachTheMenuFromTheEditor()
    {
        MainFrm->SourceMemo->setFocus();
        // The editor is made read-only to show that the shortcuts also work while viewing.
        MainFrm->SourceMemo->SetReadOnly(true);
        for (Qt::Key key : {Qt::Key_O, Qt::Key_S}) {
            auto shown = CancelFileDialog();
            // The offscreen platform does not give the activation back when a dialog closes.
            FFixture->ActivateMainWindow();
            // Through the window system, as a real key press arrives.
            QTest::keyClick(MainFrm->windowHandle(), key, Qt::ControlModifier);
            // The flag can be read right away: the key opens the dialog and the call returns after
            // that has been cancelled.
            QVERIFY2(*shown, "the shortcut did not open its dialog");
        }
        QVERIFY(MainFrm->SourceMemo->toPlainText().isEmpty());
    }

    void tabInsertsNothingAndKeepsTheFocus()
    {
        MainFrm->SourceMemo->setFocus();
        // Tab must neither put a character into the text nor move on to another control, and
        // neither must Shift+Tab.
        QTest::keyClick(MainFrm->SourceMemo, Qt::Key_Tab);
        QTest::keyClick(MainFrm->SourceMemo, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(MainFrm->SourceMemo->toPlainText().isEmpty());
        QCOMPARE(QApplication::focusWidget(), MainFrm->SourceMemo);
    }

    void theRealErrorBoxHasTheCaptionIconAndOneButton()
    {
        FErrors.reset(); // show the real box
        // The name has no extension, and the message must show it unchanged, so none may be added
        // on saving.
        const QString fifo = FFixture->Path("pipe");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttonCount = 0;
        ChooseFile(fifo);
        auto shown = WhenModal("QMessageBox", [&](QWidget *widget) {
            auto *box = static_cast<QMessageBox *>(widget);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttonCount = box->buttons().size();
            // Enter closes the box by its only button. Without it the trigger below would not
            // return.
            QTest::keyClick(box, Qt::Key_Return);
        });
        MainFrm->SaveSource1->trigger();
        QVERIFY(*shown);
        QCOMPARE(caption, QStringLiteral("Brackenscribe"));
        QCOMPARE(text, "Cannot create file " + fifo + ".");
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttonCount, 1);
    }

    // Every dialog and box opens for the main window: it is the main window's child and the
    // window system is told so (its transient parent), so it stays above the window it blocks,
    // comes back with it and, on Wayland, is tied to it at all. The program's own dialogs and the
    // close question are still centred on the screen, not over the window; the error box and the
    // toolkit's dialogs are centred over it.
    void dialogsBelongToTheMainWindow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("screenCentred");
        QTest::newRow("Options") << "Options1"
                                 << "TOptionsFrm" << true;
        QTest::newRow("About box") << "About1"
                                   << "TAboutBox" << true;
        QTest::newRow("close question") << "Exit1"
                                        << "QMessageBox" << true;
        QTest::newRow("error box") << "SaveSource1"
                                   << "QMessageBox" << false;
        QTest::newRow("Open dialog") << "OpenSource1"
                                     << "QFileDialog" << false;
        QTest::newRow("View dialog") << "ViewSource1"
                                     << "QFileDialog" << false;
        QTest::newRow("Save dialog") << "SaveSource1"
                                     << "QFileDialog" << false;
        QTest::newRow("font dialog") << "Font1"
                                     << "QFontDialog" << false;
    }
    void dialogsBelongToTheMainWindow()
    {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        QFETCH(bool, screenCentred);
        // Away from the centre, so that centred over the window is not centred on the screen.
        MainFrm->move(0, 0);
        const QByteArray className = kind.toLatin1();
        if (QTest::currentDataTag() == QLatin1String("error box")) {
            FErrors.reset(); // the real box
            const QString fifo = FFixture->Path("pipe");
            QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            ChooseFile(fifo);
        }
        QWidget *parent = nullptr;
        QWindow *transientParent = nullptr;
        QRect frame, screen;
        auto shown = WhenModal(className.constData(), [&](QWidget *dialog) {
            parent = dialog->parentWidget();
            transientParent = dialog->windowHandle()->transientParent();
            frame = dialog->frameGeometry();
            screen = dialog->screen()->geometry();
            static_cast<QDialog *>(dialog)->reject();
        });
        auto *action = MainFrm->findChild<QAction *>(command);
        QVERIFY(action);
        action->trigger();
        QVERIFY(*shown);
        QCOMPARE(parent, MainFrm);
        QVERIFY(transientParent);
        QCOMPARE(transientParent, MainFrm->windowHandle());
        const QPoint screenCentre((screen.width() - frame.width()) / 2,
                                  (screen.height() - frame.height()) / 2);
        QCOMPARE(frame.topLeft() == screenCentre, screenCentred);
    }

    // A box that opens over an open dialog (an auto-save failure while the Options dialog is
    // open, say) belongs to that dialog, which belongs to the main window: it stays above both.
    void aBoxOverADialogBelongsToTheDialog()
    {
        FErrors.reset();
        QWidget *boxParent = nullptr;
        QWindow *boxTransientParent = nullptr;
        auto opened = WhenModal("TOptionsFrm", [&](QWidget *options) {
            WhenModal("QMessageBox", [&](QWidget *box) {
                boxParent = box->parentWidget();
                boxTransientParent = box->windowHandle()->transientParent();
                static_cast<QDialog *>(box)->reject();
            });
            Application->ShowException(QStringLiteral("Stream write error"));
            static_cast<QDialog *>(options)->reject();
        });
        MainFrm->Options1->trigger();
        QVERIFY(*opened);
        QCOMPARE(boxParent, static_cast<QWidget *>(OptionsFrm));
        QCOMPARE(boxTransientParent, OptionsFrm->windowHandle());
    }

    // Before the main window is on the screen (a command-line file that cannot be opened), the
    // error box stands alone, centred on the screen, and closing it does not end the program.
    void startUpErrorBoxStandsAlone()
    {
        FErrors.reset();
        FFixture.reset();
        QWidget *parent = MainFrm; // the fixture's windows are gone: MainFrm is null
        QRect frame, screen;
        auto shown = WhenModal("QMessageBox", [&](QWidget *box) {
            parent = box->parentWidget();
            frame = box->frameGeometry();
            screen = box->screen()->geometry();
            static_cast<QDialog *>(box)->accept();
        });
        FFixture = std::make_unique<TWindowFixture>(QByteArrayList{"/nonexistent/unit1.pas"});
        QVERIFY(*shown);
        QCOMPARE(parent, nullptr);
        QCOMPARE(frame.topLeft(), QPoint((screen.width() - frame.width()) / 2,
                                         (screen.height() - frame.height()) / 2));
        QVERIFY(MainFrm);
        QCOMPARE(Application->DialogOwner(), nullptr);
        FFixture->ShowMainWindow();
        QCOMPARE(Application->DialogOwner(), static_cast<QWidget *>(MainFrm));
    }

private:
    // Declared before the recorder, so that if both are still set when the test object goes, the
    // recorder is destroyed first, as in cleanup.
    std::unique_ptr<TWindowFixture> FFixture;
    std::unique_ptr<TErrorRecorder> FErrors;
};

// Creates one application for the whole run, which the tests share. That is why a test that leaves
// it quitting has to clear that state again.
QTEST_MAIN(TestMainFrm)
#include "tst_mainfrm.moc"
