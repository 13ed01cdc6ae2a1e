// Which file the command line names, and when "--help" and "--version" ask for a text instead of
// a window: the decision looks at the current directory, so each case runs in a scratch one.
#include "core/commandline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The data tables keep their cells as QVariant, which needs the enum registered as a metatype.
Q_DECLARE_METATYPE(TCommandLineRequest)

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs this before every data row, not once per test function, so a file made for one
    // row cannot change the answer of the next.
    void init()
    {
        FScratch.emplace();
        QVERIFY(FScratch->isValid());
        FPrevious = QDir::currentPath();
        QVERIFY(QDir::setCurrent(FScratch->path()));
    }
    void cleanup()
    {
        // The process steps out of the scratch directory first, because the reset on the next line
        // deletes it.
        QDir::setCurrent(FPrevious);
        FScratch.reset();
    }

    void fileIsTheFirstArgumentThatIsNotEmpty_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("none") << QByteArrayList{} << QByteArray();
        QTest::newRow("one") << QByteArrayList{"a.pas"} << QByteArray("a.pas");
        QTest::newRow("later ones ignored")
            << QByteArrayList{"a.pas", "b.pas"} << QByteArray("a.pas");
        QTest::newRow("empty ones skipped")
            << QByteArrayList{"", "", "b.pas"} << QByteArray("b.pas");
        QTest::newRow("only empty ones") << QByteArrayList{"", ""} << QByteArray();
        // Options get no special treatment here: "-style" is the first argument that is not empty,
        // so it is the file, and "x" is ignored.
        QTest::newRow("an option of the toolkit")
            << QByteArrayList{"-style", "x"} << QByteArray("-style");
    }
    void fileIsTheFirstArgumentThatIsNotEmpty()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArray, file);
        QCOMPARE(CommandLineFile(arguments), file);
    }

    void helpAndVersionUnlessSuchAFileExists_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QString>("existing"); // "file", "folder", "dangling link" or ""
        QTest::addColumn<TCommandLineRequest>("request");
        using R = TCommandLineRequest;
        QTest::newRow("nothing") << QByteArrayList{} << "" << R::Edit;
        QTest::newRow("a file") << QByteArrayList{"a.pas"} << "" << R::Edit;
        QTest::newRow("--help") << QByteArrayList{"--help"} << "" << R::Usage;
        QTest::newRow("--version") << QByteArrayList{"--version"} << "" << R::Version;
        QTest::newRow("after an empty one") << QByteArrayList{"", "--help"} << "" << R::Usage;
        QTest::newRow("with more after it") << QByteArrayList{"--version", "x"} << "" << R::Version;
        QTest::newRow("not first") << QByteArrayList{"a.pas", "--help"} << "" << R::Edit;
        // "--" does not end a list of options: it is the first argument that is not empty, so it
        // is the file, and the "--version" after it is not looked at.
        QTest::newRow("not first either") << QByteArrayList{"--", "--version"} << "" << R::Edit;
        QTest::newRow("short form is a file") << QByteArrayList{"-h"} << "" << R::Edit;
        QTest::newRow("other case is a file") << QByteArrayList{"--Help"} << "" << R::Edit;
        QTest::newRow("with a value is a file") << QByteArrayList{"--help=x"} << "" << R::Edit;
        QTest::newRow("file --help") << QByteArrayList{"--help"} << "file" << R::Edit;
        // The empty argument is skipped, so the file made is called "--version", and its presence
        // turns Version into Edit.
        QTest::newRow("file --version") << QByteArrayList{"", "--version"} << "file" << R::Edit;
        QTest::newRow("folder --help") << QByteArrayList{"--help"} << "folder" << R::Edit;
        // The link's target is missing, yet the name itself is taken, so Edit is expected. A check
        // that follows links, as QFile::exists does, would see nothing there and give Version.
        QTest::newRow("dangling link --version")
            << QByteArrayList{"--version"} << "dangling link" << R::Edit;
    }
    void helpAndVersionUnlessSuchAFileExists()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QString, existing);
        QFETCH(TCommandLineRequest, request);
        // The entry is made under the name the program would pick, so leading empty arguments are
        // passed over here too. Rows without a file name leave "existing" empty and make nothing.
        const QByteArray name = CommandLineFile(arguments);
        if (existing == QLatin1String("file")) {
            QFile file(QString::fromLatin1(name));
            // Opening for writing creates the file, empty; it is closed at the end of this block,
            // before the request is worked out.
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (existing == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(QString::fromLatin1(name)));
        } else if (existing == QLatin1String("dangling link")) {
            // Nothing in the fresh scratch directory is called "nowhere", so the link dangles.
            QCOMPARE(::symlink("nowhere", name.constData()), 0);
        }
        QCOMPARE(CommandLineRequest(arguments), request);
    }

    void textsEndWithALineBreak()
    {
        QVERIFY(CommandLineUsage().startsWith(QLatin1String("Usage: brackenscribe [FILE]\n")));
        QVERIFY(CommandLineUsage().contains(QLatin1String("--version")));
        QVERIFY(CommandLineUsage().endsWith(QLatin1Char('\n')));
        // The version is text, not numbers: the zero in "03" must come through unchanged.
        QCOMPARE(CommandLineVersion(QStringLiteral("1.2.03")),
                 QStringLiteral("Brackenscribe 1.2.03\n"));
    }

private:
    // Optional, so that each row can make a new directory and cleanup can choose the moment it is
    // deleted.
    std::optional<QTemporaryDir> FScratch;
    QString FPrevious;
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
