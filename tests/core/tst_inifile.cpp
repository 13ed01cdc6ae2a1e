/*
 * Checks the settings file class against exact bytes: a test writes a file, acts on it through
 * TIniFile, then compares the value returned and the bytes left on disk. Most tests are tables,
 * where a method ending in _data fills the rows and the method of the same name without that
 * ending runs once for each row. init and cleanup run around each of these runs, so a row starts
 * with nothing at the shared path. Failed writes are expected to raise EFailure with the full path
 * and to leave the disk as it was.
 */
#include "core/failure.h"
#include "core/inifile.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using TestFiles::ReadBytes;
using TestFiles::WriteBytes;

namespace {

// The message of the failure that the call raises, or "<no failure>".
template <class Call> QString FailureOf(Call &&call)
{
    // Only EFailure is caught, so another exception type still breaks the test. The placeholder
    // text differs from the expected messages, which makes a call that wrongly succeeds show up as
    // a mismatch.
    try {
        call();
    } catch (const EFailure &failure) {
        return failure.Message();
    }
    return QStringLiteral("<no failure>");
}

// The bytes of a literal, zero bytes included.
template <qsizetype N> QByteArray Bytes(const char (&text)[N])
{
    // N counts the terminating zero, hence N - 1: "a\0b" has N = 4 and gives 3 bytes. Without the
    // explicit length QByteArray would stop at the first zero byte.
    return QByteArray(text, N - 1);
}

// A value reads back without the blanks (U+0020 only) around it.
QString WithoutBlanksAround(QString text)
{
    // QString::trimmed() would not do, since it also strips tabs and other white space, which the
    // file keeps as part of a value. An empty text ends both loops, so a value of blanks only
    // gives "".
    while (text.startsWith(u' '))
        text.remove(0, 1);
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

const QString DisplaySection = QStringLiteral("Display");
const QString FontName = QStringLiteral("Font Name");

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object and removes its content when destroyed. The tests share it,
    // so a file that a test puts beside FPath stays there for the later ones.
    QTemporaryDir FDir;
    QString FPath;

private slots:
    void init()
    {
        QVERIFY(FDir.isValid());
        FPath = FDir.filePath(QStringLiteral("Brackenscribe.Ini"));
        // The result is ignored because the file is usually absent already.
        QFile::remove(FPath);
    }

    void cleanup()
    {
        // Some tests leave a directory at the path, which QFile::remove cannot delete. A link to a
        // file is not a directory, so the link itself is removed and its target stays.
        QFileInfo info(FPath);
        if (info.isDir())
            QDir(FPath).removeRecursively();
        else
            QFile::remove(FPath);
    }

    // ---- Reading ---------------------------------------------------------------------------

    void readString_data()
    {
        // Column names and types have to match the QFETCH calls in readString. The default passed
        // there is "DEF", so "DEF" in the last column means the key was not found, while "" means
        // it was found with an empty value.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QString d = DisplaySection;
        const QString k = FontName;
        QTest::newRow("CR LF") << QByteArray("[Display]\r\nFont Name=Courier\r\n") << d << k
                               << "Courier";
        QTest::newRow("LF") << QByteArray("[Display]\nFont Name=Courier\n") << d << k << "Courier";
        QTest::newRow("CR only") << QByteArray("[Display]\rFont Name=Courier\r") << d << k
                                 << "Courier";
        // CR, LF and CR LF each end a line within one file, so the reader cannot settle on the
        // first kind it meets.
        QTest::newRow("mixed line ends")
            << QByteArray("[A]\nx=1\r[Display]\r\nSize=2\n\rFont Name=Courier\r\n") << d << k
            << "Courier";
        QTest::newRow("no final line end")
            << QByteArray("[Display]\nFont Name=Courier") << d << k << "Courier";
        // A reader that split at CR LF alone would return "Courier\r" here and miss the section
        // name's line end in the same way.
        QTest::newRow("CRs at line ends")
            << QByteArray("[Display]\r\r\nFont Name=Courier\r\r\n") << d << k << "Courier";
        QTest::newRow("section case")
            << QByteArray("[dISPLAY]\nFont Name=Courier\n") << d << k << "Courier";
        QTest::newRow("key case") << QByteArray("[Display]\nFONT name=Courier\n") << d << k
                                  << "Courier";
        // Names are compared without case beyond ASCII too, so the bytes must be decoded as UTF-8
        // before the comparison.
        QTest::newRow("non-ASCII case") << QByteArray("[Ärger]\nÜber=1\n") << "äRGER"
                                        << "üBER"
                                        << "1";
        QTest::newRow("blanks around section name")
            << QByteArray("  [  Display  ]  \nFont Name=Courier\n") << d << k << "Courier";
        QTest::newRow("blanks around key and value")
            << QByteArray("[Display]\n   Font Name   =   Courier New   \n") << d << k
            << "Courier New";
        // Blanks are dropped around a name but not merged inside it: two blanks in the file do not
        // match the one in the wanted key.
        QTest::newRow("blank inside key differs")
            << QByteArray("[Display]\nFont  Name=Courier\n") << d << k << "DEF";
        // Only U+0020 counts as a blank; tabs stay in the value on both sides.
        QTest::newRow("tab is no blank")
            << QByteArray("[Display]\nFont Name=\tCourier\t\n") << d << k << "\tCourier\t";
        QTest::newRow("quotes belong to the value")
            << QByteArray("[Display]\nFont Name=\"Courier\"\n") << d << k << "\"Courier\"";
        // The first = ends the key and later ones belong to the value. A key containing = could
        // therefore not be found again, which is why refusedWrite expects it to be rejected.
        QTest::newRow("value after the first =")
            << QByteArray("[Display]\nFont Name=a=b\n") << d << k << "a=b";
        QTest::newRow("empty value") << QByteArray("[Display]\nFont Name=\n") << d << k << "";
        QTest::newRow("blank value") << QByteArray("[Display]\nFont Name=   \n") << d << k << "";
        QTest::newRow("UTF-8 value")
            << QByteArray("[Display]\nFont Name=Grüße\n") << d << k << "Grüße";
        // The literal is split because a hex escape takes in every hex digit that follows, and b
        // is one. The invalid byte reads as the replacement character U+FFFD and its neighbours
        // survive.
        QTest::newRow("invalid byte in value") << QByteArray("[Display]\nFont Name=a\xff"
                                                             "b\n")
                                               << d << k << "a\uFFFDb";
        // The length of 3 keeps the zero byte in the expected string; without it the string would
        // end after "a".
        QTest::newRow("zero byte in value")
            << Bytes("[Display]\nFont Name=a\0b\n") << d << k << QString::fromUtf8("a\0b", 3);
        QTest::newRow("zero byte on an earlier line")
            << Bytes("[Display]\nJunk=\0\0\nFont Name=Courier\n") << d << k << "Courier";
        // 0xC3 opens a two-byte UTF-8 sequence but must not swallow the line end behind it, or the
        // next line would be lost.
        QTest::newRow("invalid bytes on earlier lines")
            << QByteArray("[Display]\n\xff\xfe=\xc3\n\xc3\n Font Name=Courier\n") << d << k
            << "Courier";
        // The mark at the start of the file is skipped. If it counted as text, the first line
        // would not begin with [ and the section would not open.
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF[Display]\r\nFont Name=Courier") << d << k << "Courier";
        // Only the start of the file is special. A decoder that drops a leading mark from each
        // piece it converts would lose the first U+FEFF of this value.
        QTest::newRow("byte-order mark starting a value is kept")
            << QByteArray("[Display]\nFont Name=\xEF\xBB\xBFx\xEF\xBB\xBF\n") << d << k
            << QStringLiteral("\uFEFFx\uFEFF");
        QTest::newRow("two byte-order marks starting a value are kept")
            << QByteArray("[Display]\nFont Name=\xEF\xBB\xBF\xEF\xBB\xBFx\n") << d << k
            << QStringLiteral("\uFEFF\uFEFFx");
        // The two sections differ by one mark. If decoding dropped a mark, the first section would
        // match the wanted name and the result would be 1 instead of 2.
        QTest::newRow("two byte-order marks starting a section name")
            << QByteArray("[\xEF\xBB\xBF\xEF\xBB\xBF"
                          "A]\nk=1\n[\xEF\xBB\xBF"
                          "A]\nk=2\n")
            << QStringLiteral("\uFEFFA") << "k"
            << "2";
        QTest::newRow("byte-order mark starting a section name is part of it")
            << QByteArray("[\xEF\xBB\xBF"
                          "Display]\nFont Name=x\n")
            << d << k << "DEF";
        QTest::newRow("byte-order mark starting a key name is part of it")
            << QByteArray("[Display]\n\xEF\xBB\xBF"
                          "Font Name=x\n")
            << d << k << "DEF";
        // Empty section and key names can be looked up. A name made of a lone mark is not empty,
        // so the first section is passed over and y is found, not x.
        QTest::newRow("byte-order mark as a whole section name")
            << QByteArray("[\xEF\xBB\xBF]\n=x\n[]\n=y\n") << ""
            << ""
            << "y";
        // With the mark in front, the line does not begin with [ and opens no section. The key
        // then belongs to section A.
        QTest::newRow("byte-order mark later is text")
            << QByteArray("[A]\n\xEF\xBB\xBF[Display]\nFont Name=Courier\n") << d << k << "DEF";

        QTest::newRow("missing key") << QByteArray("[Display]\nFont Size=8\n") << d << k << "DEF";
        QTest::newRow("missing section")
            << QByteArray("[AutoSave]\nFont Name=Courier\n") << d << k << "DEF";
        QTest::newRow("key before any section")
            << QByteArray("Font Name=Courier\n[Display]\n") << d << k << "DEF";
        QTest::newRow("key after the section ended")
            << QByteArray("[Display]\n[Other]\nFont Name=Courier\n") << d << k << "DEF";
        QTest::newRow("empty file") << QByteArray() << d << k << "DEF";
        // Where names repeat, the first match counts, and the comparison without case makes "font
        // name" a repeat of "Font Name".
        QTest::newRow("first key wins")
            << QByteArray("[Display]\nFont Name=one\nfont name=two\n") << d << k << "one";
        QTest::newRow("first section wins")
            << QByteArray("[Display]\nFont Name=one\n[DISPLAY]\nFont Name=two\n") << d << k
            << "one";
        // Sections of the same name are not merged: the search ends with the first one, even
        // though the key stands in the second.
        QTest::newRow("only the first section is searched")
            << QByteArray("[Display]\nFont Size=8\n[Display]\nFont Name=two\n") << d << k << "DEF";

        // A [ line without ] is not a section line, so Display stays open and the key after it
        // still counts.
        QTest::newRow("unclosed [ opens no section")
            << QByteArray("[Display]\n[Broken\nFont Name=Courier\n") << d << k << "Courier";
        QTest::newRow("unclosed [ is not the section")
            << QByteArray("[Display\nFont Name=Courier\n") << d << k << "DEF";
        QTest::newRow("text after ]")
            << QByteArray("[Display] ; note\nFont Name=Courier\n") << d << k << "Courier";
        QTest::newRow("= before the name")
            << QByteArray("[Display]\n=Courier\nFont Name=x\n") << d << k << "x";
        // An empty key matches a line with nothing but blanks before the =, and the value is
        // trimmed as usual.
        QTest::newRow("=v read with an empty key") << QByteArray("[Display]\n = v \n") << d << ""
                                                   << "v";
        QTest::newRow("line without = is no key")
            << QByteArray("[Display]\nFont Name\nFont Name=Courier\n") << d << k << "Courier";
        QTest::newRow("only a line without =")
            << QByteArray("[Display]\nFont Name\n") << d << k << "DEF";
        // There is no comment syntax. This line holds a key named ";Font Name", which differs from
        // the wanted one.
        QTest::newRow("a ; line is a key of its own name")
            << QByteArray("[Display]\n;Font Name=Courier\n") << d << k << "DEF";
        // The names passed in are trimmed like those in the file.
        QTest::newRow("wanted names are taken without blanks")
            << QByteArray("[Display]\nFont Name=Courier\n") << " Display "
            << " Font Name "
            << "Courier";
    }
    void readString()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        WriteBytes(FPath, content);
        const TIniFile file(FPath);
        QVERIFY(file.Exists());
        QCOMPARE(file.ReadString(section, key, QStringLiteral("DEF")), expected);
        // Reading must leave the file as it was, with its line ends and invalid bytes.
        QCOMPARE(ReadBytes(FPath), content);
    }

    void longValueIsCut_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // 1023 characters is the longest value returned; the rest is dropped without a failure.
        const QString a1023(1023, u'a');
        QTest::newRow("1023 kept") << a1023 << a1023;
        QTest::newRow("1024 cut") << a1023 + "b" << a1023;
        QTest::newRow("long cut") << QString(100000, u'a') << a1023;
        // The blanks go before the cut. In the other order the five blanks would use up part of
        // the limit and only 1018 of the letters would be left.
        QTest::newRow("cut after the blanks") << "     " + a1023 + "bbb" << a1023;
        QTest::newRow("trailing blanks go first") << a1023 + "      " << a1023;
        // The limit counts characters, not bytes: these 1023 characters take 2046 bytes in UTF-8
        // and are still kept whole.
        const QString twoBytes(1023, u'é');
        QTest::newRow("two-byte characters") << twoBytes + "é" << twoBytes;
        QString fourBytes;
        for (int i = 0; i < 1100; ++i)
            fourBytes += QStringLiteral("\U0001F600");
        // Each of these characters takes two QChars, a surrogate pair, so 1023 of them are 2046
        // QChars. A cut at 1023 QChars would split a pair and leave half a character at the end.
        QTest::newRow("four-byte characters") << fourBytes << fourBytes.first(2 * 1023);
    }
    void longValueIsCut()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        WriteBytes(FPath, "[Display]\r\nFont Name=" + value.toUtf8() + "\r\n");
        QCOMPARE(TIniFile(FPath).ReadString(DisplaySection, FontName, "DEF"), expected);
    }

    void readInteger_data()
    {
        // The default passed in readInteger is 77, so 77 marks text that is refused as a number.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << QByteArray("13") << 13;
        QTest::newRow("0x") << QByteArray("0x0D") << 13;
        QTest::newRow("0X") << QByteArray("0X0d") << 13;
        QTest::newRow("dollar") << QByteArray("$0D") << 13;
        QTest::newRow("blanks around") << QByteArray("  13  ") << 13;
        QTest::newRow("minus one") << QByteArray("-1") << -1;
        // Hexadecimal may use all 32 bits and wraps to a negative number. Decimal may not:
        // 2147483648, one above the largest int, falls back to the default.
        QTest::newRow("all ones") << QByteArray("$FFFFFFFF") << -1;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("word") << QByteArray("abc") << 77;
        QTest::newRow("empty") << QByteArray("") << 77;
        // A tab is not trimmed, so it stays in front of the digits and spoils the number.
        QTest::newRow("tab") << QByteArray("\t13") << 77;
        QTest::newRow("overflow") << QByteArray("2147483648") << 77;
        // A minus sign is accepted before decimal digits but not before a hexadecimal prefix.
        QTest::newRow("sign before dollar") << QByteArray("-$5") << 77;
        QTest::newRow("0x only") << QByteArray("0x") << 77;
    }
    void readInteger()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        WriteBytes(FPath, "[Display]\r\nFont Colour=" + value + "\r\n");
        QCOMPARE(TIniFile(FPath).ReadInteger(DisplaySection, "Font Colour", 77), expected);
    }

    void readBool_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        // Ends right after the =, so a row appends its value as the last line without a line end;
        // used alone it is a key with an empty value.
        const QByteArray head("[AutoSave]\r\nSave=");
        // Any spelling of the integer zero is false and other integers are true. In the rows with
        // a number the default is the opposite of the expected result, so a fallback to the
        // default cannot pass unnoticed.
        QTest::newRow("0") << head + "0" << true << false;
        QTest::newRow("00") << head + "00" << true << false;
        QTest::newRow("-0") << head + "-0" << true << false;
        QTest::newRow("$0") << head + "$0" << true << false;
        QTest::newRow("0x0") << head + "0x0" << true << false;
        QTest::newRow("1") << head + "1" << false << true;
        QTest::newRow("2") << head + "2" << false << true;
        QTest::newRow("-1") << head + "-1" << false << true;
        // Text that is no integer, an empty value and a missing key all give the default.
        QTest::newRow("abc, default on") << head + "abc" << true << true;
        QTest::newRow("abc, default off") << head + "abc" << false << false;
        QTest::newRow("empty, default on") << head << true << true;
        QTest::newRow("missing, default on") << QByteArray("[AutoSave]\r\n") << true << true;
        QTest::newRow("missing, default off") << QByteArray("[AutoSave]\r\n") << false << false;
    }
    void readBool()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        WriteBytes(FPath, content);
        QCOMPARE(TIniFile(FPath).ReadBool("AutoSave", "Save", defaultValue), expected);
    }

    void missingFileReadsDefaults()
    {
        const TIniFile file(FPath);
        QVERIFY(!file.Exists());
        QCOMPARE(file.FileName(), FPath);
        QCOMPARE(file.ReadString(DisplaySection, FontName, "DEF"), "DEF");
        QCOMPARE(file.ReadInteger(DisplaySection, "Font Colour", -1), -1);
        QCOMPARE(file.ReadBool("AutoSave", "Save", true), true);
        // Neither constructing the object nor reading through it may create the file.
        QVERIFY(!QFileInfo::exists(FPath));
    }

    void directoryIsNoFile()
    {
        QVERIFY(QDir().mkdir(FPath));
        const TIniFile file(FPath);
        QVERIFY(!file.Exists());
        QCOMPARE(file.ReadString(DisplaySection, FontName, "DEF"), "DEF");
    }

    void linkToFileExists()
    {
        const QString target = FDir.filePath("target.ini");
        WriteBytes(target, "[Display]\nFont Name=Courier\n");
        // The second argument is the name of the new link. Exists and the reads have to follow it
        // to the regular file behind.
        QVERIFY(QFile::link(target, FPath));
        const TIniFile file(FPath);
        QVERIFY(file.Exists());
        QCOMPARE(file.ReadString(DisplaySection, FontName, "DEF"), "Courier");
    }

    // A FIFO opened for reading would wait for a writer; it is no settings file.
    void fifoIsNoFileAndDoesNotBlock()
    {
        QCOMPARE(::mkfifo(QFile::encodeName(FPath).constData(), 0600), 0);
        TIniFile file(FPath);
        QVERIFY(!file.Exists());
        QCOMPARE(file.ReadString(DisplaySection, FontName, "DEF"), "DEF");
        // Opening a FIFO for writing can block as well, so the write has to be refused rather than
        // tried.
        QCOMPARE(FailureOf([&] { file.WriteString(DisplaySection, FontName, "x"); }),
                 "Unable to write to " + FPath);
        // Still present and still not a regular file, so the failed write did not replace the FIFO
        // with a file of its own.
        QFileInfo info(FPath);
        QVERIFY(!info.isFile() && info.exists());
    }

    // Lines of many megabytes, one without a line end, neither crash nor hide the key.
    void hugeLines()
    {
        // 8 << 20 is 8 MiB. The content has a key and a value of that size, 4 MiB of invalid
        // bytes, the wanted key, and 8 MiB at the end without = or line end.
        QByteArray content("[Display]\r\n");
        content += QByteArray(8 << 20, 'k') + "=" + QByteArray(8 << 20, 'v') + "\r\n";
        content += QByteArray(4 << 20, '\xff') + "\r\n";
        content += "Font Name=Courier\r\n";
        content += QByteArray(8 << 20, 'x');
        WriteBytes(FPath, content);
        TIniFile file(FPath);
        QCOMPARE(file.ReadString(DisplaySection, FontName, "DEF"), "Courier");
        // Only values are cut to 1023 characters; the key is compared at its full length.
        QCOMPARE(file.ReadString(DisplaySection, QString(8 << 20, u'k'), "DEF"),
                 QString(1023, u'v'));
        file.WriteString(DisplaySection, "Font Size", "8");
        // The long last line has no = and so is no key. The new line therefore goes in front of
        // it, straight after the Font Name line, and the bytes on both sides stay the same.
        QCOMPARE(ReadBytes(FPath), content.first(content.size() - (8 << 20)) + "Font Size=8\r\n" +
                                       QByteArray(8 << 20, 'x'));
    }

    // ---- Writing ---------------------------------------------------------------------------

    void writeString_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        const QString d = DisplaySection;
        const QString k = FontName;
        QTest::newRow("replace") << QByteArray("[Display]\r\nFont Name=Old\r\nFont Size=8\r\n") << d
                                 << k << "New"
                                 << QByteArray("[Display]\r\nFont Name=New\r\nFont Size=8\r\n");
        // Only the text from the value to the line end is replaced. Indent, spelling of the key
        // and the blanks after = stay, while the blanks behind the old value go.
        QTest::newRow("replace keeps the key as it stands")
            << QByteArray("[display]\n  font NAME  =  Old  \n") << d << k << "New"
            << QByteArray("[display]\n  font NAME  =  New\n");
        // Leading blanks of the new value take the place of those after the =, they are not added
        // to them: two stood there, two are given, two remain.
        QTest::newRow("replace with a value that starts with blanks")
            << QByteArray("[display]\n  font NAME  =  Old  \n") << d << k << "  New  "
            << QByteArray("[display]\n  font NAME  =  New  \n");
        // The same rule without text: one blank and "Old" give way to the three blanks, not to
        // four.
        QTest::newRow("replace with blanks only")
            << QByteArray("[Display]\nFont Name= Old\n") << d << k << "   "
            << QByteArray("[Display]\nFont Name=   \n");
        QTest::newRow("replace with a value that starts with a byte-order mark")
            << QByteArray("[Display]\nFont Name=Old\n") << d << k << QStringLiteral("\uFEFFNew")
            << QByteArray("[Display]\nFont Name=\xEF\xBB\xBFNew\n");
        QTest::newRow("replace keeps LF line ends")
            << QByteArray("[Display]\nFont Name=Old\n[AutoSave]\nSave=1\n") << d << k << "New"
            << QByteArray("[Display]\nFont Name=New\n[AutoSave]\nSave=1\n");
        QTest::newRow("replace keeps CR line ends")
            << QByteArray("[Display]\rFont Name=Old\r[AutoSave]\rSave=1\r") << d << k << "New"
            << QByteArray("[Display]\rFont Name=New\r[AutoSave]\rSave=1\r");
        // Replacing a value adds no line end to a last line that had none, unlike adding a key.
        QTest::newRow("replace the last line without line end")
            << QByteArray("[Display]\nFont Name=Old") << d << k << "New"
            << QByteArray("[Display]\nFont Name=New");
        // Bytes outside the value must survive exactly. Decoding the whole file and encoding it
        // again would turn \xff into U+FFFD and destroy them.
        QTest::newRow("replace keeps odd bytes elsewhere")
            << Bytes("\xEF\xBB\xBF; \xff\xfe\r\n[Display]\r\nJunk=\xff\0\xfe\r\n\r\n"
                     "Font Name=Old\r\n[x\r\n\xc3\0\r\n")
            << d << k << "New"
            << Bytes("\xEF\xBB\xBF; \xff\xfe\r\n[Display]\r\nJunk=\xff\0\xfe\r\n\r\n"
                     "Font Name=New\r\n[x\r\n\xc3\0\r\n");
        QTest::newRow("replace with an empty value")
            << QByteArray("[Display]\nFont Name=Old\n") << d << k << ""
            << QByteArray("[Display]\nFont Name=\n");
        QTest::newRow("replace an empty value")
            << QByteArray("[Display]\nFont Name=\n") << d << k << "New"
            << QByteArray("[Display]\nFont Name=New\n");
        // The first of the repeated keys is changed because it is the one that reading finds.
        QTest::newRow("replace the first of two keys")
            << QByteArray("[Display]\nFont Name=a\nFont Name=b\n") << d << k << "New"
            << QByteArray("[Display]\nFont Name=New\nFont Name=b\n");
        QTest::newRow("replace in the first section of two")
            << QByteArray("[Display]\nFont Name=a\n[display]\nFont Name=b\n") << d << k << "New"
            << QByteArray("[Display]\nFont Name=New\n[display]\nFont Name=b\n");
        QTest::newRow("replace with quotes, = and UTF-8")
            << QByteArray("[Display]\nFont Name=Old\n") << d << k << "\"Grüße\" = x"
            << QByteArray("[Display]\nFont Name=\"Grüße\" = x\n");

        // The new line follows the last key of the section, so the empty line that sets off the
        // next section stays where it is.
        QTest::newRow("add a key after the section's last key")
            << QByteArray("[Display]\r\nFont Size=8\r\n\r\n[AutoSave]\r\nSave=1\r\n") << d << k
            << "New"
            << QByteArray(
                   "[Display]\r\nFont Size=8\r\nFont Name=New\r\n\r\n[AutoSave]\r\nSave=1\r\n");
        // Without a key to follow, the new line goes directly under the section line. Added lines
        // end in CR LF even where the file uses LF.
        QTest::newRow("add a key to a section without keys")
            << QByteArray("[Display]\n\n[AutoSave]\n") << d << k << "New"
            << QByteArray("[Display]\nFont Name=New\r\n\n[AutoSave]\n");
        // The unfinished line is closed with CR LF first; otherwise the new key would become part
        // of the value 8.
        QTest::newRow("add a key after a last line without line end")
            << QByteArray("[Display]\nFont Size=8") << d << k << "New"
            << QByteArray("[Display]\nFont Size=8\r\nFont Name=New\r\n");
        QTest::newRow("add a key after a section line without line end")
            << QByteArray("[Display]") << d << k << "New"
            << QByteArray("[Display]\r\nFont Name=New\r\n");
        // Lines without = are not keys, so the new key is put before them. The unclosed [ line
        // does not end the section either.
        QTest::newRow("add a key before lines without =")
            << QByteArray("[Display]\nA=1\n; note\n[Broken\n[AutoSave]\n") << d << k << "New"
            << QByteArray("[Display]\nA=1\nFont Name=New\r\n; note\n[Broken\n[AutoSave]\n");
        QTest::newRow("add a key to the first section of two")
            << QByteArray("[Display]\nA=1\n[Display]\nB=2\n") << d << k << "New"
            << QByteArray("[Display]\nA=1\nFont Name=New\r\n[Display]\nB=2\n");
        QTest::newRow("add a key in a CR-only file")
            << QByteArray("[Display]\rA=1\r[AutoSave]\r") << d << k << "New"
            << QByteArray("[Display]\rA=1\rFont Name=New\r\n[AutoSave]\r");

        // A new section goes to the end of the file with an empty line before it.
        QTest::newRow("add a section")
            << QByteArray("[AutoSave]\r\nSave=1\r\n") << d << k << "New"
            << QByteArray("[AutoSave]\r\nSave=1\r\n\r\n[Display]\r\nFont Name=New\r\n");
        QTest::newRow("add a section after a last line without line end")
            << QByteArray("[AutoSave]\r\nSave=1") << d << k << "New"
            << QByteArray("[AutoSave]\r\nSave=1\r\n\r\n[Display]\r\nFont Name=New\r\n");
        // A last line holding only blanks already separates the sections, so no further empty line
        // is added.
        QTest::newRow("add a section after a blank last line")
            << QByteArray("[AutoSave]\nSave=1\n  \n") << d << k << "New"
            << QByteArray("[AutoSave]\nSave=1\n  \n[Display]\r\nFont Name=New\r\n");
        QTest::newRow("add a section to a CR-only file")
            << QByteArray("[AutoSave]\rSave=1\r") << d << k << "New"
            << QByteArray("[AutoSave]\rSave=1\r\r\n[Display]\r\nFont Name=New\r\n");
        // The key outside any section and the one under Other do not count, so a new section is
        // made and both stay unchanged.
        QTest::newRow("add a section when the key stands elsewhere")
            << QByteArray("Font Name=x\n[Other]\nFont Name=y\n") << d << k << "New"
            << QByteArray("Font Name=x\n[Other]\nFont Name=y\n\r\n[Display]\r\nFont Name=New\r\n");
        QTest::newRow("add a section to an empty file")
            << QByteArray() << d << k << "New" << QByteArray("[Display]\r\nFont Name=New\r\n");
        // A file with only the mark counts as empty: no separating line is written, and the mark
        // stays first.
        QTest::newRow("add a section after a lone byte-order mark")
            << QByteArray("\xEF\xBB\xBF") << d << k << "New"
            << QByteArray("\xEF\xBB\xBF[Display]\r\nFont Name=New\r\n");
        // An empty value still writes the key line, so a later read returns "" instead of the
        // default.
        QTest::newRow("add a section with an empty value")
            << QByteArray() << d << k << "" << QByteArray("[Display]\r\nFont Name=\r\n");
    }
    void writeString()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        WriteBytes(FPath, before);
        TIniFile file(FPath);
        file.WriteString(section, key, value);
        QCOMPARE(ReadBytes(FPath), after);
        // The same object reads what it has just written, so it may not hold on to older content.
        // Blanks around the value are in the file but do not come back: "  New  " reads as "New".
        QCOMPARE(file.ReadString(section, key, "DEF"), WithoutBlanksAround(value));
        // Writing the same value again changes nothing.
        file.WriteString(section, key, value);
        QCOMPARE(ReadBytes(FPath), after);
    }

    void writeCreatesTheFile()
    {
        TIniFile file(FPath);
        file.WriteString(DisplaySection, FontName, "Courier");
        QVERIFY(file.Exists());
        QCOMPARE(ReadBytes(FPath), QByteArray("[Display]\r\nFont Name=Courier\r\n"));
        // This write appends a second section. The next two keys must then go back into Display,
        // after its last key and before the empty line, and the final WriteBool turns Save=0 into
        // Save=1 in place.
        file.WriteBool("AutoSave", "Save", false);
        file.WriteString(DisplaySection, "Font Size", "8");
        file.WriteInteger(DisplaySection, "Font Colour", -1);
        file.WriteBool("AutoSave", "Save", true);
        QCOMPARE(ReadBytes(FPath), QByteArray("[Display]\r\nFont Name=Courier\r\nFont Size=8\r\n"
                                              "Font Colour=-1\r\n\r\n[AutoSave]\r\nSave=1\r\n"));
    }

    void writeInteger_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("zero") << 0 << QByteArray("0");
        QTest::newRow("positive") << 17 << QByteArray("17");
        QTest::newRow("minus one") << -1 << QByteArray("-1");
        // 2147483648 does not fit an int, so the smallest int is built as -2147483647 - 1.
        QTest::newRow("smallest") << int(-2147483647 - 1) << QByteArray("-2147483648");
        QTest::newRow("largest") << 2147483647 << QByteArray("2147483647");
    }
    void writeInteger()
    {
        QFETCH(int, value);
        QFETCH(QByteArray, text);
        TIniFile file(FPath);
        file.WriteInteger(DisplaySection, "Font Colour", value);
        QCOMPARE(ReadBytes(FPath), "[Display]\r\nFont Colour=" + text + "\r\n");
        // No row uses 5, so a fallback to the default would be noticed.
        QCOMPARE(file.ReadInteger(DisplaySection, "Font Colour", 5), value);
    }

    void writeBool()
    {
        TIniFile file(FPath);
        file.WriteBool("AutoSave", "Save", false);
        QCOMPARE(ReadBytes(FPath), QByteArray("[AutoSave]\r\nSave=0\r\n"));
        // The default is the opposite of the value written, here and below, so the result has to
        // come from the file.
        QCOMPARE(file.ReadBool("AutoSave", "Save", true), false);
        file.WriteBool("AutoSave", "Save", true);
        QCOMPARE(ReadBytes(FPath), QByteArray("[AutoSave]\r\nSave=1\r\n"));
        QCOMPARE(file.ReadBool("AutoSave", "Save", false), true);
    }

    // A line break would let one value forge another line; names that would read back as
    // something else are refused the same way.
    void refusedWrite_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QString d = DisplaySection;
        const QString k = FontName;
        // Written as it stands, this value would add a section AutoSave with Save=0 to the file.
        QTest::newRow("LF in value") << d << k << "x\n[AutoSave]\nSave=0";
        QTest::newRow("CR in value") << d << k << "x\rSave=0";
        QTest::newRow("CR LF in value") << d << k << "x\r\n";
        QTest::newRow("LF in key") << d << "Font\nName"
                                   << "x";
        QTest::newRow("CR in key") << d << "Font\rName"
                                   << "x";
        QTest::newRow("LF in section") << "Dis\nplay" << k << "x";
        QTest::newRow("CR in section") << "Display\r" << k << "x";
        // The line would be "Font=Name=x", which reads back as key Font with value "Name=x".
        QTest::newRow("= in key") << d << "Font=Name"
                                  << "x";
        // Once the blank is trimmed, the line would begin with [ and hold a ], so it would open
        // section AutoSave instead of storing a key.
        QTest::newRow("key that reads as a section") << d << " [AutoSave]"
                                                     << "x";
        // "[Dis]play]" would read back as section Dis, because text after the first ] is ignored.
        QTest::newRow("] in section") << "Dis]play" << k << "x";
    }
    void refusedWrite()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before("[Display]\r\nFont Name=Old\r\n");
        WriteBytes(FPath, before);
        TIniFile file(FPath);
        QCOMPARE(FailureOf([&] { file.WriteString(section, key, value); }),
                 "Unable to write to " + FPath);
        QCOMPARE(ReadBytes(FPath), before);

        // The second round starts without a file: a refused write must not create one, not even an
        // empty one.
        QVERIFY(QFile::remove(FPath));
        QCOMPARE(FailureOf([&] { file.WriteString(section, key, value); }),
                 "Unable to write to " + FPath);
        QVERIFY(!QFileInfo::exists(FPath));
    }

    void unwritableTarget_data()
    {
        QTest::addColumn<bool>("directoryInPlace");
        QTest::newRow("directory missing") << false;
        QTest::newRow("directory in place of the file") << true;
    }
    void unwritableTarget()
    {
        QFETCH(bool, directoryInPlace);
        // The parent directory does not exist, and a write is expected to fail rather than create
        // it.
        QString path = FDir.filePath(QStringLiteral("missing/Brackenscribe.Ini"));
        if (directoryInPlace) {
            path = FPath;
            QVERIFY(QDir().mkdir(path));
        }
        TIniFile file(path);
        QCOMPARE(FailureOf([&] { file.WriteString(DisplaySection, FontName, "x"); }),
                 "Unable to write to " + path);
        // The integer and bool writers have to report the same failure as the string writer.
        QCOMPARE(FailureOf([&] { file.WriteInteger(DisplaySection, "Font Colour", 1); }),
                 "Unable to write to " + path);
        QCOMPARE(FailureOf([&] { file.WriteBool("AutoSave", "Save", true); }),
                 "Unable to write to " + path);
        // The directory at the path must still be one after three failed writes, and in the other
        // row none may have appeared.
        QCOMPARE(QFileInfo(path).isDir(), directoryInPlace);
    }

    void readOnlyFileIsLeftAsItWas()
    {
        const QByteArray before("[Display]\r\nFont Name=Old\r\n");
        WriteBytes(FPath, before);
        QVERIFY(QFile::setPermissions(FPath, QFileDevice::ReadOwner));
        TIniFile file(FPath);
        // The temporary directory itself stays writable, so renaming a new file over this one
        // could succeed. The write must fail all the same, because the permission of the file
        // itself counts.
        QCOMPARE(FailureOf([&] { file.WriteString(DisplaySection, FontName, "New"); }),
                 "Unable to write to " + FPath);
        QCOMPARE(ReadBytes(FPath), before);
        QCOMPARE(file.ReadString(DisplaySection, FontName, "DEF"), "Old");
        QVERIFY(QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    void relativePathIsReportedInFull()
    {
        const QString current = QDir::currentPath();
        // The current directory belongs to the whole process. It is set back before the message is
        // compared, since a failing QCOMPARE returns at once and would leave later tests in the
        // temporary directory.
        QVERIFY(QDir::setCurrent(FDir.path()));
        TIniFile file(QStringLiteral("missing/Brackenscribe.Ini"));
        const QString message = FailureOf([&] { file.WriteString(DisplaySection, FontName, "x"); });
        QVERIFY(QDir::setCurrent(current));
        // The message names the absolute path although the object was given a relative one.
        QCOMPARE(message, "Unable to write to " + FDir.filePath("missing/Brackenscribe.Ini"));
    }

    // A file that cannot be read must not be replaced by one holding only the written key.
    void unreadableFileIsNotReplaced()
    {
        // Permission bits do not stop root from reading, so the condition cannot be set up then.
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        const QByteArray before("[Display]\r\nFont Name=Old\r\n");
        WriteBytes(FPath, before);
        // Write permission alone is left, so opening the file for writing would work and only
        // reading the old content fails.
        QVERIFY(QFile::setPermissions(FPath, QFileDevice::WriteOwner));
        TIniFile file(FPath);
        // The key is not in the file yet. A writer that took the unreadable file for an empty one
        // would leave just the section and Font Size, and Font Name would be lost.
        QCOMPARE(FailureOf([&] { file.WriteString(DisplaySection, "Font Size", "8"); }),
                 "Unable to write to " + FPath);
        // Read permission has to return before ReadBytes can look at the content.
        QVERIFY(QFile::setPermissions(FPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(ReadBytes(FPath), before);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
