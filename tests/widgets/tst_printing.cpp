// The print command against a private CUPS spooler (scripts/cups-test-env.sh): its default
// printer BrackenscribePDF and BrackenscribeSpare write PDFs into $BS_CUPS_DIR/out;
// BrackenscribeRejecting takes no jobs, BrackenscribeBroken fails every job and
// BrackenscribePaused is stopped. The spooler logs each job as "queue|job|copies|name".

#include "editor/editcontrol.h"
#include "framework/handlerguard.h"
#include "framework/printing.h"
#include "main/mainfrm.h"
#include "printdriver.h"
#include "support/windowfixture.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

namespace {
// The queue names must match the spooler's setup, as the dialog's entries and the log are compared
// with them literally.
const QString DefaultPrinter = QStringLiteral("BrackenscribePDF");
const QString SparePrinter = QStringLiteral("BrackenscribeSpare");
// Near allows 12 levels per channel, so these two must stay far apart from each other and from
// white paper, or PictureProblem would count text or paper as background.
const QColor Background(32, 160, 64);
const QColor TextColour(255, 255, 0);

// Empty when the variable is not set; initTestCase turns that into a failure before the tests run.
QString CupsDir()
{
    return qEnvironmentVariable("BS_CUPS_DIR");
}

// Bare file names, not paths. A missing folder gives an empty list, the same as an empty one.
QStringList OutputFiles()
{
    return QDir(CupsDir() + QStringLiteral("/out"))
        .entryList({QStringLiteral("*.pdf")}, QDir::Files);
}

// The one PDF the spooler has written since the files before; empty while there is none.
QString NewPdf(const QStringList &before)
{
    // Two or more new files also give an empty result, so a caller that polls this must expect
    // exactly one job since its snapshot.
    QStringList added;
    for (const QString &file : OutputFiles())
        if (!before.contains(file))
            added << file;
    return added.size() == 1 ? CupsDir() + QStringLiteral("/out/") + added.first() : QString();
}

// One line of the spooler's log. A number that cannot be read becomes 0, which is what toInt gives
// on failure.
struct TLoggedJob
{
    QString Queue;
    int Id = 0;
    int Copies = 0;
    QString Name;
};

// Reads the log afresh at each call, so callers can poll until the spooler, a separate process,
// has caught up. Jobs keep the order of the file, which lets tests take the last one, or those
// after an earlier count, as the new ones.
QList<TLoggedJob> LoggedJobs()
{
    QList<TLoggedJob> jobs;
    QFile log(CupsDir() + QStringLiteral("/pdf/log/page_log"));
    // A log that cannot be opened counts as no jobs, so a count taken before the first job is 0.
    if (!log.open(QIODevice::ReadOnly))
        return jobs;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('|');
        // Exactly four fields are required, which also drops the empty piece that split leaves
        // after the final newline.
        if (fields.size() == 4)
            jobs.append({QString::fromUtf8(fields[0]), fields[1].toInt(), fields[2].toInt(),
                         QString::fromUtf8(fields[3])});
    }
    return jobs;
}

// Returns the program's output, or a text starting with "failed: " when it does not start, runs
// longer than 30 seconds or exits with a code other than 0. A caller can test for that prefix or
// notice that the output lacks what it looks for.
QString Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Gives -1 when pdfinfo fails or prints no page line. No real count equals that, so an unreadable
// file fails the caller's comparison with 1.
int PageCount(const QString &pdf)
{
    const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
    // "Pages:" is 6 characters long, so mid(6) leaves the padded number: "Pages:   1" gives 1.
    for (const QString &line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The top-left part of the page as pdftoppm draws it at the given resolution.
QImage RenderTopLeft(const QString &pdf, int dpi, const QTemporaryDir &scratch)
{
    // With -singlefile pdftoppm adds only ".png" to the prefix and no page number, hence the name
    // loaded at the end.
    const QString prefix = scratch.filePath(QStringLiteral("page"));
    // -W and -H crop the drawing to 800 by 800 pixels, about 2.7 inches a side at 300 dots per
    // inch. The result of Run is not needed: if nothing was drawn, the image below is null, and
    // the caller checks for that.
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
         QStringLiteral("-singlefile"), QStringLiteral("-W"), QStringLiteral("800"),
         QStringLiteral("-H"), QStringLiteral("800"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

// Drawing may shift a colour a little, so each channel may differ by up to 12: for a wanted red of
// 32, 44 passes and 45 does not.
bool Near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) <= 12 && qAbs(qGreen(pixel) - colour.green()) <= 12 &&
           qAbs(qBlue(pixel) - colour.blue()) <= 12;
}

// What is wrong with the printed page, or nothing: one page holding the control's picture with
// its top-left corner 10 units right of and below the printable area's corner, at one printer
// unit per screen pixel, clipped to the control, its background showing, and the visible lines
// drawn on it when there is text. Checked on the page drawn at 300 dots per inch.
QString PictureProblem(const QString &pdf, const QPrinter &printer, const QWidget &control,
                       const QColor &background, bool withText)
{
    // Asked first, because RenderTopLeft draws a single page and would hide a second one.
    const int pages = PageCount(pdf);
    if (pages != 1)
        return QStringLiteral("%1 pages").arg(pages);

    // Turns printer units into pixels of the drawn page. At a printer resolution of 600 the scale
    // is 0.5, and a control 480 units wide covers 240 pixels.
    const double scale = 300.0 / printer.resolution();
    const QRectF printable = printer.pageRect(QPrinter::DevicePixel);
    const QRectF picture(printable.topLeft() + QPointF(10, 10), QSizeF(control.size()));
    // The control has to be a QFrame, as QPlainTextEdit is, because the cast gives null for other
    // widgets.
    const int frame = qobject_cast<const QFrame *>(&control)->frameWidth();
    // The frame has colours of its own, so the background is expected only inside it.
    const QRectF inside = picture.adjusted(frame, frame, -frame, -frame);
    const QRect expected(qRound(inside.left() * scale), qRound(inside.top() * scale),
                         qRound(inside.width() * scale), qRound(inside.height() * scale));
    // Room for the frame around the expected area, plus 3 pixels for rounding: a frame of 1 at a
    // scale of 0.5 rounds up to 1 and gives a margin of 4.
    const int margin = qCeil(frame * scale) + 3;
    const QRect outer = expected.adjusted(-margin, -margin, margin, margin);

    QTemporaryDir scratch;
    const QImage page = RenderTopLeft(pdf, 300, scratch);
    if (page.isNull())
        return QStringLiteral("pdftoppm drew nothing");
    QRect found;
    int backgroundPixels = 0, otherInside = 0, drawnOutside = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QRgb pixel = page.pixel(x, y);
            // Background is sought on the whole drawn part and not just where it is expected, so a
            // shifted or unclipped picture changes found.
            if (Near(pixel, background)) {
                ++backgroundPixels;
                // Uniting single pixels makes found the smallest rectangle around all background
                // pixels; the null rectangle it starts from adds nothing.
                found |= QRect(x, y, 1, 1);
            } else if (expected.adjusted(2, 2, -2, -2).contains(x, y)) {
                // Counted from 2 pixels inside the edge, so that blended edge pixels do not pass
                // for text.
                ++otherInside;
            }
            // Tested apart from the branches above, so background colour beyond the margin counts
            // as drawn outside too.
            if (!outer.contains(x, y) && !Near(pixel, Qt::white))
                ++drawnOutside;
        }
    }
    // The limits below are shares of this. An area of 240 by 180 is 43200 pixels: at least 14400
    // must be background, and an empty editor may have at most 432 others.
    const int area = expected.width() * expected.height();
    if (drawnOutside > 0)
        return QStringLiteral("%1 pixels drawn outside the control").arg(drawnOutside);
    // Comes before the check of the edges, as the bounds of a few stray background pixels would
    // say little.
    if (backgroundPixels < area / 3)
        return QStringLiteral("%1 background pixels, expected a good part of %2")
            .arg(backgroundPixels)
            .arg(area);
    // Rounding and blended edges can move a side slightly, so 3 pixels either way are allowed.
    const auto close = [](int a, int b) { return qAbs(a - b) <= 3; };
    if (!close(found.left(), expected.left()) || !close(found.top(), expected.top()) ||
        !close(found.right(), expected.right()) || !close(found.bottom(), expected.bottom()))
        return QStringLiteral("background at %1,%2 %3x%4, expected %5,%6 %7x%8")
            .arg(found.x())
            .arg(found.y())
            .arg(found.width())
            .arg(found.height())
            .arg(expected.x())
            .arg(expected.y())
            .arg(expected.width())
            .arg(expected.height());
    // The visible lines leave their marks on the background; an empty editor leaves none.
    if (withText ? otherInside < 20 : otherInside > area / 100)
        return QStringLiteral("%1 pixels of text on %2").arg(otherInside).arg(area);
    // The checks above return at the first problem, so an empty text means that all of them
    // passed.
    return QString();
}

// An editor as the main window shows it: known colours, some text, on screen.
class TEditor
{
public:
    explicit TEditor(const QString &text)
    {
        // Base is the role a text editor fills its background with. Only these two roles change;
        // the rest of the palette stays.
        QPalette palette = Memo.palette();
        palette.setColor(QPalette::Base, Background);
        palette.setColor(QPalette::Text, TextColour);
        Memo.setPalette(palette);
        Memo.setPlainText(text);
        // As in the main window: the editor wraps its lines and shows no scroll bars.
        Memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Memo.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Fixes the size of the expected picture, which PictureProblem takes from the control.
        Memo.resize(480, 360);
        Memo.show();
        // Kept in a member because a QVERIFY in here would only leave the constructor, not the
        // test. Each test checks Ok before it goes on.
        Ok = QTest::qWaitForWindowExposed(&Memo);
    }

    QPlainTextEdit Memo;
    bool Ok = false;
};

// 200 lines cannot fit into an editor 360 pixels high, which would leave less than 2 pixels for
// each, so the printed picture has to be clipped to the visible ones.
QString ManyLines()
{
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("line %1 of a text longer than the window").arg(i);
    return lines.join(QLatin1Char('\n'));
}
} // namespace

class TestPrinting : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The marker file is looked for first, so an environment without a spooler skips the
        // class, while a missing BS_CUPS_DIR fails it.
        if (QFile::exists(CupsDir() + QStringLiteral("/unavailable")))
            QSKIP("the private print spooler could not be started (it needs root)");
        QVERIFY2(!CupsDir().isEmpty(), "BS_CUPS_DIR is not set");
        // A destination named in the environment would overrule the spooler's default.
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");
    }

    void dialogStartsFromTheDefaultPrinter()
    {
        TEditor editor(QStringLiteral("text"));
        QVERIFY(editor.Ok);
        TPrintDialog dialog;
        TDialogDriver driver;
        // The values are read while the dialog is open and compared after it has closed, since a
        // failed QVERIFY inside the lambda would only leave the lambda. Each flag and count starts
        // with a value the test does not accept, so a step that did not run cannot pass.
        QString printer, otherPrinter;
        int copies = 0;
        bool allPages = false, collate = true, selectionOffered = false, fileOffered = false;
        bool pagesEnabled = true, pagesEnabledAfterChange = true;
        driver.Then([&](QPrintDialog &shown) {
            printer = TDialogDriver::Printers(shown)->currentText();
            // Looked up through the translation of QPrintDialog itself, so the entry is found in
            // whatever language Qt shows it.
            fileOffered = TDialogDriver::Printers(shown)->findText(
                              QPrintDialog::tr("Print to File (PDF)")) >= 0;
            copies = TDialogDriver::Copies(shown)->value();
            allPages = TDialogDriver::Button(shown, "printAll")->isChecked();
            collate = TDialogDriver::Button(shown, "collate")->isChecked();
            // isHidden tells whether the button itself was hidden, whatever the state of the
            // widgets around it.
            selectionOffered = !TDialogDriver::Button(shown, "printSelection")->isHidden();
            pagesEnabled = TDialogDriver::Button(shown, "printRange")->isEnabled() ||
                           TDialogDriver::Button(shown, "pagesRadioButton")->isEnabled();
            TDialogDriver::ChoosePrinter(shown, SparePrinter);
            otherPrinter = TDialogDriver::Printers(shown)->currentText();
            // Asked again because choosing another printer could bring the page controls back.
            pagesEnabledAfterChange = TDialogDriver::Button(shown, "printRange")->isEnabled() ||
                                      TDialogDriver::Button(shown, "pagesRadioButton")->isEnabled();
            TDialogDriver::Cancel(shown);
        });

        bool confirmed = true;
        RunHandler([&] { confirmed = dialog.Execute(&editor.Memo); });

        QCOMPARE(driver.Handled(), 1);
        QVERIFY(driver.Unexpected.isEmpty());
        QVERIFY(!confirmed);
        QCOMPARE(printer, DefaultPrinter);
        QVERIFY(fileOffered);
        QCOMPARE(copies, 1);
        QVERIFY(allPages);
        QVERIFY(!collate);
        QVERIFY(selectionOffered);
        QVERIFY(!pagesEnabled);
        QCOMPARE(otherPrinter, SparePrinter);
        QVERIFY(!pagesEnabledAfterChange);
    }

    void cancelKeepsThePrinterObject_data()
    {
        QTest::addColumn<bool>("toFile");
        QTest::newRow("another printer") << false;
        QTest::newRow("printing to a file") << true;
    }
    // Runs three commands on one TPrintDialog: the first confirms 4 copies, the second changes
    // printer or output and copies but cancels, the third only reads what is offered. Both the
    // printer object and the third dialog must still show the first choice.
    void cancelKeepsThePrinterObject()
    {
        QFETCH(bool, toFile);
        TEditor editor(QStringLiteral("text"));
        QVERIFY(editor.Ok);
        TPrintDialog dialog;
        TDialogDriver driver;
        driver.Then([](QPrintDialog &shown) {
            TDialogDriver::Copies(shown)->setValue(4);
            TDialogDriver::Confirm(shown);
        });
        driver.Then([&](QPrintDialog &shown) {
            if (toFile)
                TDialogDriver::ChooseFile(shown, QStringLiteral("/tmp/never-written.pdf"));
            else
                TDialogDriver::ChoosePrinter(shown, SparePrinter);
            // Different from the 4 confirmed before, so a value that slipped through the Cancel
            // would be noticed.
            TDialogDriver::Copies(shown)->setValue(2);
            TDialogDriver::Cancel(shown);
        });
        QString thirdPrinter;
        int thirdCopies = 0;
        driver.Then([&](QPrintDialog &shown) {
            thirdPrinter = TDialogDriver::Printers(shown)->currentText();
            thirdCopies = TDialogDriver::Copies(shown)->value();
            TDialogDriver::Cancel(shown);
        });
        QList<bool> results;

        for (int command = 0; command < 3; ++command)
            RunHandler([&] { results << dialog.Execute(&editor.Memo); });

        QCOMPARE(driver.Handled(), 3);
        QCOMPARE(results, (QList<bool>{true, false, false}));
        // Choosing a file would have left a PDF format here, so this is the check that matters to
        // the second row.
        QCOMPARE(dialog.Printer()->outputFormat(), QPrinter::NativeFormat);
        QCOMPARE(dialog.Printer()->printerName(), DefaultPrinter);
        QCOMPARE(dialog.Printer()->copyCount(), 4);
        QCOMPARE(thirdPrinter, DefaultPrinter);
        QCOMPARE(thirdCopies, 4);
    }

    void cancelPrintsNothing()
    {
        TEditor editor(QStringLiteral("text"));
        QVERIFY(editor.Ok);
        TPrintDialog dialog;
        TDialogDriver driver;
        TErrorRecorder errors;
        driver.Then(TDialogDriver::Cancel);
        const int jobsBefore = LoggedJobs().size();
        const QStringList filesBefore = OutputFiles();

        RunHandler([&] { PrintControlPicture(dialog, editor.Memo); });

        QCOMPARE(driver.Handled(), 1);
        QVERIFY(errors.Texts.isEmpty());
        // A job would reach the spooler's log only after a while, and its absence cannot be polled
        // for, so the test gives it time to show up.
        QTest::qWait(300);
        QCOMPARE(LoggedJobs().size(), jobsBefore);
        QCOMPARE(OutputFiles(), filesBefore);
    }

    void printsThePictureThroughTheSpooler_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("text longer than the window") << ManyLines();
        QTest::newRow("empty editor") << QString();
    }
    void printsThePictureThroughTheSpooler()
    {
        QFETCH(QString, text);
        TEditor editor(text);
        QVERIFY(editor.Ok);
        TPrintDialog dialog;
        TDialogDriver driver;
        TErrorRecorder errors;
        driver.Then(TDialogDriver::Confirm);
        const int jobsBefore = LoggedJobs().size();
        const QStringList filesBefore = OutputFiles();

        RunHandler([&] { PrintControlPicture(dialog, editor.Memo); });

        QCOMPARE(driver.Handled(), 1);
        QCOMPARE(errors.Texts, QStringList());
        // The spooler works in its own process, so the log is polled for up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(LoggedJobs().size(), jobsBefore + 1, 20000);
        const TLoggedJob job = LoggedJobs().last();
        QCOMPARE(job.Queue, DefaultPrinter);
        QCOMPARE(job.Copies, 1);
        // The job is sent without a name.
        QCOMPARE(job.Name, QString());

        QString pdf;
        // The assignment is part of the polled condition, so pdf holds the path as soon as one new
        // file is there.
        QTRY_VERIFY_WITH_TIMEOUT(!(pdf = NewPdf(filesBefore)).isEmpty(), 20000);
        // The resolution and printable area come from the printer that the job used, so the
        // expected place follows its settings.
        const QString problem =
            PictureProblem(pdf, *dialog.Printer(), editor.Memo, Background, !text.isEmpty());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The whole command from the main window: Ctrl+P in the editor, the dialog, the page.
    void printSourceFromTheMainWindow()
    {
        TWindowFixture windows;
        windows.ShowMainWindow();
        TDialogDriver driver;
        TErrorRecorder errors;
        driver.Then(TDialogDriver::Confirm);
        // A background that stands out from the paper, as the settings could choose.
        QPalette palette = MainFrm->SourceMemo->palette();
        // Only the background changes; the text keeps its colour, which PictureProblem counts
        // merely as not background.
        palette.setColor(QPalette::Base, Background);
        MainFrm->SourceMemo->setPalette(palette);
        QTest::keyClicks(MainFrm->SourceMemo, QStringLiteral("printed from the main window"));
        const QStringList filesBefore = OutputFiles();

        // The whole command, with its dialog, runs inside this key press, so the checks after it
        // need not wait for the dialog.
        QTest::keyClick(MainFrm->SourceMemo, Qt::Key_P, Qt::ControlModifier);

        QCOMPARE(driver.Handled(), 1);
        QCOMPARE(errors.Texts, QStringList());
        QString pdf;
        QTRY_VERIFY_WITH_TIMEOUT(!(pdf = NewPdf(filesBefore)).isEmpty(), 20000);
        const QString problem = PictureProblem(pdf, *MainFrm->PrintDialog->Printer(),
                                               *MainFrm->SourceMemo, Background, true);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The second dialog changes nothing and only reads what it is offered before confirming, so
    // the second job shows whether the first choice was kept.
    void printerAndCopiesAreKept()
    {
        TEditor editor(QStringLiteral("copies"));
        QVERIFY(editor.Ok);
        TPrintDialog dialog;
        TDialogDriver driver;
        TErrorRecorder errors;
        driver.Then([](QPrintDialog &shown) {
            TDialogDriver::ChoosePrinter(shown, SparePrinter);
            TDialogDriver::Copies(shown)->setValue(2);
            TDialogDriver::Confirm(shown);
        });
        QString secondPrinter;
        int secondCopies = 0;
        driver.Then([&](QPrintDialog &shown) {
            secondPrinter = TDialogDriver::Printers(shown)->currentText();
            secondCopies = TDialogDriver::Copies(shown)->value();
            TDialogDriver::Confirm(shown);
        });
        const int jobsBefore = LoggedJobs().size();

        RunHandler([&] { PrintControlPicture(dialog, editor.Memo); });
        RunHandler([&] { PrintControlPicture(dialog, editor.Memo); });

        QCOMPARE(driver.Handled(), 2);
        QCOMPARE(errors.Texts, QStringList());
        QCOMPARE(secondPrinter, SparePrinter);
        QCOMPARE(secondCopies, 2);
        QTRY_COMPARE_WITH_TIMEOUT(LoggedJobs().size(), jobsBefore + 2, 20000);
        // Only the jobs added since the count was taken, so entries of earlier tests do not
        // matter.
        const QList<TLoggedJob> jobs = LoggedJobs().mid(jobsBefore);
        for (const TLoggedJob &job : jobs) {
            QCOMPARE(job.Queue, SparePrinter);
            QCOMPARE(job.Copies, 2);
        }
    }

    void failedJobsAreReported_data()
    {
        // The spooler's own words end some messages; they are only checked to be there.
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("message");
        // When true, message is just the beginning of the expected text; when false, it is the
        // whole of it.
        QTest::addColumn<bool>("spoolerWordsFollow");
        QTest::newRow("not accepting jobs")
            << QStringLiteral("BrackenscribeRejecting")
            << QStringLiteral("The print job on BrackenscribeRejecting failed: ") << true;
        QTest::newRow("backend fails")
            << QStringLiteral("BrackenscribeBroken")
            << QStringLiteral("The print job on BrackenscribeBroken failed: the printing system "
                              "cancelled the job.")
            << false;
        // Unlike the other two rows the job is not lost: it stays in the queue of the stopped
        // printer, and the message says so.
        QTest::newRow("printer stopped")
            << QStringLiteral("BrackenscribePaused")
            << QStringLiteral("The printer BrackenscribePaused has stopped; the page waits in "
                              "its queue: paused for the tests.")
            << false;
    }
    void failedJobsAreReported()
    {
        QFETCH(QString, printer);
        QFETCH(QString, message);
        QFETCH(bool, spoolerWordsFollow);
        TEditor editor(QStringLiteral("failure"));
        QVERIFY(editor.Ok);
        TPrintDialog dialog;
        TDialogDriver driver;
        TErrorRecorder errors;
        driver.Then([&](QPrintDialog &shown) {
            TDialogDriver::ChoosePrinter(shown, printer);
            TDialogDriver::Confirm(shown);
        });

        RunHandler([&] { PrintControlPicture(dialog, editor.Memo); });

        QCOMPARE(driver.Handled(), 1);
        QCOMPARE(errors.Texts.size(), 1);
        if (spoolerWordsFollow) {
            QVERIFY2(errors.Texts.first().startsWith(message), qPrintable(errors.Texts.first()));
            // The message already ends in a blank, so at least two more characters are asked for
            // and a lone full stop does not count as a reason.
            QVERIFY2(errors.Texts.first().size() > message.size() + 1, "the reason is missing");
        } else {
            QCOMPARE(errors.Texts.first(), message);
        }
        // A failure must end the printing state as well, or the next command would be told that
        // printing is in progress.
        QVERIFY(!dialog.Printing());
    }

    // Starts a second print command while the first is still at work. The timer can only fire
    // because the first command lets events run while its job is spooled.
    void printingInProgress()
    {
        TEditor editor(QStringLiteral("busy"));
        QVERIFY(editor.Ok);
        TPrintDialog dialog;
        TDialogDriver driver;
        TErrorRecorder errors;
        driver.Then(TDialogDriver::Confirm);
        int secondCopies = 0;
        driver.Then([&](QPrintDialog &shown) {
            TDialogDriver::Copies(shown)->setValue(3);
            TDialogDriver::Confirm(shown);
            secondCopies = 3;
        });
        // A second print command as soon as the first job is being spooled.
        QTimer second;
        bool secondRan = false;
        QObject::connect(&second, &QTimer::timeout, [&] {
            // The timer also ticks while the first dialog is open; nothing is being printed then,
            // so those ticks are passed over.
            if (!dialog.Printing() || secondRan)
                return;
            // Set before the command and not after it: the second dialog runs events too, and the
            // next tick would otherwise start a third command.
            secondRan = true;
            RunHandler([&] { PrintControlPicture(dialog, editor.Memo); });
        });
        second.start(5);
        const int jobsBefore = LoggedJobs().size();

        RunHandler([&] { PrintControlPicture(dialog, editor.Memo); });

        QVERIFY(secondRan);
        QCOMPARE(driver.Handled(), 2);
        // Only the second command is refused, and only after its dialog was confirmed, which is
        // why both dialogs count as handled.
        QCOMPARE(errors.Texts, QStringList{QStringLiteral("Printing in progress.")});
        // The running job went on alone; the second dialog's choice is current all the same.
        QTRY_COMPARE_WITH_TIMEOUT(LoggedJobs().size(), jobsBefore + 1, 20000);
        QCOMPARE(LoggedJobs().last().Copies, 1);
        QCOMPARE(secondCopies, 3);
        QCOMPARE(dialog.Printer()->copyCount(), 3);
        QVERIFY(!dialog.Printing());
    }

    void printerGoneWhileChosen()
    {
        // The process number keeps the queue apart from those of other runs on the same spooler.
        const QString name =
            QStringLiteral("BrackenscribeGone%1").arg(QCoreApplication::applicationPid());
        // -p names the new queue, -E enables it and lets it accept jobs, -v gives its device and
        // -P its description file.
        const QString added =
            Run(QStringLiteral("lpadmin"),
                {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                 QStringLiteral("cups-pdf:/unused"), QStringLiteral("-P"),
                 QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")});
        QVERIFY2(!added.startsWith(QLatin1String("failed")), qPrintable(added));
        TEditor editor(QStringLiteral("gone"));
        QVERIFY(editor.Ok);
        TPrintDialog dialog;
        TDialogDriver driver;
        TErrorRecorder errors;
        // The printer is chosen in a dialog of its own, then removed while the print command's
        // dialog shows it.
        driver.Then([&](QPrintDialog &shown) {
            TDialogDriver::ChoosePrinter(shown, name);
            TDialogDriver::Confirm(shown);
        });
        driver.Then([&](QPrintDialog &shown) {
            Run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
            TDialogDriver::Confirm(shown);
        });
        bool confirmed = false;
        // Execute alone shows the dialog and keeps the choice without printing, so the queue still
        // exists when it is chosen.
        RunHandler([&] { confirmed = dialog.Execute(&editor.Memo); });
        QVERIFY(confirmed);
        QCOMPARE(dialog.Printer()->printerName(), name);
        const int jobsBefore = LoggedJobs().size();

        RunHandler([&] { PrintControlPicture(dialog, editor.Memo); });

        QCOMPARE(driver.Handled(), 2);
        QCOMPARE(errors.Texts,
                 QStringList{QStringLiteral("Operation not supported on selected printer.")});
        // Gives a job that was sent by mistake time to reach the log before the count is compared.
        QTest::qWait(300);
        QCOMPARE(LoggedJobs().size(), jobsBefore);
    }

    void printToFile_data()
    {
        QTest::addColumn<bool>("folderRemoved");
        QTest::newRow("written") << false;
        QTest::newRow("folder gone before the job") << true;
    }
    void printToFile()
    {
        QFETCH(bool, folderRemoved);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        // A folder inside the temporary one, so that it can be removed while scratch itself stays.
        const QString folder = scratch.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/picture.pdf");
        TEditor editor(QStringLiteral("to a file"));
        QVERIFY(editor.Ok);
        TPrintDialog dialog;
        TDialogDriver driver;
        TErrorRecorder errors;
        driver.Then([&](QPrintDialog &shown) {
            TDialogDriver::ChooseFile(shown, file);
            TDialogDriver::Confirm(shown);
            // Between the dialog and the job, as another program might.
            if (folderRemoved)
                QDir(folder).removeRecursively();
        });
        const int jobsBefore = LoggedJobs().size();

        RunHandler([&] { PrintControlPicture(dialog, editor.Memo); });

        QCOMPARE(driver.Handled(), 1);
        QVERIFY(driver.Unexpected.isEmpty());
        if (folderRemoved) {
            QCOMPARE(errors.Texts, QStringList{QStringLiteral("Printer selected is not valid.")});
            QVERIFY(!QFile::exists(file));
        } else {
            QCOMPARE(errors.Texts, QStringList());
            // No polling here: the program writes this file itself, and it is complete when the
            // command returns.
            QCOMPARE(PageCount(file), 1);
        }
        // Holds for both rows: printing to a file does not pass through the spooler.
        QCOMPARE(LoggedJobs().size(), jobsBefore);
    }
};

// QPrintDialog and the editors are widgets, so main has to create a QApplication, which this macro
// does.
QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
