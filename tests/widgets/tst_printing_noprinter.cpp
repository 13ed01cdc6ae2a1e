// The print command against a private CUPS spooler that has no printer at all
// (scripts/cups-test-env.sh, $CUPS_SERVER is its bare.sock).

#include "framework/handlerguard.h"
#include "framework/printing.h"
#include "printdriver.h"
#include "support/windowfixture.h"

#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QTest>

class TestPrintingNoPrinter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");
        QVERIFY(QPrinterInfo::availablePrinterNames().isEmpty());
    }

    void noDefaultPrinterStopsBeforeTheDialog()
    {
        QPlainTextEdit memo;
        memo.setPlainText(QStringLiteral("text"));
        memo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&memo));
        TPrintDialog dialog;
        TDialogDriver driver;
        driver.Then(TDialogDriver::Confirm);
        TErrorRecorder errors;

        // Each command asks anew: a printer installed later would be taken.
        for (int command = 0; command < 2; ++command)
            RunHandler([&] { PrintControlPicture(dialog, memo); });
        QTest::qWait(100);

        QCOMPARE(errors.Texts,
                 QStringList(2, QStringLiteral("There is no default printer currently selected.")));
        QCOMPARE(driver.Handled(), 0);
        QVERIFY(driver.Unexpected.isEmpty());
        QVERIFY(!dialog.Printer());
    }
};

QTEST_MAIN(TestPrintingNoPrinter)
#include "tst_printing_noprinter.moc"
