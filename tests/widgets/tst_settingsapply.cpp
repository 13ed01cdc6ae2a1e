// UpdateForm, the Options dialog's OK and close box, and auto-save, driven through the windows.
#include "core/textstore.h"
#include "editor/editcontrol.h"
#include "framework/combobox.h"
#include "framework/errorbox.h"
#include "framework/filedialog.h"
#include "framework/timer.h"
#include "main/autosaver.h"
#include "main/mainfrm.h"
#include "options/optionsfrm.h"
#include "support/windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetricsF>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

namespace {

// Indices and units the tests read back: colour 13 shows as red, 17 as yellow, and Msec counts
// seconds, so 7 gives a timer interval of 7000. closeBoxStoresNothing compares the file with this
// text byte for byte.
const QByteArray CompleteSettings = "[Display]\r\nFont Name=Courier\r\nFont Size=12\r\n"
                                    "Font Colour=13\r\nBackGround Colour=17\r\n"
                                    "[AutoSave]\r\nSave=1\r\nMsec=7\r\n";

// Reads the palette the editor widget really has, so a test sees what was applied and not merely
// what was stored. Base is the background, Text the font colour.
QColor EditorColour(QPalette::ColorRole role)
{
    return MainFrm->SourceMemo->palette().color(role);
}

// One timer tick, then what it set off: the background write and a report of its failure.
void Tick()
{
    // The signal is emitted by hand, so no test waits for a real interval, and a tick arrives even
    // while the timer is disabled. The write is flushed before events are processed, so that the
    // file and the recorded errors can be checked as soon as Tick returns.
    emit MainFrm->Timer->OnTimer();
    MainFrm->FlushAutoSave();
    QCoreApplication::processEvents();
}

// How far across its line the last character of the editor's first line is drawn, in columns
// of the editor's fixed-pitch font.
qreal ColumnOfLastCharacter()
{
    // The first line must not be empty, or last would be -1. For "abcdefgh\tX" the line ends at 10
    // and last is 9, the X. Subtracting the x of position 0 removes any offset of the text from
    // the widget's edge.
    const TEditControl &memo = *MainFrm->SourceMemo;
    const qint64 last = memo.Store().LineEnd(0) - 1;
    const qreal x = memo.PositionX(last) - memo.PositionX(0);
    // Dividing by the advance of one character makes the result independent of the font size, so
    // 28 and 9 point can both be held to column 16.
    return x / QFontMetricsF(memo.font()).horizontalAdvance(QLatin1Char('x'));
}

} // namespace

// Each case gets its own window fixture and error recorder, writes a settings file if it needs
// one, and only then shows the main window, which loads the settings. Dialogs are modal, so
// WhenModal or ChooseFile has to be armed before the action is triggered; the dereferenced result
// tells afterwards whether the dialog came up. Checks then go to the live widgets and to the bytes
// on disk.
class TestSettingsApply : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The recorder must exist before a test calls ShowMainWindow, because bad settings are
        // reported during that call. cleanup releases the two in reverse order.
        FFixture = std::make_unique<TWindowFixture>();
        FErrors = std::make_unique<TErrorRecorder>();
    }
    void cleanup()
    {
        FErrors.reset();
        FFixture.reset();
    }

    void firstRunShowsTheDefaultsAndOkStoresThem()
    {
        FFixture->ShowMainWindow();
        QVERIFY(FErrors->Texts.isEmpty());
        TOptionsFrm &options = *OptionsFrm;
        QCOMPARE(options.FontComboBox->Text(), QStringLiteral("MS San Serif"));
        QCOMPARE(options.SizeComboBox->Text(), QStringLiteral("8"));
        QCOMPARE(options.TColourComboBox->ItemIndex(), 1);
        QCOMPARE(options.BColourComboBox->ItemIndex(), 16);
        QVERIFY(options.AutoSave->isChecked());
        QVERIFY(options.MinuteComboBox->isEnabled());
        QCOMPARE(options.MinuteComboBox->Text(), QStringLiteral("5"));
        QCOMPARE(EditorColour(QPalette::Base), QColor(Qt::white));
        QCOMPARE(EditorColour(QPalette::Text), QColor(Qt::black));
        QCOMPARE(MainFrm->SourceMemo->font().pointSize(), 8);
        QVERIFY(MainFrm->Timer->Enabled());
        QCOMPARE(MainFrm->Timer->Interval(), 5000);
        // Showing the window with defaults must not create the file; only OK does, which the
        // second half of this test checks.
        QVERIFY(!QFile::exists(FFixture->SettingsFile()));

        auto pressed = WhenModal("TOptionsFrm", [](QWidget *dialog) {
            static_cast<TOptionsFrm *>(dialog)->SaveBitBtn->click();
        });
        // trigger returns once the dialog has closed, so the file can be read straight after it.
        MainFrm->Options1->trigger();
        QVERIFY(*pressed);
        const QByteArray stored = ReadAll(FFixture->SettingsFile());
        for (const char *line : {"Font Name=MS San Serif", "Font Size=8", "Font Colour=1",
                                 "BackGround Colour=16", "Save=1", "Msec=5"})
            QVERIFY2(stored.contains(line), line);
        QVERIFY(stored.indexOf("[Display]") < stored.indexOf("[AutoSave]"));
    }

    void storedSettingsReachTheEditorAndTheTimer()
    {
        WriteAll(FFixture->SettingsFile(), CompleteSettings);
        FFixture->ShowMainWindow();
        QVERIFY(FErrors->Texts.isEmpty());
        QCOMPARE(MainFrm->SourceMemo->font().family(), QStringLiteral("Courier"));
        QCOMPARE(MainFrm->SourceMemo->font().pointSize(), 12);
        // Each value differs from its default (8 point, black on white, 5 seconds), so a setting
        // that was not applied cannot pass unnoticed.
        QCOMPARE(EditorColour(QPalette::Text), QColor(255, 0, 0));
        QCOMPARE(EditorColour(QPalette::Base), QColor(255, 255, 0));
        QCOMPARE(MainFrm->Timer->Interval(), 7000);
    }

    // The tab stops follow every change of the editor's font: in a fixed-pitch font, a tab after
    // eight characters goes on to the sixteenth column, at the stored size, after the Font
    // command, and at the stored size again when the settings are next applied.
    void tabStopsFollowTheEditorsFont()
    {
        // Two sizes far apart, 28 here and 9 from the dialog, make tab stops left over from the
        // former font miss column 16 clearly.
        WriteAll(FFixture->SettingsFile(), "[Display]\r\nFont Name=DejaVu Sans Mono\r\n"
                                           "Font Size=28\r\nFont Colour=1\r\n"
                                           "BackGround Colour=16\r\n[AutoSave]\r\nSave=0\r\n"
                                           "Msec=5\r\n");
        FFixture->ShowMainWindow();
        QVERIFY(FErrors->Texts.isEmpty());
        MainFrm->SourceMemo->setPlainText(QStringLiteral("abcdefgh\tX"));
        // Eight characters fill columns 0 to 7, so the tab starts exactly on the stop at 8 and
        // must go on to 16, where the X is drawn. The tolerance of a twentieth of a column allows
        // for fractional font metrics.
        QVERIFY(qAbs(ColumnOfLastCharacter() - 16) < 0.05);

        auto chosen = WhenModal("QFontDialog", [](QWidget *dialog) {
            static_cast<QFontDialog *>(dialog)->setCurrentFont(
                QFont(QStringLiteral("DejaVu Sans Mono"), 9));
            static_cast<QDialog *>(dialog)->accept();
        });
        MainFrm->Font1->trigger();
        QVERIFY(*chosen);
        QCOMPARE(MainFrm->SourceMemo->font().pointSize(), 9);
        QVERIFY(qAbs(ColumnOfLastCharacter() - 16) < 0.05);

        // The Font command changed only the editor, not the stored settings, so applying them
        // again brings back 28 point.
        MainFrm->UpdateForm();
        QCOMPARE(MainFrm->SourceMemo->font().pointSize(), 28);
        QVERIFY(qAbs(ColumnOfLastCharacter() - 16) < 0.05);
    }

    void missingFontSizeStopsBeforeTheEditor()
    {
        // Without a [Display] section the size reads as ERROR, which fails as a number. Save=0 and
        // Msec=3 are valid but come too late: had they been applied, the timer would be off.
        WriteAll(FFixture->SettingsFile(), "[AutoSave]\r\nSave=0\r\nMsec=3\r\n");
        FFixture->ShowMainWindow();
        QCOMPARE(FErrors->Texts, QStringList{"'ERROR' is not a valid integer value."});
        QVERIFY(MainFrm->isVisible());
        QCOMPARE(OptionsFrm->SizeComboBox->Text(), QStringLiteral("ERROR"));
        // The creation look and the creation timer stay.
        QCOMPARE(EditorColour(QPalette::Base), QColor(0, 0, 128));
        QVERIFY(MainFrm->Timer->Enabled());
        QCOMPARE(MainFrm->Timer->Interval(), 1000);
    }

    void badIntervalWithAutoSaveOffStopsAtTheInterval()
    {
        // The interval is converted even though auto-save is off, so the empty Msec raises the
        // error. What holds afterwards shows the order: timer stopped and font set before the
        // interval, background after it.
        WriteAll(FFixture->SettingsFile(), "[Display]\r\nFont Name=Courier\r\nFont Size=10\r\n"
                                           "Font Colour=1\r\nBackGround Colour=14\r\n"
                                           "[AutoSave]\r\nSave=0\r\nMsec=\r\n");
        FFixture->ShowMainWindow();
        QCOMPARE(FErrors->Texts, QStringList{"'' is not a valid integer value."});
        QVERIFY(!MainFrm->Timer->Enabled());
        QCOMPARE(MainFrm->SourceMemo->font().pointSize(), 10);
        QCOMPARE(EditorColour(QPalette::Base), QColor(0, 0, 128)); // background not applied
    }

    void closeBoxStoresNothing()
    {
        WriteAll(FFixture->SettingsFile(), CompleteSettings);
        FFixture->ShowMainWindow();
        // Two fields are changed and the dialog is then closed without OK. Neither the file nor
        // the editor may take the changes.
        auto closed = WhenModal("TOptionsFrm", [](QWidget *dialog) {
            auto *options = static_cast<TOptionsFrm *>(dialog);
            options->SizeComboBox->SetText(QStringLiteral("30"));
            options->AutoSave->setChecked(false);
            options->close();
        });
        MainFrm->Options1->trigger();
        QVERIFY(*closed);
        QCOMPARE(ReadAll(FFixture->SettingsFile()), CompleteSettings);
        QCOMPARE(MainFrm->SourceMemo->font().pointSize(), 12);

        // Opening the dialog again must show the stored 12, not the abandoned 30. If the handler
        // never ran, sizeShown would stay empty and the comparison would fail, so no separate flag
        // is checked.
        QString sizeShown;
        WhenModal("TOptionsFrm", [&](QWidget *dialog) {
            sizeShown = static_cast<TOptionsFrm *>(dialog)->SizeComboBox->Text();
            dialog->close();
        });
        MainFrm->Options1->trigger();
        QCOMPARE(sizeShown, QStringLiteral("12"));
        QVERIFY(OptionsFrm->AutoSave->isChecked());
    }

    void unwritableSettingsFileReportsAndCloses()
    {
        FFixture->ShowMainWindow();
        // A directory in the file's place makes the write fail. It is created after the window is
        // shown, so that startup still runs on the defaults.
        QVERIFY(QDir().mkdir(FFixture->SettingsFile())); // refused even for root
        auto pressed = WhenModal("TOptionsFrm", [](QWidget *dialog) {
            static_cast<TOptionsFrm *>(dialog)->SaveBitBtn->click();
        });
        MainFrm->Options1->trigger();
        QVERIFY(*pressed);
        QVERIFY(!OptionsFrm->isVisible());
        QCOMPARE(FErrors->Texts,
                 QStringList{"Unable to write to " + FFixture->SettingsFile() + "."});
    }

    void okAppliesWithoutRestartingAnUnchangedTimer()
    {
        WriteAll(FFixture->SettingsFile(), CompleteSettings);
        FFixture->ShowMainWindow();
        auto pressed = WhenModal("TOptionsFrm", [](QWidget *dialog) {
            auto *options = static_cast<TOptionsFrm *>(dialog);
            // Only the background changes, to index 15, which is teal. The interval goes through
            // OK unchanged and must still be 7000.
            options->BColourComboBox->SetItemIndex(15);
            options->SaveBitBtn->click();
        });
        MainFrm->Options1->trigger();
        QVERIFY(*pressed);
        QCOMPARE(EditorColour(QPalette::Base), QColor(0, 128, 128));
        QVERIFY(ReadAll(FFixture->SettingsFile()).contains("BackGround Colour=15"));
        QCOMPARE(MainFrm->Timer->Interval(), 7000);
    }

    void tickWritesTheOpenedFileAndFollowsSave()
    {
        FFixture->ShowMainWindow();
        const QString a = FFixture->Path("a.pas");
        const QString b = FFixture->Path("b.pas");
        WriteAll(a, "alpha\n");
        ChooseFile(a);
        MainFrm->OpenSource1->trigger();
        Tick(); // the file holds the editor's text already: nothing is written
        QCOMPARE(ReadAll(a), QByteArray("alpha\n"));
        QTest::keyClicks(MainFrm->SourceMemo, "x");
        Tick();
        // The caret is at the start after opening, so the x lands before alpha. Line breaks are
        // written as CRLF, though the file had a bare LF; the unchanged text of the first tick did
        // not count as different for that.
        QCOMPARE(ReadAll(a), QByteArray("xalpha\r\n"));
        QVERIFY(MainFrm->SourceMemo->Modified()); // a tick leaves the flag alone

        // Saving under another name moves auto-save to b: the next tick writes the y there and
        // leaves a as it was. The window title still names a.pas.
        auto saved = ChooseFile(b);
        MainFrm->SaveSource1->trigger();
        QVERIFY(*saved);
        QCOMPARE(MainFrm->SaveDialog->FileName, b);
        QCOMPARE(ReadAll(b), QByteArray("xalpha\r\n"));
        QTest::keyClicks(MainFrm->SourceMemo, "y");
        Tick();
        QCOMPARE(ReadAll(b), QByteArray("xyalpha\r\n"));
        QCOMPARE(ReadAll(a), QByteArray("xalpha\r\n"));
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brackenscribe - a.pas"));
    }

    void tickNeverWritesAnotherFilesText()
    {
        FFixture->ShowMainWindow();
        const QString a = FFixture->Path("a.pas");
        const QString viewed = FFixture->Path("v.pas");
        // The two files hold different text, so either one receiving the other's would show.
        WriteAll(a, "alpha");
        WriteAll(viewed, "viewed");
        ChooseFile(a);
        MainFrm->OpenSource1->trigger();
        ChooseFile(viewed);
        MainFrm->ViewSource1->trigger();
        Tick();
        QCOMPARE(ReadAll(a), QByteArray("alpha"));
        QCOMPARE(ReadAll(viewed), QByteArray("viewed"));
    }

    void commandLineFileIsNeverAutoSaved()
    {
        // The file needs a folder of its own, since its path must be known before the second
        // fixture is built.
        QTemporaryDir files;
        const QString path = files.filePath("cmd.pas");
        WriteAll(path, "cmd\n");
        // The old fixture has to go first. A plain assignment would build the new one while the
        // old one still existed, and the windows are reached through globals such as MainFrm.
        FFixture.reset();
        // An empty argument is skipped; the first one that is not empty names the file.
        FFixture = std::make_unique<TWindowFixture>(QByteArrayList{"", path.toUtf8(), "extra"});
        FFixture->ShowMainWindow();
        QCOMPARE(MainFrm->SourceMemo->toPlainText(), QStringLiteral("cmd\n"));
        QCOMPARE(MainFrm->windowTitle(), QStringLiteral("Brackenscribe"));
        QVERIFY(MainFrm->SaveDialog->FileName.isEmpty());
        const QString saved = FFixture->Path("saved.pas");
        ChooseFile(saved);
        MainFrm->SaveSource1->trigger();
        // Save itself wrote "cmd\r\n". The z typed after it must not reach the file, even though
        // Save has now given the text a file name.
        QTest::keyClicks(MainFrm->SourceMemo, "z");
        Tick();
        QCOMPARE(ReadAll(saved), QByteArray("cmd\r\n"));
    }

    // One box at a time, and one per failure: ticks while it is open do nothing, later ticks try
    // again without a box, and only a write that succeeded again lets the next failure show.
    void failingTargetGivesOneBoxPerFailure()
    {
        FFixture->ShowMainWindow();
        const QString a = FFixture->Path("a.pas");
        WriteAll(a, "alpha");
        ChooseFile(a);
        MainFrm->OpenSource1->trigger();
        const QByteArray path = QFile::encodeName(a);
        QCOMPARE(::chmod(path.constData(), 0444), 0); // read-only, also for root
        QTest::keyClicks(MainFrm->SourceMemo, "x");
        int nestedTicks = 0;
        // This case needs a presenter that ticks while its box is open, so the recorder is
        // released first. The reset in cleanup then finds an empty pointer, which does no harm.
        FErrors.reset();
        QStringList shown;
        auto previous = TErrorBox::SetPresenter([&](const QString &, const QString &text) {
            shown << text;
            // The count limits the recursion: if a nested tick did open a box, the presenter would
            // call itself, and it stops ticking after three calls.
            if (nestedTicks++ < 3)
                Tick(); // ticks while the box is open do nothing
        });
        Tick();
        Tick(); // fails again, without a box
        QCOMPARE(shown.size(), 1);
        QCOMPARE(::chmod(path.constData(), 0644), 0);
        // This success lets the next failure show again, so the y typed below gives the second
        // box, while the file keeps "xalpha".
        Tick(); // succeeds
        QCOMPARE(ReadAll(a), QByteArray("xalpha"));
        QCOMPARE(::chmod(path.constData(), 0444), 0);
        QTest::keyClicks(MainFrm->SourceMemo, "y");
        Tick();
        TErrorBox::SetPresenter(previous);
        const QString box = "Cannot create file " + a + ".";
        QCOMPARE(shown, (QStringList{box, box}));
        QCOMPARE(ReadAll(a), QByteArray("xalpha"));
    }

    // Another program's change to the file is never written over: the tick pauses auto-save
    // with one box, and the user's next Save ends the pause.
    void fileChangedOnDiskPausesUntilSave_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("written in place") << "in place";
        QTest::newRow("replaced by another file") << "replaced";
        QTest::newRow("removed") << "removed";
        QTest::newRow("link now leads elsewhere") << "relinked";
    }
    void fileChangedOnDiskPausesUntilSave()
    {
        QFETCH(QString, change);
        FFixture->ShowMainWindow();
        const QString real = FFixture->Path("real.pas");
        const QString other = FFixture->Path("other.pas");
        // Only the relinked row opens through a symbolic link. Its target is relative and so
        // resolved from the link's own folder, not from the working directory.
        const QString opened = change == "relinked" ? FFixture->Path("link.pas") : real;
        WriteAll(real, "alpha");
        WriteAll(other, "theirs");
        if (change == "relinked")
            QVERIFY(QFile::link("real.pas", opened));
        ChooseFile(opened);
        MainFrm->OpenSource1->trigger();
        QTest::keyClicks(MainFrm->SourceMemo, "x");
        // A first successful write gives auto-save a known state of the file. In the relinked row
        // it goes through the link into real.pas.
        Tick();
        QCOMPARE(ReadAll(real), QByteArray("xalpha"));

        const QByteArray theirs = "their own text";
        if (change == "in place") {
            QFile file(real);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(theirs);
        } else if (change == "replaced") {
            // The new text is a different file under the same name, unlike the in-place row. The
            // old one is removed first because QFile::rename does not overwrite.
            WriteAll(real + ".new", theirs);
            QVERIFY(QFile::remove(real));
            QVERIFY(QFile::rename(real + ".new", real));
        } else if (change == "removed") {
            QVERIFY(QFile::remove(real));
        } else {
            QVERIFY(QFile::remove(opened));
            QVERIFY(QFile::link("other.pas", opened));
        }
        // Taken after the foreign change and before the ticks. Equality later means that nothing
        // was overwritten, a removed file was not created again, and no extra file was left
        // behind.
        const QMap<QString, QByteArray> before = Contents();
        QTest::keyClicks(MainFrm->SourceMemo, "y");
        Tick();
        // The second tick shows that the pause lasts and that its message is not repeated.
        Tick();
        QCOMPARE(FErrors->Texts, QStringList{TAutoSaver::ChangedMessage(opened) + "."});
        QCOMPARE(Contents(), before);

        ChooseFile(opened);
        MainFrm->SaveSource1->trigger();
        // The y typed during the pause was kept in the editor, so Save writes both letters. The z
        // after it shows that ticks write again.
        QCOMPARE(ReadAll(opened), QByteArray("xyalpha"));
        QTest::keyClicks(MainFrm->SourceMemo, "z");
        Tick();
        QCOMPARE(ReadAll(opened), QByteArray("xyzalpha"));
        QCOMPARE(FErrors->Texts.size(), 1);
    }

    // Text edited back to what the file holds is not written again: the file keeps its inode.
    void textEditedBackIsNotWritten()
    {
        FFixture->ShowMainWindow();
        const QString a = FFixture->Path("a.pas");
        WriteAll(a, "alpha\n");
        ChooseFile(a);
        MainFrm->OpenSource1->trigger();
        QTest::keyClicks(MainFrm->SourceMemo, "x");
        Tick();
        QCOMPARE(ReadAll(a), QByteArray("xalpha\r\n"));
        const auto inode = [&] {
            struct stat info = {};
            ::stat(QFile::encodeName(a).constData(), &info);
            return info.st_ino;
        };
        const auto written = inode();
        QTest::keyClicks(MainFrm->SourceMemo, "y");
        // Backspace restores "xalpha", the text last written, although the editor has been changed
        // in between.
        QTest::keyClick(MainFrm->SourceMemo, Qt::Key_Backspace);
        Tick();
        QCOMPARE(inode(), written); // every write makes a new file
        QTest::keyClicks(MainFrm->SourceMemo, "z");
        Tick();
        // The counterpart: a real change does give a new inode, so the equality above is no
        // accident of how files are written.
        QVERIFY(inode() != written);
        QVERIFY(FErrors->Texts.isEmpty());
    }

    void ticksBeforeTheSettingsReachTheTimerWriteNothing()
    {
        // The missing size stops the settings before the timer is set up. The file is opened and
        // edited as usual, yet a tick must leave it at "alpha".
        WriteAll(FFixture->SettingsFile(), "[Display]\r\nFont Name=x\r\n"); // no size: stops early
        FFixture->ShowMainWindow();
        const QString a = FFixture->Path("a.pas");
        WriteAll(a, "alpha");
        ChooseFile(a);
        MainFrm->OpenSource1->trigger();
        QTest::keyClicks(MainFrm->SourceMemo, "x");
        Tick();
        QCOMPARE(ReadAll(a), QByteArray("alpha"));
    }

private:
    // Every file of the scratch folder but the settings file, with its bytes.
    QMap<QString, QByteArray> Contents() const
    {
        QMap<QString, QByteArray> contents;
        const QDir folder(FFixture->Path(QString()));
        // Hidden and System bring in dot files and broken links, so leftovers of a write are seen
        // too. A link is recorded by its target, not by the bytes behind it, so that redirecting
        // it counts as a change.
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            contents[name] = QFileInfo(folder.filePath(name)).isSymLink()
                                 ? "-> " + QFile::symLinkTarget(folder.filePath(name)).toUtf8()
                                 : ReadAll(folder.filePath(name));
        return contents;
    }

    // Declared in this order, the recorder is also destroyed before the fixture, as in cleanup.
    std::unique_ptr<TWindowFixture> FFixture;
    std::unique_ptr<TErrorRecorder> FErrors;
};

QTEST_MAIN(TestSettingsApply)
#include "tst_settingsapply.moc"
