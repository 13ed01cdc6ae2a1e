// The main window driven through its real menus, shortcuts and dialogs.
#include "framework/application.h"
#include "framework/filedialog.h"
#include "framework/memo.h"
#include "framework/statusbar.h"
#include "main/mainfrm.h"
#include "support/accesskeys.h"
#include "support/windowfixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFileDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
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
    bool operator==(const TDocumentState &) const = default;
};

TDocumentState DocumentState()
{
    return {MainFrm->windowTitle(),         MainFrm->SaveDialog->FileName,
            MainFrm->SourceMemo->toPlainText(), MainFrm->SourceMemo->ReadOnly(),
            MainFrm->SourceMemo->Modified(),    MainFrm->StatusBar->SimpleText()};
}

} // namespace

class TestMainFrm : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        FFixture = std::make_unique<TWindowFixture>();
        FErrors = std::make_unique<TErrorRecorder>();
        FFixture->ShowMainWindow();
    }
    void cleanup()
    {
        FErrors.reset();
        FFixture.reset();
    }

    void menusAreLaidOutAsTheTable()
    {
        QStringList bar;
        for (QAction *item : MainFrm->MainMenu->actions())
            bar << item->text();
        QCOMPARE(bar, (QStringList{"&File", "&Options", "&Help"}));
        QVERIFY(!MainFrm->Options1->menu());

        QStringList file;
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

        for (QMenu *menu : {MainFrm->File1, MainFrm->Help1, MainFrm->PopupMenu}) {
            for (QAction *item : menu->actions()) {
                const QKeySequence key = QKeySequence::mnemonic(item->text());
                if (key.isEmpty())
                    continue;
                QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
                QSignalSpy chosen(item, &QAction::triggered);
                menu->popup(MainFrm->mapToGlobal(QPoint(20, 20)));
                QVERIFY(QTest::qWaitForWindowExposed(menu));
                QTest::keyClick(menu, Qt::Key(key[0].key()));
                QVERIFY2(chosen.count() == 1, qPrintable(item->text()));
                QTRY_VERIFY(!menu->isVisible());
            }
        }

        for (QMenu *menu : {MainFrm->File1, MainFrm->Help1}) {
            FFixture->ActivateMainWindow();
            QTest::keyClick(MainFrm->windowHandle(),
                            Qt::Key(QKeySequence::mnemonic(menu->title())[0].key()),
                            Qt::AltModifier);
            QTRY_VERIFY2(menu->isVisible(), qPrintable(menu->title()));
            menu->hide();
        }
        FFixture->ActivateMainWindow();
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
            auto shown = WhenModal("QFileDialog", [&](QWidget *dialog) {
                faults = AccessKeyFaults(dialog);
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                // Access keys work in the active window; offscreen, a dialog is not made so.
                QApplication::setActiveWindow(dialog);
                if (QTest::qWaitForWindowActive(dialog)) {
                    dialog->findChild<QAbstractItemView *>()->setFocus();
                    QTest::keyClick(dialog, Qt::Key_N, Qt::AltModifier);
                    nameFocused = name && name->hasFocus();
                }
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
        QVERIFY(MainFrm->isVisible());
    }

    // The file dialogs show their columns whole: each as wide as what it shows, and the dialog
    // wide enough for them all.
    void fileDialogColumnsAreWhole()
    {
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
            QTRY_VERIFY(header->length() <= view->viewport()->width());
            const QAbstractItemView *items = view;
            for (int column = 1; column < header->count(); ++column) {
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
        QCOMPARE(MainFrm->OpenDialog->Filter.at(2).Description,
                 QStringLiteral("Delphi Unit (*.pas) "));
        QCOMPARE(MainFrm->OpenDialog->FilterIndex, 1);
    }

    void openLoadsForEditing()
    {
        const QString path = FFixture->Path("unit1.pas");
        WriteAll(path, "unit Unit1;\ninterface\r\nend.");
        MainFrm->SourceMemo->SetReadOnly(true);
        auto chosen = ChooseFile(path);
        MainFrm->OpenSource1->trigger();
        QVERIFY(*chosen);
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brackenscribe - unit1.pas"));
        QCOMPARE(MainFrm->SaveDialog->FileName, path);
        QCOMPARE(MainFrm->SourceMemo->toPlainText(), QStringLiteral("unit Unit1;\ninterface\nend."));
        QVERIFY(!MainFrm->SourceMemo->ReadOnly());
        QVERIFY(MainFrm->OpenDialog->FileName.isEmpty());
        QVERIFY(MainFrm->StatusBar->SimpleText().isEmpty());
        QVERIFY(FErrors->Texts.isEmpty());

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
        auto chosen = ChooseFile(viewed, 9);
        MainFrm->ViewSource1->trigger();
        QVERIFY(*chosen);
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brackenscribe - b.c"));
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
        for (const char *name : {"u.PAS", "p.dpr", "m.mak", "noext", "x.cpp"})
            WriteAll(FFixture->Path(name), "");
        QStringList shown;
        WhenModal("QFileDialog", [&](QWidget *widget) {
            auto *dialog = static_cast<QFileDialog *>(widget);
            dialog->setDirectory(FFixture->Path(""));
            auto *view = dialog->findChild<QAbstractItemView *>("listView");
            auto *model = view->model();
            QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(view->rootIndex()) > 0, 3000);
            auto names = [&] {
                QStringList result;
                for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
                    result << model->index(row, 0, view->rootIndex()).data().toString();
                result.sort();
                return result.join(',');
            };
            shown << names();
            PickFileType(dialog, 9);
            QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(view->rootIndex()) > 2, 3000);
            shown << names();
            dialog->reject();
        });
        MainFrm->OpenSource1->trigger();
        QCOMPARE(shown.value(0), QStringLiteral("p.dpr,u.PAS"));
        QVERIFY2(shown.value(1).contains("noext") && shown.value(1).contains("m.mak"),
                 qPrintable(shown.value(1)));
    }

    void saveWritesCrLfAndClearsModified()
    {
        const QString path = FFixture->Path("out.pas");
        QTest::keyClicks(MainFrm->SourceMemo, "one");
        QTest::keyClick(MainFrm->SourceMemo, Qt::Key_Return);
        QTest::keyClicks(MainFrm->SourceMemo, "two");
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
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brackenscribe"));
        QVERIFY(FErrors->Texts.isEmpty());

        // A later Save offers the save target and replaces the file without a question.
        QString offered;
        WhenModal("QFileDialog", [&](QWidget *widget) {
            auto *dialog = static_cast<QFileDialog *>(widget);
            offered = dialog->selectedFiles().value(0);
            static_cast<QDialog *>(dialog)->accept();
        });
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
        QCOMPARE(ReadAll(copy), QByteArray("int x;\r\n"));
        QCOMPARE(MainFrm->SaveDialog->FileName, copy);
        QVERIFY(MainFrm->SourceMemo->ReadOnly());
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brackenscribe - v.h"));
    }

    void failedOpenLeavesTheEditorAndReportsIt()
    {
        MainFrm->SourceMemo->setPlainText("kept");
        MainFrm->SourceMemo->SetReadOnly(true);
        const QString fifo = FFixture->Path("pipe.pas");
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
        QCOMPARE(MainFrm->OpenDialog->FileName, fifo);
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
        QCOMPARE(MainFrm->SaveDialog->FileName, fifo);
    }

    void reloadingTheSameTextChangesNothing()
    {
        const QString path = FFixture->Path("same.pas");
        WriteAll(path, "a\nb");
        ChooseFile(path);
        MainFrm->OpenSource1->trigger();
        QTest::keyClicks(MainFrm->SourceMemo, "c");
        QTest::keyClick(MainFrm->SourceMemo, Qt::Key_Backspace);
        QCOMPARE(MainFrm->StatusBar->SimpleText(), QStringLiteral("Modified"));
        ChooseFile(path);
        MainFrm->OpenSource1->trigger();
        QCOMPARE(MainFrm->StatusBar->SimpleText(), QStringLiteral("Modified"));
        QVERIFY(MainFrm->SourceMemo->Modified());
    }

    void closeQuestion_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Yes by Enter") << int(Qt::Key_Return) << true;
        QTest::newRow("No by its access letter") << int(Qt::Key_N) << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }
    void closeQuestion()
    {
        QFETCH(int, key);
        QFETCH(bool, closes);
        MainFrm->SourceMemo->setPlainText("unsaved");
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
        QCOMPARE(MainFrm->SourceMemo->toPlainText(), QStringLiteral("unsaved"));
    }

    void logoffAsksTheSameQuestion()
    {
        WhenModal("QMessageBox", [](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
        QVERIFY(!MainFrm->QueryEndSession());
        QVERIFY(MainFrm->isVisible());
        WhenModal("QMessageBox", [](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); });
        QVERIFY(MainFrm->QueryEndSession());
    }

    void shortcutsReachTheMenuFromTheEditor()
    {
        MainFrm->SourceMemo->setFocus();
        MainFrm->SourceMemo->SetReadOnly(true);
        for (Qt::Key key : {Qt::Key_O, Qt::Key_S}) {
            auto shown = CancelFileDialog();
            // The offscreen platform does not give the activation back when a dialog closes.
            FFixture->ActivateMainWindow();
            // Through the window system, as a real key press arrives.
            QTest::keyClick(MainFrm->windowHandle(), key, Qt::ControlModifier);
            QVERIFY2(*shown, "the shortcut did not open its dialog");
        }
        QVERIFY(MainFrm->SourceMemo->toPlainText().isEmpty());
    }

    void tabInsertsNothingAndKeepsTheFocus()
    {
        MainFrm->SourceMemo->setFocus();
        QTest::keyClick(MainFrm->SourceMemo, Qt::Key_Tab);
        QTest::keyClick(MainFrm->SourceMemo, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(MainFrm->SourceMemo->toPlainText().isEmpty());
        QCOMPARE(QApplication::focusWidget(), MainFrm->SourceMemo);
    }

    void theRealErrorBoxHasTheCaptionIconAndOneButton()
    {
        FErrors.reset(); // show the real box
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
            QTest::keyClick(box, Qt::Key_Return);
        });
        MainFrm->SaveSource1->trigger();
        QVERIFY(*shown);
        QCOMPARE(caption, QStringLiteral("Brackenscribe"));
        QCOMPARE(text, "Cannot create file " + fifo + ".");
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttonCount, 1);
    }

private:
    std::unique_ptr<TWindowFixture> FFixture;
    std::unique_ptr<TErrorRecorder> FErrors;
};

QTEST_MAIN(TestMainFrm)
#include "tst_mainfrm.moc"
