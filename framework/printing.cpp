#include "framework/printing.h"

#include "core/failure.h"
#include "framework/spooler.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QWidget>

namespace {
// How often a spooled job is looked at, and how long at most: a job still queued after that is
// left to the spooler, as with a printer that is busy with other jobs.
constexpr int JobPollMilliseconds = 100;
constexpr int JobWatchMilliseconds = 30000;

// Qt's dialog enables its page choices when it is shown and when another printer is chosen;
// with first and last page both 0 there is no page to choose, so they are disabled after it.
class TPageless : public QPrintDialog
{
public:
    TPageless(QPrinter *printer, QWidget *owner) : QPrintDialog(printer, owner)
    {
        if (auto *printers = findChild<QComboBox *>(QStringLiteral("printers")))
            connect(printers, &QComboBox::currentIndexChanged, this, [this] { DisablePages(); });
    }

    void setVisible(bool visible) override
    {
        QPrintDialog::setVisible(visible);
        if (visible)
            DisablePages();
    }

private:
    void DisablePages()
    {
        for (const char *name : {"printRange", "pagesRadioButton"})
            if (auto *choice = findChild<QAbstractButton *>(QLatin1String(name)))
                choice->setEnabled(false);
    }
};

// Qt keeps a printer's CUPS job options (those of the dialog's Properties) under this key of
// its print engine.
const auto CupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// What the print dialog can change on the printer object. Qt's dialog changes the object as
// soon as another printer or printing to a file is picked, and on the OK of its Properties
// dialog, so a cancelled dialog has to put it all back.
struct TPrinterSettings
{
    explicit TPrinterSettings(const QPrinter &printer)
        : Format(printer.outputFormat()), PrinterName(printer.printerName()),
          FileName(printer.outputFileName()), Copies(printer.copyCount()),
          Collate(printer.collateCopies()), Range(printer.printRange()),
          FromPage(printer.fromPage()), ToPage(printer.toPage()), Layout(printer.pageLayout()),
          Duplex(printer.duplex()), Colour(printer.colorMode()), Order(printer.pageOrder()),
          CupsOptions(printer.printEngine()->property(CupsOptionsKey))
    {
    }

    void ApplyTo(QPrinter &printer) const
    {
        printer.setOutputFormat(Format);
        if (Format == QPrinter::NativeFormat)
            printer.setPrinterName(PrinterName);
        printer.setOutputFileName(FileName);
        printer.setCopyCount(Copies);
        printer.setCollateCopies(Collate);
        printer.setPrintRange(Range);
        printer.setFromTo(FromPage, ToPage);
        printer.setPageLayout(Layout);
        printer.setDuplex(Duplex);
        printer.setColorMode(Colour);
        printer.setPageOrder(Order);
        if (Format == QPrinter::NativeFormat && CupsOptions.isValid())
            printer.printEngine()->setProperty(CupsOptionsKey, CupsOptions);
    }

    QPrinter::OutputFormat Format;
    QString PrinterName;
    QString FileName;
    int Copies;
    bool Collate;
    QPrinter::PrintRange Range;
    int FromPage;
    int ToPage;
    QPageLayout Layout;
    QPrinter::DuplexMode Duplex;
    QPrinter::ColorMode Colour;
    QPrinter::PageOrder Order;
    QVariant CupsOptions;
};

// The CUPS queue behind a destination: a destination may name an instance as "queue/instance".
QString QueueOf(const QString &printerName)
{
    return printerName.section(QLatin1Char('/'), 0, 0);
}

[[noreturn]] void JobFailed(const QString &where, const QString &reason)
{
    throw EFailure(QStringLiteral("The print job on %1 failed: %2")
                       .arg(where, reason.isEmpty() ? QStringLiteral("no reason given") : reason));
}

// Follows a job through the spooler, handling events meanwhile as the job is spooled, until it
// is printed, held, failed or waiting on a stopped printer, or the watch time is over.
TSpoolerJobReport WatchJob(const QString &queue, int job)
{
    TSpoolerJobReport report;
    QEventLoop loop;
    QTimer poll;
    const QDeadlineTimer deadline(JobWatchMilliseconds);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        report = SpoolerJobReport(queue, job);
        if (report.State != TSpoolerJobState::Waiting || deadline.hasExpired())
            loop.quit();
    });
    poll.start(JobPollMilliseconds);
    loop.exec();
    return report;
}

// Checks what the spooler made of the job Qt has just handed to it.
void CheckSpooledJob(const QString &printerName, int newestBefore)
{
    // Qt's submission was the last request to the spooler, so its refusal is the last one.
    const QString refusal = SpoolerLastRefusal();
    if (!refusal.isEmpty())
        JobFailed(printerName, refusal);
    const QString queue = QueueOf(printerName);
    const int job = SpoolerNewestJob(queue);
    // A spooler that keeps no job history may already have forgotten a job it printed at once.
    if (job <= newestBefore)
        return;

    const TSpoolerJobReport report = WatchJob(queue, job);
    if (report.State == TSpoolerJobState::Failed)
        JobFailed(printerName, report.Reason);
    if (report.State == TSpoolerJobState::Stopped)
        throw EFailure(QStringLiteral("The printer %1 has stopped; the page waits in its queue: %2")
                           .arg(printerName, report.Reason.isEmpty()
                                                 ? QStringLiteral("no reason given")
                                                 : report.Reason));
}
} // namespace

// Marks the printer object busy for the length of one job, whatever way the job ends.
class TPrintingScope
{
public:
    explicit TPrintingScope(TPrintDialog &dialog) : FDialog(dialog) { FDialog.FPrinting = true; }
    ~TPrintingScope() { FDialog.FPrinting = false; }
    TPrintingScope(const TPrintingScope &) = delete;
    TPrintingScope &operator=(const TPrintingScope &) = delete;

private:
    TPrintDialog &FDialog;
};

TPrintDialog::TPrintDialog() = default;

TPrintDialog::~TPrintDialog() = default;

bool TPrintDialog::Execute(QWidget *owner)
{
    if (!FPrinter) {
        const QString defaultName = QPrinterInfo::defaultPrinterName();
        if (defaultName.isEmpty() || !QPrinterInfo::availablePrinterNames().contains(defaultName))
            throw EFailure(QStringLiteral("There is no default printer currently selected"));
        // The printer's own resolution: the picture keeps its screen size in device units.
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        FPrinter->setPrinterName(defaultName);
        FPrinter->setCollateCopies(false);
        FPrinter->setPrintRange(QPrinter::AllPages);
    }

    TPageless dialog(FPrinter.get(), owner);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintSelection |
                      QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(0, 0);
    const TPrinterSettings before(*FPrinter);
    if (dialog.exec() == QDialog::Accepted)
        return true;
    before.ApplyTo(*FPrinter);
    return false;
}

void PrintControlPicture(TPrintDialog &dialog, QWidget &control)
{
    if (!dialog.Execute(control.window()))
        return;

    QPrinter &printer = *dialog.Printer();
    const bool spooled = printer.outputFormat() == QPrinter::NativeFormat;
    if (spooled && QPrinterInfo::printerInfo(printer.printerName()).isNull())
        throw EFailure(QStringLiteral("Operation not supported on selected printer"));
    if (dialog.Printing())
        throw EFailure(QStringLiteral("Printing in progress"));

    TPrintingScope printing(dialog);
    printer.setDocName(QString());
    printer.setFullPage(false);
    // Only a file the user asked for in the dialog is written; a printer gets the spooler.
    if (spooled)
        printer.setOutputFileName(QString());
    const int newestBefore = spooled ? SpoolerNewestJob(QueueOf(printer.printerName())) : 0;

    QPainter painter;
    if (!painter.begin(&printer))
        throw EFailure(QStringLiteral("Printer selected is not valid"));
    control.render(&painter, QPoint(10, 10), QRegion(control.rect()));
    painter.end();

    if (printer.printerState() == QPrinter::Error)
        JobFailed(spooled ? printer.printerName() : printer.outputFileName(), QString());
    if (spooled)
        CheckSpooledJob(printer.printerName(), newestBefore);
}
