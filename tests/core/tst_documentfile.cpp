/*
 * Runs the reading and writing of document files against a real file system: atomic replacement,
 * refusals, links, changes by other programs, the size of text with CR LF breaks, and the capacity
 * of a read. A data row names a setup, the test body builds it in a fresh temporary directory, and
 * where nothing may be touched a Snapshot from before the call is compared with one from after it.
 * Where root would pass a permission check that the test is about, the call runs in a forked child
 * under an unprivileged account, and its result comes back as the exit code. The umask, the file
 * size limit and the alarm belong to the whole process, so they are set just around the call under
 * test and put back before the result is checked.
 */
#include "core/atomicfile.h"
#include "core/documentfile.h"
#include "core/failure.h"
#include "core/filecontent.h"
#include "core/filesight.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The capacity the reads of these tests are held to: large enough for the sparse files of the
// size checks, small enough that one of exactly this size is read quickly.
constexpr qint64 TestCapacity = qint64(256) * 1024 * 1024;

// The unprivileged account the tests switch to when they run as root.
constexpr uid_t NobodyId = 65534;

// Gives the bytes that QFile itself uses for a name, so that the system calls here and the Qt
// calls reach the same file.
QByteArray Encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Truncates and rewrites an existing file where it is, so the file keeps its inode;
// sightsTellChangedFiles relies on this to play another program's write. A failed check returns
// from this helper only: the failure is recorded, but the calling test goes on.
void WriteBytes(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    // The mode is set explicitly because the one a file is created with depends on the umask.
    QCOMPARE(::chmod(Encoded(path).constData(), mode), 0);
}

// A file that cannot be opened gives a marker instead of empty bytes, so that it cannot pass for
// an empty file in a comparison.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// The target is stored as given and need not exist, which is how the tests make dangling links and
// loops. A relative target counts from the link's own directory. The arguments are in the opposite
// order to those of symlink().
void Link(const QString &linkPath, const QString &target)
{
    QCOMPARE(::symlink(Encoded(target).constData(), Encoded(linkPath).constData()), 0);
}

QString LinkTarget(const QString &path)
{
    char buffer[4096];
    // readlink() puts no zero byte after the target, so the returned length is the only sign of
    // where it ends.
    const ssize_t length = ::readlink(Encoded(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, length));
}

// Everything a directory holds, one line per entry: kind, permission bits, owner, and the
// file's content or the link's target. Equal snapshots mean nothing was touched or left behind.
QMap<QString, QString> Snapshot(const QString &directory)
{
    // The map keeps the names sorted, so two snapshots compare equal whatever order the directory
    // lists its entries in.
    QMap<QString, QString> entries;
    // Hidden brings in names that start with a dot, and System brings in FIFOs and links that lead
    // nowhere; without them a leftover of such a kind would go unseen.
    const QStringList names = QDir(directory).entryList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = directory + '/' + name;
        struct stat info;
        // lstat() describes a link itself, so a dangling or looping link has an entry too, and a
        // link that was replaced by a regular file shows as a change.
        if (::lstat(Encoded(path).constData(), &info) != 0) {
            entries[name] = "<gone>";
            continue;
        }
        // The mode is printed in octal with its file type bits: a regular file of mode 0644 that
        // belongs to root starts with "100644 0:0 ".
        QString line = QString::asprintf("%o %u:%u ", unsigned(info.st_mode), unsigned(info.st_uid),
                                         unsigned(info.st_gid));
        // Content is read from regular files only: opening a FIFO that has no writer would block.
        // A directory gets no content either, so changes inside a subdirectory do not show.
        if (S_ISLNK(info.st_mode))
            line += "-> " + LinkTarget(path);
        else if (S_ISREG(info.st_mode))
            line += QString::fromLatin1(ReadBytes(path).toHex());
        entries[name] = line;
    }
    return entries;
}

// Follows links. The mask keeps the set-ID and sticky bits along with the nine permission bits. A
// failed stat() gives 0, the same as a file without any permission.
mode_t ModeOf(const QString &path)
{
    struct stat info;
    if (::stat(Encoded(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Runs body in a child process as the unprivileged account and returns its exit code, or -1.
int RunAsNobody(const std::function<int()> &body)
{
    // The child works on a copy of the process: what body changes in memory is lost to the parent,
    // and only the files it touches and its exit code remain.
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: once setuid() has given up root, the process may no longer change its
        // groups. Exit code 100 means that the switch failed and body did not run. _exit() skips
        // the destructors and exit handlers copied from the parent, so the child does not remove
        // the parent's temporary directory.
        if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    // The test for a failed fork comes first, because waitpid() with -1 would wait for any child.
    // A child ended by a signal also gives -1.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    // An exit code holds only eight bits, so body has to return a small non-negative number.
    return WEXITSTATUS(status);
}

// Limits the size of files this process may write, as a nearly full disk would. Writes beyond the
// limit fail with EFBIG instead of raising SIGXFSZ.
class TFileSizeLimit
{
public:
    // The limit holds for the whole process, not just for the file under test, so an object of
    // this class should live no longer than the one call it is meant for.
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FPrevious);
        // The signal is ignored before the limit is lowered; the default action of SIGXFSZ would
        // end the test program.
        FPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = FPrevious;
        // Only the soft limit is lowered. The hard limit stays as it was, since a process without
        // privileges could not raise it again in the destructor.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FPrevious);
        // Comes after the limit is back, so that there is no moment at which the low limit meets
        // the default signal action.
        std::signal(SIGXFSZ, FPreviousHandler);
    }

private:
    // Both the soft and the hard limit as they were found, for the constructor to start from and
    // the destructor to restore.
    rlimit FPrevious;
    void (*FPreviousHandler)(int);
};

// The message of the failure body throws, or "" when it throws none.
template <class Body> QString FailureOf(Body &&body)
{
    // Only EFailure is turned into a message; another exception passes through to the test. The
    // value body returns is dropped, so a read can be passed in just to see whether it fails.
    try {
        body();
    } catch (const EFailure &failure) {
        return failure.Message();
    }
    return QString();
}

} // namespace

// Qt Test runs each private slot as a test, once for every row that the slot of the same name with
// _data adds. A failed QVERIFY or QCOMPARE returns from the test function at once, so what must be
// undone in any case has to be undone before the check or by a destructor.
class TestDocumentFile : public QObject
{
    Q_OBJECT
private slots:
    void atomicWriteReplacesTheFile_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("written"); // the name the text is written to
        QTest::addColumn<QString>("holder");  // the name of the file that must hold it
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray text = "program x;\r\nbegin\r\nend.";
        QTest::newRow("new file") << ""
                                  << "a.pas"
                                  << "a.pas" << text;
        QTest::newRow("replace with longer") << "file"
                                             << "a.pas"
                                             << "a.pas" << text + text;
        QTest::newRow("replace with shorter") << "file"
                                              << "a.pas"
                                              << "a.pas" << QByteArray("x");
        QTest::newRow("replace with nothing") << "file"
                                              << "a.pas"
                                              << "a.pas" << QByteArray();
        // The length is given because a QByteArray made from a plain literal would end at the
        // first zero byte.
        QTest::newRow("zero bytes kept") << "file"
                                         << "a.pas"
                                         << "a.pas" << QByteArray("a\0b\r\n\0", 6);
        QTest::newRow("relative link") << "relative link"
                                       << "link.pas"
                                       << "a.pas" << text;
        // link.pas leads by an absolute path to sub/hop, which leads to "b.pas". That relative
        // target counts from sub, not from the directory of link.pas, so a resolver that mixes the
        // two up would write to the wrong place.
        QTest::newRow("chain of links into another directory") << "chain"
                                                               << "link.pas"
                                                               << "sub/b.pas" << text;
        QTest::newRow("dangling link creates its target") << "dangling"
                                                          << "link.pas"
                                                          << "new.pas" << text;
        QTest::newRow("name with blanks and umlauts") << ""
                                                      << "Ein Tür.pas"
                                                      << "Ein Tür.pas" << text;
    }
    void atomicWriteReplacesTheFile()
    {
        QFETCH(QString, setup);
        QFETCH(QString, written);
        QFETCH(QString, holder);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        // Made in every row, used or not, so that the list of expected names below can count on
        // it.
        QDir(root).mkdir("sub");
        if (setup == "file") {
            WriteBytes(root + "/a.pas", "old text that was there before");
        } else if (setup == "relative link") {
            WriteBytes(root + "/a.pas", "old");
            Link(root + "/link.pas", "a.pas");
        } else if (setup == "chain") {
            WriteBytes(root + "/sub/b.pas", "old");
            Link(root + "/sub/hop", "b.pas");
            Link(root + "/link.pas", root + "/sub/hop");
        } else if (setup == "dangling") {
            Link(root + "/link.pas", "new.pas");
        }
        // The links as they were before the write. A write through a link has to change the file
        // at its end and leave the link alone; a rename over the link itself would turn it into a
        // regular file.
        QMap<QString, QString> linksBefore;
        for (const auto &[name, line] : Snapshot(root).asKeyValueRange())
            if (line.contains("->"))
                linksBefore[name] = line;

        QCOMPARE(WriteFileAtomically(root + '/' + written, bytes), TWriteOutcome::Written);

        QCOMPARE(ReadBytes(root + '/' + holder), bytes);
        const QMap<QString, QString> after = Snapshot(root);
        for (const auto &[name, line] : linksBefore.asKeyValueRange())
            QCOMPARE(after.value(name), line);
        // Nothing else appears: no temporary file stays behind.
        QStringList expected = QStringList{"sub", holder.section('/', 0, 0)} + linksBefore.keys();
        // For "sub/b.pas" the first part of the path is "sub", which the list already holds, so
        // the double is dropped.
        expected.removeDuplicates();
        // The keys of the snapshot come sorted, so the list has to be sorted as well. The dangling
        // row, for example, ends up as link.pas, new.pas, sub.
        expected.sort();
        QCOMPARE(after.keys(), expected);
    }

    // Content given a piece at a time is written as it comes, whole; content that comes out
    // shorter than it said, or whose producer stops, is a failed write that keeps the old file.
    void atomicWriteTakesContentInPieces()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("unit1.pas");
        WriteBytes(path, "old text");
        QByteArray whole;
        // Comes to 34890 bytes, which the producer below hands over as 34 pieces of 1000 bytes and
        // one of 890.
        for (int k = 0; k < 3000; ++k)
            whole += QByteArray::number(k) + " piece\r\n";
        // announced is the size the content claims to have, which may be untrue; stopAt is the
        // offset at which the producer gives up. With stopAt equal to the whole size it runs to
        // the end, because the loop ends before that offset is reached.
        const auto pieces = [&whole](qint64 announced, qsizetype stopAt) {
            return TFileContent{announced, [&whole, stopAt](const TFileContent::TTake &take) {
                                    for (qsizetype at = 0; at < whole.size(); at += 1000) {
                                        if (at >= stopAt)
                                            return false;
                                        // A false from take means that the receiver wants no more,
                                        // and the producer passes it on as its own failure.
                                        if (!take(QByteArrayView(whole).sliced(
                                                at, std::min<qsizetype>(1000, whole.size() - at))))
                                            return false;
                                    }
                                    return true;
                                }};
        };
        const auto before = Snapshot(dir.path());
        // The producer delivers all it has and reports success, but one byte less than it
        // announced: the writer has to compare the sizes itself to notice.
        QCOMPARE(WriteFileAtomically(path, pieces(whole.size() + 1, whole.size())),
                 TWriteOutcome::WriteFailed);
        // Five pieces, at offsets 0 to 4000, are handed over before the producer stops, so part of
        // the new text has already been taken when the write fails.
        QCOMPARE(WriteFileAtomically(path, pieces(whole.size(), 5000)), TWriteOutcome::WriteFailed);
        QCOMPARE(Snapshot(dir.path()), before);
        QCOMPARE(WriteFileAtomically(path, pieces(whole.size(), whole.size())),
                 TWriteOutcome::Written);
        QVERIFY(ReadBytes(path) == whole);
    }

    void atomicWriteKeepsPermissionsAndOwner_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("0644") << 0644;
        QTest::newRow("0600") << 0600;
        QTest::newRow("0640") << 0640;
        QTest::newRow("0755") << 0755;
        QTest::newRow("0604") << 0604;
        QTest::newRow("write only 0200") << 0200;
        QTest::newRow("set-group-ID 02775") << 02775;
    }
    void atomicWriteKeepsPermissionsAndOwner()
    {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString path = dir.path() + "/kept.c";
        WriteBytes(path, "old", mode_t(mode));
        // Only root can give a file to another owner, so the owner is set and checked in a root
        // run alone.
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::chown(Encoded(path).constData(), 4321, 8765), 0);
        // After the owner: chown clears the set-ID bits.
        QCOMPARE(::chmod(Encoded(path).constData(), mode_t(mode)), 0);
        // Makes sure that the file really has the mode to be kept; otherwise the check after the
        // write would compare with something that was never there.
        QCOMPARE(ModeOf(path), mode_t(mode));

        QCOMPARE(WriteFileAtomically(path, "new"), TWriteOutcome::Written);

        QCOMPARE(ReadBytes(path), QByteArray("new"));
        // The set-group-ID row also covers an order of steps: a replacement file that got its mode
        // first and its owner afterwards would lose that bit.
        QCOMPARE(ModeOf(path), mode_t(mode));
        if (root) {
            struct stat info;
            QCOMPARE(::stat(Encoded(path).constData(), &info), 0);
            QCOMPARE(info.st_uid, uid_t(4321));
            QCOMPARE(info.st_gid, gid_t(8765));
        }
    }

    void atomicWriteGivesANewFileTheUsualMode_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        // The mode expected is 0666 without the bits of the mask: 0666 without 022 is 0644,
        // without 077 it is 0600, and without 002 it is 0664.
        QTest::newRow("umask 022") << 022 << 0644;
        QTest::newRow("umask 077") << 077 << 0600;
        QTest::newRow("umask 002") << 002 << 0664;
    }
    void atomicWriteGivesANewFileTheUsualMode()
    {
        QFETCH(int, mask);
        QFETCH(int, mode);
        QTemporaryDir dir;
        // The mask is put back before the first check below; a failed check would otherwise leave
        // it in force for the tests that follow.
        const mode_t previous = ::umask(mode_t(mask));
        const TWriteOutcome outcome = WriteFileAtomically(dir.path() + "/new.h", "x");
        ::umask(previous);
        QCOMPARE(outcome, TWriteOutcome::Written);
        QCOMPARE(ModeOf(dir.path() + "/new.h"), mode_t(mode));
    }

    void atomicWriteRefusesAndTouchesNothing_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("target");
        QTest::newRow("directory") << "directory"
                                   << "target";
        QTest::newRow("fifo") << "fifo"
                              << "target";
        QTest::newRow("link to a device") << "device link"
                                          << "target";
        // A setup that starts with a digit is the octal mode of the target. Root passes the
        // kernel's write check whatever the mode, and these rows expect a refusal in a root run
        // too, so the mode bits themselves have to count.
        QTest::newRow("read-only 0444") << "0444"
                                        << "target";
        QTest::newRow("no write bit at all 0555") << "0555"
                                                  << "target";
        // Group and others may write here, but the owner may not; the file is refused all the
        // same.
        QTest::newRow("owner write bit clear 0466") << "0466"
                                                    << "target";
        QTest::newRow("link to a read-only file") << "link to 0444"
                                                  << "target";
        QTest::newRow("link loop") << "loop"
                                   << "target";
        QTest::newRow("link to itself") << "self"
                                        << "target";
        QTest::newRow("missing directory") << ""
                                           << "missing/target";
        QTest::newRow("link into a missing directory") << "link into missing"
                                                       << "target";
        QTest::newRow("a file as directory") << "file"
                                             << "file/target";
        QTest::newRow("trailing slash") << "directory"
                                        << "target/";
        // A system call sees a path only up to its first zero byte. Cut there, this name would be
        // that of the existing "file", and the write would destroy its content.
        QTest::newRow("zero character in the name") << "file" << QString("file") + QChar(0) + "x";
        // Half a pair has no valid UTF-8 form, so encoding the name could only give a different
        // one, and the text would land in a file nobody asked for.
        QTest::newRow("half a surrogate pair in the name")
            << "" << QString("target") + QChar(0xD800);
        QTest::newRow("empty path") << ""
                                    << "";
    }
    void atomicWriteRefusesAndTouchesNothing()
    {
        QFETCH(QString, setup);
        QFETCH(QString, target);
        QTemporaryDir dir;
        const QString root = dir.path();
        const QByteArray at = Encoded(root + "/target");
        if (setup == "directory") {
            QVERIFY(QDir(root).mkdir("target"));
        } else if (setup == "fifo") {
            QCOMPARE(::mkfifo(at.constData(), 0644), 0);
        } else if (setup == "device link") {
            Link(root + "/target", "/dev/null");
        } else if (setup.startsWith('0')) {
            // Base 8, so that "0466" is read as the permission bits 0466.
            WriteBytes(root + "/target", "kept", mode_t(setup.toInt(nullptr, 8)));
        } else if (setup == "link to 0444") {
            WriteBytes(root + "/ro", "kept", 0444);
            Link(root + "/target", "ro");
        } else if (setup == "loop") {
            Link(root + "/target", "second");
            Link(root + "/second", "target");
        } else if (setup == "self") {
            Link(root + "/target", "target");
        } else if (setup == "link into missing") {
            Link(root + "/target", "missing/x");
        } else if (setup == "file") {
            WriteBytes(root + "/file", "kept");
        }
        const QMap<QString, QString> before = Snapshot(root);

        // An empty target stands for an empty path, not for the directory with a slash after it.
        const QString path = target.isEmpty() ? QString() : root + '/' + target;
        QCOMPARE(WriteFileAtomically(path, "new text"), TWriteOutcome::CannotCreate);

        QCOMPARE(Snapshot(root), before);
        struct stat info;
        // The snapshot does not reach outside the temporary directory, so the device is looked at
        // separately: a root run that replaced the end of the link would leave a regular file at
        // /dev/null.
        QCOMPARE(::stat("/dev/null", &info), 0);
        QVERIFY(S_ISCHR(info.st_mode));
    }

    void atomicWriteThatStopsShortKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("replacing a file") << true;
        QTest::newRow("new file") << false;
    }
    void atomicWriteThatStopsShortKeepsTheOldFile()
    {
        QFETCH(bool, exists);
        QTemporaryDir dir;
        const QString path = dir.path() + "/big.pas";
        if (exists)
            WriteBytes(path, "the previous text\r\n");
        const QMap<QString, QString> before = Snapshot(dir.path());
        TWriteOutcome outcome;
        {
            // Of the 100000 bytes only the first 4096 fit, so the write begins well and fails on
            // the way. The block ends before the snapshot, and with it the limit.
            TFileSizeLimit limit(4096);
            outcome = WriteFileAtomically(path, QByteArray(100000, 'x'));
        }
        QCOMPARE(outcome, TWriteOutcome::WriteFailed);
        QCOMPARE(Snapshot(dir.path()), before);
    }

    // A file that may be written but not replaced is overwritten where it is: in a directory
    // the user may not write, or another user's file in a sticky directory such as /tmp.
    void atomicWriteWritesInPlaceWhereItCannotReplace_data()
    {
        QTest::addColumn<int>("directoryMode");
        QTest::addColumn<bool>("ownedByAnother");
        QTest::newRow("read-only directory") << 0555 << false;
        QTest::newRow("sticky directory, another user's file") << 01777 << true;
    }
    void atomicWriteWritesInPlaceWhereItCannotReplace()
    {
        QFETCH(int, directoryMode);
        QFETCH(bool, ownedByAnother);
        const bool root = ::geteuid() == 0;
        if (ownedByAnother && !root)
            QSKIP("needs root to make a file owned by another user");
        QTemporaryDir dir;
        const QString locked = dir.path() + "/locked";
        const QString path = locked + "/unit.pas";
        QVERIFY(QDir(dir.path()).mkdir("locked"));
        WriteBytes(path, "a longer previous text that will be cut", 0666);
        // The writer in a root run is the unprivileged account. In the read-only directory it gets
        // the file as its own, so that only the directory stands in the way; in the sticky
        // directory the file stays root's.
        if (root && !ownedByAnother)
            QCOMPARE(::chown(Encoded(path).constData(), NobodyId, NobodyId), 0);
        // QTemporaryDir makes its directory for the owner alone, and the unprivileged child has to
        // get through it.
        QCOMPARE(::chmod(Encoded(dir.path()).constData(), 0755), 0);
        // Locked only after the file is in it, since a mode of 0555 would stop an ordinary user
        // from creating the file.
        QCOMPARE(::chmod(Encoded(locked).constData(), mode_t(directoryMode)), 0);
        struct stat info;
        QCOMPARE(::stat(Encoded(path).constData(), &info), 0);

        const auto write = [&] { return int(WriteFileAtomically(path, "new\r\ntext")); };
        // Directory permissions do not hold root back, so a root run has to do the write in the
        // child. An ordinary user can do it directly.
        const int outcome = root ? RunAsNobody(write) : write();
        ::chmod(Encoded(locked).constData(), 0755);

        QCOMPARE(outcome, int(TWriteOutcome::Written));
        // The new text has 9 bytes and the old one far more, so writing in place has to cut the
        // file as well; otherwise the end of the old text would follow the new.
        QCOMPARE(ReadBytes(path), QByteArray("new\r\ntext"));
        struct stat after;
        QCOMPARE(::stat(Encoded(path).constData(), &after), 0);
        // The same inode shows that the file was overwritten and not replaced by a new one.
        QCOMPARE(after.st_ino, info.st_ino);
        QCOMPARE(after.st_uid, info.st_uid);
        QCOMPARE(after.st_mode, info.st_mode);
        QCOMPARE(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"unit.pas"});
    }

    // What a user may not write is refused even when the directory would let the file be
    // replaced: another user's file in a shared, writable directory.
    void atomicWriteRefusesAFileTheUserMayNotWrite()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to make a file owned by another user");
        QTemporaryDir dir;
        const QString shared = dir.path() + "/shared";
        QVERIFY(QDir(dir.path()).mkdir("shared"));
        QCOMPARE(::chmod(Encoded(dir.path()).constData(), 0755), 0);
        // Anyone may create, rename and delete here, so a replacement would go through as far as
        // the directory is concerned. Only the 0644 of root's file speaks against it.
        QCOMPARE(::chmod(Encoded(shared).constData(), 0777), 0);
        WriteBytes(shared + "/root.pas", "root's text", 0644);
        const QMap<QString, QString> before = Snapshot(shared);

        const int outcome =
            RunAsNobody([&] { return int(WriteFileAtomically(shared + "/root.pas", "x")); });

        QCOMPARE(outcome, int(TWriteOutcome::CannotCreate));
        QCOMPARE(Snapshot(shared), before);
    }
    // A link is followed only where the kernel's protected-links rule would let this process
    // follow it, whatever the system's own setting: in a sticky, world-writable directory only a
    // link of this user or of the directory's owner. Refused links are refused for reading and
    // writing, and nothing is touched.
    void linksFollowTheProtectedLinksRule_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("folderOfAnother"); // the folder belongs to nobody, not to root
        QTest::addColumn<bool>("linkOfAnother");   // the link belongs to nobody
        QTest::addColumn<QString>("where");        // the link is the file, or a folder on the way
        QTest::addColumn<bool>("followed");
        // The test runs as root, so a link of nobody in a folder of root belongs neither to the
        // process nor to the folder's owner.
        QTest::newRow("sticky world-writable, another user's link")
            << 01777 << false << true << "file" << false;
        QTest::newRow("the same, a linked folder on the way")
            << 01777 << false << true << "folder" << false;
        QTest::newRow("sticky world-writable, own link")
            << 01777 << false << false << "file" << true;
        // Folder and link have the same owner, which is enough for the rule although the process
        // is another user.
        QTest::newRow("sticky world-writable, the folder owner's link")
            << 01777 << true << true << "file" << true;
        // The rule needs both bits on the folder. This row lacks the sticky bit, the next one the
        // write bit for others, and both links are followed.
        QTest::newRow("world-writable, not sticky") << 0777 << false << true << "file" << true;
        QTest::newRow("sticky, not world-writable") << 01775 << false << true << "file" << true;
    }
    void linksFollowTheProtectedLinksRule()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, folderOfAnother);
        QFETCH(bool, linkOfAnother);
        QFETCH(QString, where);
        QFETCH(bool, followed);
        if (::geteuid() != 0)
            QSKIP("needs root to make links owned by another user");
        QTemporaryDir dir;
        const QString shared = dir.path() + "/shared";
        const QString protectedFile = dir.path() + "/root-only/crontab";
        QVERIFY(QDir(dir.path()).mkpath("root-only"));
        QVERIFY(QDir(dir.path()).mkdir("shared"));
        WriteBytes(protectedFile, "root's own text\n", 0644);
        QCOMPARE(::chmod(Encoded(dir.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(Encoded(shared).constData(), mode_t(folderMode)), 0);
        if (folderOfAnother)
            QCOMPARE(::chown(Encoded(shared).constData(), NobodyId, NobodyId), 0);
        // For "file" the link is the last part of the path; for "folder" it stands in the middle
        // and the file behind it is an ordinary one, so checking the last part alone would miss
        // it.
        const QString link = shared + (where == "file" ? "/unit.pas" : "/folder");
        Link(link, where == "file" ? protectedFile : dir.path() + "/root-only");
        // lchown() changes the link itself. chown() would follow it and give away the file or
        // folder it leads to.
        if (linkOfAnother)
            QCOMPARE(::lchown(Encoded(link).constData(), NobodyId, NobodyId), 0);
        const QString path = where == "file" ? link : link + "/crontab";
        const QMap<QString, QString> before = Snapshot(dir.path() + "/root-only");

        // Reading comes first, because a write that is followed changes the file. Both messages
        // are collected before either is checked.
        const QString readFailure = FailureOf([&] { ReadDocumentFile(path, TestCapacity); });
        const QString writeFailure = FailureOf([&] { WriteDocumentFile(path, "x"); });

        if (followed) {
            QCOMPARE(readFailure, QString());
            QCOMPARE(writeFailure, QString());
            QCOMPARE(ReadBytes(protectedFile), QByteArray("x"));
        } else {
            QCOMPARE(readFailure, FormatMessage("Cannot open file %s", path));
            QCOMPARE(writeFailure, FormatMessage("Cannot create file %s", path));
            QCOMPARE(Snapshot(dir.path() + "/root-only"), before);
            // A refused path gives no sight at all, unlike a missing file, whose sight exists and
            // says so in Exists.
            QVERIFY(!LookAtFile(path));
        }
    }

    // A sight names the place a path leads to and the file there: any change to either shows.
    void sightsTellChangedFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/unit.pas";
        const QString link = dir.path() + "/link.pas";
        WriteBytes(path, "first");
        Link(link, "unit.pas");
        const std::optional<TFileSight> first = LookAtFile(link);
        QVERIFY(first && first->Exists);
        QCOMPARE(LookAtFile(path), first); // the link leads to the very file
        QCOMPARE(first->Size, 5);

        // A write of its own reports the file as it leaves it.
        TFileSight written;
        // The sight from before is the condition for the write; written receives the sight of the
        // new file, which serves as the condition for the next one.
        QVERIFY(WriteDocumentFileIfUnchanged(link, "second", *first, &written));
        QCOMPARE(LookAtFile(link), std::optional<TFileSight>(written));
        QVERIFY(written != *first); // a new file took the old one's place

        // Written in place by another program: refused, nothing written.
        WriteBytes(path, "theirs");
        TFileSight untouched;
        // "theirs" is as long as "second" and was written into the same file, so neither the size
        // nor the inode gives the change away.
        QVERIFY(!WriteDocumentFileIfUnchanged(link, "mine", written, &untouched));
        QCOMPARE(ReadBytes(path), QByteArray("theirs"));
        // A refused write leaves the caller's sight as it was, here still the default one.
        QCOMPARE(untouched, TFileSight());

        // Removed, and a link that leads elsewhere.
        const std::optional<TFileSight> theirs = LookAtFile(link);
        QVERIFY(QFile::remove(path));
        // The link is still there but leads to nothing: the sight has a value, and its Exists is
        // false.
        QVERIFY(!LookAtFile(link)->Exists);
        // The sight given is of a file that existed, so its absence counts as a change and the
        // write must not create it anew. The last argument may be null when the caller does not
        // need the new sight.
        QVERIFY(!WriteDocumentFileIfUnchanged(link, "mine", *theirs, nullptr));
        QVERIFY(!QFile::exists(path));
        WriteBytes(dir.path() + "/other.pas", "other");
        QVERIFY(QFile::remove(link));
        Link(link, "other.pas");
        // The path is the same as before, but the link now leads to another file, so the sight has
        // to differ.
        QVERIFY(LookAtFile(link) != theirs);
        QVERIFY(!WriteDocumentFileIfUnchanged(link, "mine", *theirs, nullptr));
        QCOMPARE(ReadBytes(dir.path() + "/other.pas"), QByteArray("other"));
        // The two entries are link.pas and other.pas; a third would be a leftover of one of the
        // refused writes.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
    }

    void sizeWithCrLfBreaks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("CR LF only") << QByteArray("a\r\nb\r\n");
        QTest::newRow("LF") << QByteArray("a\nb\n");
        QTest::newRow("CR") << QByteArray("a\rb\r");
        // Read from the left this is a lone LF, a CR LF pair and a lone CR, not two breaks of LF
        // CR: with both lone ones completed, the 4 bytes come to 6.
        QTest::newRow("LF CR") << QByteArray("\n\r\n\r");
        QTest::newRow("CR at the end") << QByteArray("x\r");
        QTest::newRow("LF first") << QByteArray("\nx");
        QTest::newRow("mixed with zero bytes") << QByteArray("\0\r\n\0\n\r\r\n", 9);
        // Long enough to be counted sixteen bytes at a time, with a pair across each boundary.
        QByteArray across(64, 'x');
        // Places the pairs at 15 and 16, 31 and 32, 47 and 48. The condition stops before 63,
        // where the LF would fall outside the 64 bytes.
        for (int at = 15; at + 1 < across.size(); at += 16) {
            across[at] = '\r';
            across[at + 1] = '\n';
        }
        QTest::newRow("pairs across sixteen-byte boundaries") << across;
        QTest::newRow("only CR") << QByteArray(5000, '\r');
        QTest::newRow("only LF") << QByteArray(5000, '\n');
        QTest::newRow("only CR LF") << QByteArray("\r\n").repeated(2500);
        // Many rounds of counting in bytes, which must be summed before they overflow.
        QByteArray mixed;
        // A fixed start value gives the same bytes in every run, so a failure can be repeated. The
        // arithmetic is unsigned and wraps around in a defined way.
        quint32 state = 12345;
        static const char pick[] = {'\r', '\n', 'a', '\0'};
        for (int i = 0; i < 20000; ++i) {
            state = state * 1103515245 + 12345;
            // Takes the bits from 16 upwards, because the lowest bits of such a generator repeat
            // after a few steps.
            mixed += pick[(state >> 16) % 4];
        }
        QTest::newRow("a long random mix") << mixed;
    }
    void sizeWithCrLfBreaks()
    {
        QFETCH(QByteArray, bytes);
        // The expected size comes from a text that the helper really converts, not from a second
        // way of counting.
        QCOMPARE(SizeWithCrLfBreaks(bytes), TestFiles::AdjustLineBreaks(bytes).size());
    }

    // The size of bytes that come in parts is that of the whole, however they are cut, and it
    // never shrinks on the way, so a refusal on the way is never wrong.
    void crLfSizeOfBytesInParts_data() { sizeWithCrLfBreaks_data(); }
    void crLfSizeOfBytesInParts()
    {
        QFETCH(QByteArray, bytes);
        const qint64 whole = TestFiles::AdjustLineBreaks(bytes).size();
        // Limits the cuts to about a hundred: 20000 bytes give a step of 206 and 98 cuts. Short
        // input has a step of 1 and is cut at every place; the lower bound keeps the loop moving
        // for empty input too.
        const qsizetype step = std::max<qsizetype>(1, bytes.size() / 97);
        for (qsizetype cut = 0; cut <= bytes.size(); cut += step) {
            // For empty bytes the last part is 0 long, but the loop below that advances by it does
            // not run then.
            for (const qsizetype part : {qsizetype(1), qsizetype(7), bytes.size()}) {
                TCrLfSize size;
                QCOMPARE(size.Size(), 0);
                size.Add(QByteArrayView(bytes).first(cut));
                qint64 before = size.Size();
                // A CR at the cut counts as a break of its own until the next byte is known: "a\r"
                // comes to 3. If "\n" follows, it completes the pair and adds nothing, so "a\r\n"
                // is 3 as well.
                QCOMPARE(before, SizeWithCrLfBreaks(QByteArrayView(bytes).first(cut)));
                for (qsizetype at = cut; at < bytes.size(); at += part) {
                    size.Add(QByteArrayView(bytes).sliced(at, std::min(part, bytes.size() - at)));
                    QVERIFY(size.Size() >= before);
                    before = size.Size();
                }
                QCOMPARE(size.Size(), whole);
            }
        }
    }

    // Sixteen bytes are looked at a time: each kind of break at every place in and across
    // those sixteen, in texts of every length around them.
    void sizeWithCrLfBreaksAtEveryPlace()
    {
        for (const char *breaks : {"\r\n", "\r", "\n", "\n\r", "\r\r\n"}) {
            // Up to 39 bytes plus the break covers texts shorter than one block of sixteen, texts
            // of one or two whole blocks, and those with a rest behind them.
            for (int length = 0; length < 40; ++length) {
                for (int at = 0; at <= length; ++at) {
                    QByteArray bytes(length, 'x');
                    bytes.insert(at, breaks);
                    QCOMPARE(SizeWithCrLfBreaks(bytes), TestFiles::AdjustLineBreaks(bytes).size());
                }
            }
        }
    }

    void readDocumentFileReadsEveryByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray everyByte;
        for (int byte = 0; byte < 256; ++byte)
            everyByte += char(byte);
        QByteArray large;
        // The lines end in LF alone, so the test also shows that reading hands over the bytes as
        // they are and does not convert the breaks.
        for (int line = 0; large.size() < 3 * 1024 * 1024; ++line)
            large += "    Line" + QByteArray::number(line) + " := 'text';\n";
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("every byte value") << everyByte;
        QTest::newRow("zero bytes") << QByteArray("a\0\0b", 4);
        QTest::newRow("several megabytes") << large;
    }
    void readDocumentFileReadsEveryByte()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        WriteBytes(dir.path() + "/file", bytes);
        Link(dir.path() + "/link", "file");
        QCOMPARE(ReadDocumentFile(dir.path() + "/file", TestCapacity), bytes);
        QCOMPARE(ReadDocumentFile(dir.path() + "/link", TestCapacity), bytes);
    }

    // Files under /proc report a size of 0 and still have content.
    void readDocumentFileReadsAFileWithoutSize()
    {
        // The size that the system reports cannot be used as the end of the read here; the reader
        // has to go on until no more bytes come.
        const QByteArray status =
            ReadDocumentFile(QStringLiteral("/proc/self/status"), TestCapacity);
        QVERIFY(status.startsWith("Name:"));
        QVERIFY(status.contains("\nPid:"));
    }

    void readDocumentFileRefuses_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // %s stands for the path
        QTest::newRow("missing") << ""
                                 << "missing.pas"
                                 << "Cannot open file %s";
        QTest::newRow("in a missing directory") << ""
                                                << "no/file.pas"
                                                << "Cannot open file %s";
        QTest::newRow("directory") << "directory"
                                   << "target"
                                   << "Cannot open file %s";
        QTest::newRow("fifo without a writer") << "fifo"
                                               << "target"
                                               << "Cannot open file %s";
        QTest::newRow("link to a fifo") << "link to fifo"
                                        << "target"
                                        << "Cannot open file %s";
        QTest::newRow("device") << "device link"
                                << "target"
                                << "Cannot open file %s";
        QTest::newRow("link loop") << "loop"
                                   << "target"
                                   << "Cannot open file %s";
        // The file "target" exists in this row: a path cut at the zero character would open it
        // instead of being refused.
        QTest::newRow("zero character in the name") << "file" << QString("target") + QChar(0) + "x"
                                                    << "Cannot open file %s";
        QTest::newRow("empty path") << ""
                                    << ""
                                    << "Cannot open file %s";
        QTest::newRow("one byte over capacity") << "sparse over"
                                                << "target"
                                                << "Text exceeds memo capacity";
        QTest::newRow("far over capacity") << "sparse huge"
                                           << "target"
                                           << "Text exceeds memo capacity";
        // The text the editor would hold, with CR LF line breaks, would no longer fit; what the
        // program saves from it could not be opened again.
        QTest::newRow("within capacity, over it with CR LF breaks") << "sparse full with LF"
                                                                    << "target"
                                                                    << "Text exceeds memo capacity";
    }
    void readDocumentFileRefuses()
    {
        QFETCH(QString, setup);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString target = dir.path() + "/target";
        const QByteArray at = Encoded(target);
        if (setup == "directory") {
            QVERIFY(QDir(dir.path()).mkdir("target"));
        } else if (setup == "fifo") {
            QCOMPARE(::mkfifo(at.constData(), 0644), 0);
        } else if (setup == "link to fifo") {
            QCOMPARE(::mkfifo(Encoded(dir.path() + "/fifo").constData(), 0644), 0);
            Link(target, "fifo");
        } else if (setup == "device link") {
            Link(target, "/dev/zero");
        } else if (setup == "loop") {
            Link(target, "target");
        } else if (setup == "file") {
            WriteBytes(target, "text");
        } else if (setup.startsWith("sparse")) {
            WriteBytes(target, "");
            const off_t size = setup == "sparse over"   ? TestCapacity + 1
                               : setup == "sparse huge" ? 1LL << 40
                                                        : TestCapacity;
            // Extending a file this way leaves a hole that reads as zero bytes and takes up next
            // to no disk space, so even the file of 1 << 40 bytes is made at once.
            QCOMPARE(::truncate(at.constData(), size), 0);
            if (setup == "sparse full with LF") {
                QFile file(target);
                QVERIFY(file.open(QIODevice::ReadWrite));
                // A single LF in the middle: the file has exactly TestCapacity bytes, and the CR
                // that its break needs makes the text one byte too long.
                QVERIFY(file.seek(TestCapacity / 2));
                QCOMPARE(file.write("\n"), 1);
            }
        }
        const QString path = name.isEmpty() ? QString() : dir.path() + '/' + name;

        // A read that waits on a FIFO or device would stop the test here for good.
        ::alarm(20);
        // The path names are built so that a refusal can come from the open, from the reported
        // size, or only from the bytes read; the pending alarm would end the whole program if the
        // call blocked, and it is cancelled right after.
        const QString failure = FailureOf([&] { ReadDocumentFile(path, TestCapacity); });
        ::alarm(0);
        QCOMPARE(failure, FormatMessage(message.toUtf8().constData(), path));
    }

    // A file within the capacity by its size that its line breaks take over it is refused as
    // soon as the bytes read pass it: the rest is never read.
    void readDocumentFileRefusesAsSoonAsTheTextCannotFit()
    {
        constexpr qint64 MiB = 1024 * 1024;
        constexpr qint64 size = 32 * MiB;
        QTemporaryDir dir;
        const QString path = dir.path() + "/returns.pas";
        WriteBytes(path, QByteArray(size, '\r'));
        // Each lone CR is saved as CR LF: the text passes the capacity after half the file.
        const qint64 before = TestFiles::BytesReadSoFar();
        if (before < 0)
            QSKIP("the kernel does not count the bytes a process reads (/proc/self/io)");
        const QString failure = FailureOf([&] { ReadDocumentFile(path, size); });
        const qint64 read = TestFiles::BytesReadSoFar() - before;
        QCOMPARE(failure, QStringLiteral("Text exceeds memo capacity"));
        // With two bytes counted for each CR, the 32 MiB of capacity are used up after 16 MiB of
        // the file. The upper bound of 24 MiB leaves room for the block in which the limit is
        // passed, but not for reading to the end.
        QVERIFY2(read >= size / 2 && read < size * 3 / 4, qPrintable(QString::number(read)));
        // A file whose text, saved, comes to exactly the capacity is taken whole.
        WriteBytes(path, QByteArray(size / 2, '\r'));
        // 16 MiB of lone CRs come to exactly 32 MiB with their breaks completed, which is still
        // within the capacity.
        QCOMPARE(ReadDocumentFile(path, size), QByteArray(size / 2, '\r'));
    }

    // The file the capacity still admits is read whole.
    void readDocumentFileTakesAFileOfExactlyTheCapacity()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/full";
        WriteBytes(path, "");
        // The hole reads as zero bytes without a line break, so the size with CR LF breaks equals
        // the size of the file.
        QCOMPARE(::truncate(Encoded(path).constData(), TestCapacity), 0);
        QCOMPARE(ReadDocumentFile(path, TestCapacity).size(), TestCapacity);
    }

    void readDocumentFileRefusesAFileTheUserMayNotRead()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/secret.pas";
        WriteBytes(path, "text", 0600);
        // Opens the directory to the other account, so that the refusal comes from the file's own
        // 0600 and not from the way to it.
        QCOMPARE(::chmod(Encoded(dir.path()).constData(), 0755), 0);
        const QString expected = FormatMessage("Cannot open file %s", path);
        // The comparison is made inside the function because a child can hand back only a number:
        // 1 for the expected message, 0 for another or none.
        const auto read = [&] {
            return FailureOf([&] { ReadDocumentFile(path, TestCapacity); }) == expected;
        };
        if (::geteuid() == 0) {
            QCOMPARE(RunAsNobody(read), 1);
        } else {
            // An ordinary user owns the file and could read it at 0600, so all its permission bits
            // are taken away.
            QCOMPARE(::chmod(Encoded(path).constData(), 0), 0);
            QVERIFY(read());
        }
    }

    // The exceptions tell two kinds of failure apart: a target that cannot be created or replaced,
    // named with its path, and a write that began and did not finish. An empty message stands for
    // success.
    void writeDocumentFileReportsFailures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message"); // %s stands for the path
        QTest::newRow("written") << ""
                                 << "";
        QTest::newRow("read-only file") << "read-only"
                                        << "Cannot create file %s";
        QTest::newRow("directory") << "directory"
                                   << "Cannot create file %s";
        QTest::newRow("write stops short") << "limit"
                                           << "Stream write error";
    }
    void writeDocumentFileReportsFailures()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.path() + "/unit.pas";
        if (setup == "read-only")
            WriteBytes(path, "old", 0444);
        else if (setup == "directory")
            QVERIFY(QDir(dir.path()).mkdir("unit.pas"));
        const QByteArray bytes(64 * 1024, 'z');
        QString failure;
        {
            // The optional lets one block serve all rows: the limit exists only in the "limit" row
            // and is lifted at the end of the block, before the file is read and the message
            // compared.
            std::optional<TFileSizeLimit> limit;
            if (setup == "limit")
                limit.emplace(1024);
            failure = FailureOf([&] { WriteDocumentFile(path, bytes); });
        }
        QCOMPARE(failure, FormatMessage(message.toUtf8().constData(), path));
        if (message.isEmpty())
            QCOMPARE(ReadBytes(path), bytes);
    }
};

// Sets up an application object without a GUI, so the test runs where there is no display. The moc
// output is included below because the class with Q_OBJECT is declared in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestDocumentFile)
#include "tst_documentfile.moc"
