/*
 * Checks where the settings file is placed, how its text is read and what is written back, using
 * real files in one temporary folder. Reading tests put raw bytes at FPath, call LoadSettings and
 * compare the result as one line of text from Describe. Writing tests call StoreSettings, then
 * look at the bytes, load the file again, or both. FPath and the folder are shared by all tests,
 * so init clears the path before each row. The location test also changes permissions and
 * environment variables, and puts them back before it compares anything.
 */
#include "core/failure.h"
#include "settings/settingsfile.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using TestFiles::ReadBytes;
using TestFiles::WriteBytes;

namespace {

// The six values on one line, so that a comparison shows every difference at once.
QString Describe(const TSettings &settings)
{
    // Each arg call fills the lowest markers still open: the first pair takes %1 and %2, the
    // colours %3 and %4, the last pair %5 and %6. The order of the calls therefore has to follow
    // the numbers.
    return QStringLiteral("'%1' '%2' %3 %4 %5 '%6'")
        .arg(settings.FontName, settings.FontSize)
        .arg(settings.FontColour)
        .arg(settings.BackgroundColour)
        .arg(settings.AutoSave ? "on" : "off", settings.Interval);
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, so whatever one test leaves here is seen by the next. Its
    // destructor deletes the folder.
    QTemporaryDir FDir;
    QString FPath;

private slots:
    // QtTest runs this before every row of every test, and skips the row's test function if a
    // check in here fails.
    void init()
    {
        QVERIFY(FDir.isValid());
        FPath = FDir.filePath(QStringLiteral("Brackenscribe.Ini"));
        // noFileGivesTheBuiltInSettings leaves a folder at this path, which QFile::remove cannot
        // delete.
        if (QFileInfo(FPath).isDir())
            QDir(FPath).removeRecursively();
        QFile::remove(FPath);
    }

    void pathIsBesideTheExecutable()
    {
        // Holds only if the folder of the test program is writable or already has a settings file;
        // otherwise the path would lead to the configuration folder, as the rows of location show.
        QCOMPARE(SettingsFilePath(QCoreApplication::applicationDirPath()),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/Brackenscribe.Ini"));
    }

    // Where the file lies for an executable in a folder that is writable or not, with a settings
    // file there or not, and with $XDG_CONFIG_HOME set, unset, empty or relative. "{exe}" stands
    // for the executable's folder, "{config}" for $XDG_CONFIG_HOME, "{home}" for $HOME. A folder
    // that is not there cannot be written either, also by root; a read-only one can be by root,
    // so those rows run only for other users (the fault tests run them as one).
    void location_data()
    {
        QTest::addColumn<QString>("folder"); // writable, read-only or missing
        QTest::addColumn<QString>("entry");  // what stands beside the executable: file, folder
        QTest::addColumn<QByteArray>("configHome"); // "-" for unset
        QTest::addColumn<QString>("expected");
        const QString beside = QStringLiteral("{exe}/Brackenscribe.Ini");
        const QString inConfig = QStringLiteral("{config}/brackenscribe/Brackenscribe.Ini");
        const QString inHome = QStringLiteral("{home}/.config/brackenscribe/Brackenscribe.Ini");
        const QByteArray config("{config}");
        QTest::newRow("writable, no file") << "writable"
                                           << "" << config << beside;
        QTest::newRow("writable, file there") << "writable"
                                              << "file" << config << beside;
        // In a writable folder the path stays beside the executable whatever stands there. In a
        // read-only one a file of that name keeps it there, but a folder of that name does not
        // count as a file.
        QTest::newRow("writable, a folder of that name") << "writable"
                                                         << "folder" << config << beside;
        QTest::newRow("read-only, file there") << "read-only"
                                               << "file" << config << beside;
        QTest::newRow("read-only, a folder of that name") << "read-only"
                                                          << "folder" << config << inConfig;
        QTest::newRow("read-only, no file") << "read-only"
                                            << "" << config << inConfig;
        QTest::newRow("XDG_CONFIG_HOME set") << "missing"
                                             << "" << config << inConfig;
        // The final slash must not be doubled: both spellings give the same path.
        QTest::newRow("XDG_CONFIG_HOME with a final slash")
            << "missing"
            << "" << QByteArray("{config}/") << inConfig;
        QTest::newRow("XDG_CONFIG_HOME unset") << "missing"
                                               << "" << QByteArray("-") << inHome;
        // Sets the variable to an empty text, unlike the "-" of the row before, which removes it.
        // Both lead to the home folder, and so does the relative path below.
        QTest::newRow("XDG_CONFIG_HOME empty") << "missing"
                                               << "" << QByteArray() << inHome;
        QTest::newRow("XDG_CONFIG_HOME relative") << "missing"
                                                  << "" << QByteArray("config") << inHome;
    }
    void location()
    {
        QFETCH(QString, folder);
        QFETCH(QString, entry);
        QFETCH(QByteArray, configHome);
        QFETCH(QString, expected);
        const QString executable = FDir.filePath(QStringLiteral("bin"));
        const QString config = FDir.filePath(QStringLiteral("config"));
        const QString home = FDir.filePath(QStringLiteral("home"));
        const auto allowWrites = [&] {
            QFile::setPermissions(executable,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        // Entries of a read-only folder cannot be deleted, so the permission comes before the
        // removal. In the first row there is no folder yet and the call just fails.
        allowWrites();
        QDir(executable).removeRecursively();
        if (folder != u"missing")
            QVERIFY(QDir().mkpath(executable));
        if (entry == u"file")
            WriteBytes(executable + QStringLiteral("/Brackenscribe.Ini"), "[Display]\r\n");
        else if (entry == u"folder")
            QVERIFY(QDir().mkpath(executable + QStringLiteral("/Brackenscribe.Ini")));
        // Comes after the entry is made, because nothing could be created in the folder once
        // writing is forbidden.
        if (folder == u"read-only") {
            QVERIFY(QFile::setPermissions(executable, QFile::ReadOwner | QFile::ExeOwner));
            if (QFileInfo(executable).isWritable()) {
                // QSKIP leaves the function at once, so the permission has to be given back first.
                allowWrites();
                QSKIP("this process may write a read-only folder");
            }
        }

        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        const QByteArray savedHome = qgetenv("HOME");
        // qgetenv returns an empty array both for an unset and for an empty variable; only this
        // flag tells which of the two to restore.
        const bool configWasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        if (configHome == "-")
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome.replace("{config}", QFile::encodeName(config)));
        qputenv("HOME", QFile::encodeName(home));
        // No check may stand between the changes above and the restoring below: a failed one
        // returns from the function and would leave the altered environment to the later tests.
        const QString path = SettingsFilePath(executable);
        configWasSet ? qputenv("XDG_CONFIG_HOME", savedConfig) : qunsetenv("XDG_CONFIG_HOME");
        qputenv("HOME", savedHome);
        allowWrites();

        expected.replace(QStringLiteral("{exe}"), executable)
            .replace(QStringLiteral("{config}"), config)
            .replace(QStringLiteral("{home}"), home);
        QCOMPARE(path, expected);
        // Finding the place makes nothing there.
        QVERIFY(!QFileInfo::exists(config));
        QVERIFY(!QFileInfo::exists(home));
    }

    // The first OK in a new configuration folder makes the missing folders, private to the user,
    // and the settings read back as written.
    void storeInANewConfigurationFolder()
    {
        const QString path =
            FDir.filePath(QStringLiteral("home/.config/brackenscribe/Brackenscribe.Ini"));
        // StoreSettings makes no folders itself, as storeToAnUnwritablePlaceFails shows, so this
        // call has to come first.
        MakeSettingsFolder(path);
        TSettings settings = BuiltInSettings();
        // Two values differ from the built-in ones. Had nothing been written, LoadSettings would
        // return the built-in settings and the comparison would fail.
        settings.FontName = QStringLiteral("Courier");
        settings.AutoSave = false;
        StoreSettings(path, settings);
        QCOMPARE(Describe(LoadSettings(path)), Describe(settings));
        // The mask 0x7777 keeps the read, write and execute bits for owner, current user, group
        // and others. The expected value is 0x7700, so one bit for group or others is enough to
        // fail. All three folders are checked, since each was missing before.
        for (const char *folder : {"home", "home/.config", "home/.config/brackenscribe"})
            QCOMPARE(QFileInfo(FDir.filePath(QString::fromLatin1(folder))).permissions() & 0x7777,
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                         QFile::WriteUser | QFile::ExeUser);
        // location demands that no "home" exists in the shared folder, so it is removed for the
        // sake of any order in which the tests are run.
        QDir(FDir.filePath(QStringLiteral("home"))).removeRecursively();
    }

    void builtInSettings()
    {
        QCOMPARE(Describe(BuiltInSettings()), "'MS San Serif' '8' 1 16 on '5'");
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");

        QTest::newRow("all six") << QByteArray("[Display]\r\nFont Name=Courier New\r\n"
                                               "Font Size=12\r\nFont Colour=13\r\n"
                                               "BackGround Colour=0\r\n\r\n[AutoSave]\r\n"
                                               "Save=0\r\nMsec=30\r\n")
                                 << "'Courier New' '12' 13 0 off '30'";
        // A key that is absent gives "ERROR" for a text, -1 for a colour and on for the automatic
        // saving, not the built-in value.
        QTest::newRow("only AutoSave") << QByteArray("[AutoSave]\r\nSave=0\r\nMsec=10\r\n")
                                       << "'ERROR' 'ERROR' -1 -1 off '10'";
        QTest::newRow("only Display")
            << QByteArray("[Display]\r\nFont Name=A\r\nFont Size=9\r\nFont Colour=2\r\n"
                          "BackGround Colour=3\r\n")
            << "'A' '9' 2 3 on 'ERROR'";
        // An empty file is not the same as no file: here every key is absent, while without a file
        // the built-in settings apply.
        QTest::newRow("empty file") << QByteArray() << "'ERROR' 'ERROR' -1 -1 on 'ERROR'";
        // Section and key names match in any case, blanks around names and values are dropped, and
        // lines may end in a line feed alone.
        QTest::newRow("other case and blanks")
            << QByteArray("[ display ]\nfont name = Courier \nFONT SIZE=  8\n"
                          "font colour = 1\nbackground colour=16\n[autosave]\nsave=1\nmsec = 5 \n")
            << "'Courier' '8' 1 16 on '5'";
        // Size and interval stay texts: "big" and "0x0C" come back as written, and an empty value
        // stays empty instead of turning into "ERROR".
        QTest::newRow("texts are taken unchecked")
            << QByteArray("[Display]\nFont Name=\nFont Size=big\n[AutoSave]\nMsec=0x0C\n")
            << "'' 'big' -1 -1 on '0x0C'";
        QTest::newRow("colours 0x0D, $0D") << QByteArray("[Display]\nFont Colour=0x0D\n"
                                                         "BackGround Colour=$0D\n")
                                           << "'ERROR' 'ERROR' 13 13 on 'ERROR'";
        // The blank is dropped before the conversion, but the tab is not, so the second colour
        // does not convert and becomes -1.
        QTest::newRow("colour with a blank after it")
            << QByteArray("[Display]\nFont Colour=13 \nBackGround Colour=13\t\n")
            << "'ERROR' 'ERROR' 13 -1 on 'ERROR'";
        // Loading checks only that a colour is a number, not that it lies in a range, so callers
        // must expect values such as 99 or -7.
        QTest::newRow("colours outside the table pass through")
            << QByteArray("[Display]\nFont Colour=99\nBackGround Colour=-7\n")
            << "'ERROR' 'ERROR' 99 -7 on 'ERROR'";
        QTest::newRow("colours that do not convert")
            << QByteArray("[Display]\nFont Colour=Red\nBackGround Colour=\n")
            << "'ERROR' 'ERROR' -1 -1 on 'ERROR'";
    }
    void load()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        WriteBytes(FPath, content);
        QCOMPARE(Describe(LoadSettings(FPath)), expected);
    }

    void autoSave_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("on");
        // Saving is off only if the value converts to zero, in any notation; the blanks around the
        // last one are dropped first.
        for (const char *off : {"0", "00", "-0", "$0", "0x0", "0X0", " 0 "})
            QTest::newRow(off) << "[AutoSave]\r\nSave=" + QByteArray(off) + "\r\n" << false;
        // Everything else means on: other numbers, and also texts that do not convert, such as
        // "0x" or "0 0".
        for (const char *on : {"1", "2", "-1", "abc", "", "0x", "$", "0 0"})
            QTest::newRow(on) << "[AutoSave]\r\nSave=" + QByteArray(on) + "\r\n" << true;
        QTest::newRow("missing key") << QByteArray("[AutoSave]\r\nMsec=5\r\n") << true;
    }
    void autoSave()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, on);
        WriteBytes(FPath, content);
        QCOMPARE(LoadSettings(FPath).AutoSave, on);
    }

    void noFileGivesTheBuiltInSettings()
    {
        QCOMPARE(Describe(LoadSettings(FPath)), Describe(BuiltInSettings()));
        // Loading must not create the file it did not find.
        QVERIFY(!QFileInfo::exists(FPath));
        // A folder at the path is treated like a missing file.
        QVERIFY(QDir().mkdir(FPath));
        QCOMPARE(Describe(LoadSettings(FPath)), Describe(BuiltInSettings()));
    }

    void storeCreatesTheFile()
    {
        StoreSettings(FPath, BuiltInSettings());
        // Compared byte by byte because LoadSettings also accepts other line ends and other letter
        // case, so reading the file back would not notice a change in its form.
        QCOMPARE(ReadBytes(FPath),
                 QByteArray("[Display]\r\nFont Name=MS San Serif\r\nFont Size=8\r\n"
                            "Font Colour=1\r\nBackGround Colour=16\r\n\r\n"
                            "[AutoSave]\r\nSave=1\r\nMsec=5\r\n"));
        QCOMPARE(Describe(LoadSettings(FPath)), Describe(BuiltInSettings()));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("fontName");
        QTest::addColumn<QString>("fontSize");
        QTest::addColumn<int>("fontColour");
        QTest::addColumn<int>("backgroundColour");
        QTest::addColumn<bool>("autoSave");
        QTest::addColumn<QString>("interval");
        QTest::newRow("nothing selected") << "Courier"
                                          << "10" << -1 << -1 << false << "15";
        QTest::newRow("table ends") << "DejaVu Sans"
                                    << "30" << 0 << 17 << true << "120";
        // The keys have to be written with empty values; if they were left out, loading would give
        // "ERROR" for them.
        QTest::newRow("empty texts") << ""
                                     << "" << 1 << 16 << true << "";
        // Quotes, an equals sign, brackets and letters outside ASCII inside a value must all
        // survive, and nothing checks that size and interval are numbers.
        QTest::newRow("texts unchecked") << "\"Grüße\" = [x]"
                                         << "0x0C" << 13 << 13 << false << "ERROR";
    }
    void roundTrip()
    {
        QFETCH(QString, fontName);
        QFETCH(QString, fontSize);
        QFETCH(int, fontColour);
        QFETCH(int, backgroundColour);
        QFETCH(bool, autoSave);
        QFETCH(QString, interval);
        // The values are assigned by position, so their order must match the members of TSettings.
        const TSettings settings{fontName,         fontSize, fontColour,
                                 backgroundColour, autoSave, interval};
        // Over a file that holds other settings and a line of the user's own.
        WriteBytes(FPath, "; mine\r\n[AutoSave]\r\nSave=1\r\nMsec=1\r\n\r\n[Display]\r\n"
                          "Font Colour=5\r\n");
        StoreSettings(FPath, settings);
        QCOMPARE(Describe(LoadSettings(FPath)), Describe(settings));
        // The user's line stays on top and AutoSave stays the first section, although a new file
        // would start with Display: existing files are changed in place.
        QVERIFY(ReadBytes(FPath).startsWith("; mine\r\n[AutoSave]\r\n"));
        const QByteArray once = ReadBytes(FPath);
        StoreSettings(FPath, settings);
        // Storing the same settings again must not change a byte, which would reveal keys added
        // twice or blank lines piling up.
        QCOMPARE(ReadBytes(FPath), once);
    }

    void emptyFontNameIsStoredAsAnEmptyValue()
    {
        WriteBytes(FPath, "[Display]\r\nFont Name=Courier\r\n");
        TSettings settings = BuiltInSettings();
        settings.FontName.clear();
        StoreSettings(FPath, settings);
        // The key stays in its line with nothing after the equals sign, and the missing size is
        // added right below it in the same section.
        QVERIFY(ReadBytes(FPath).startsWith("[Display]\r\nFont Name=\r\nFont Size=8\r\n"));
        // A null QString equals an empty one, so this passes for either; a deleted key would have
        // given "ERROR".
        QCOMPARE(LoadSettings(FPath).FontName, QString());
    }

    // The first refused write ends the pass: the keys before it stay written, the later ones
    // keep their old values.
    void storeStopsAtTheFirstRefusedWrite()
    {
        const QByteArray before("[Display]\r\nFont Name=Old\r\nFont Size=9\r\nFont Colour=2\r\n"
                                "BackGround Colour=3\r\n[AutoSave]\r\nSave=0\r\nMsec=60\r\n");
        WriteBytes(FPath, before);
        TSettings settings = BuiltInSettings();
        settings.FontName = QStringLiteral("New");
        // A value with line breaks would become lines of its own in the file, so its write is
        // refused. The font name is written before it and changes to "New"; the size stays 9 and
        // the colour stays 2 instead of the built-in 1.
        settings.FontSize = QStringLiteral("8\r\n[AutoSave]\r\nSave=1");
        try {
            StoreSettings(FPath, settings);
            QFAIL("no failure");
        } catch (const EFailure &failure) {
            QCOMPARE(failure.Message(), "Unable to write to " + FPath);
        }
        QByteArray expected = before;
        expected.replace("Font Name=Old", "Font Name=New");
        QCOMPARE(ReadBytes(FPath), expected);
    }

    void storeToAnUnwritablePlaceFails()
    {
        // The parent folder does not exist, so the very first write fails, and the message names
        // the full path.
        const QString path = FDir.filePath(QStringLiteral("missing/Brackenscribe.Ini"));
        try {
            StoreSettings(path, BuiltInSettings());
            QFAIL("no failure");
        } catch (const EFailure &failure) {
            QCOMPARE(failure.Message(), "Unable to write to " + path);
        }
        QVERIFY(!QFileInfo::exists(path));
    }
};

// Creates a QCoreApplication, which applicationDirPath in the first test relies on, but needs no
// display.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
