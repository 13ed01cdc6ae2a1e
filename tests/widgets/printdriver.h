#pragma once

// A driver for the printing tests that answers the modal print dialog the way a user would.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

// Answers each modal print dialog with the next of its steps. A step looks at the dialog, may
// change its fields, and ends with Confirm or Cancel; the driver cancels whatever a step left
// open, and any other modal window, so that a test never hangs on a dialog.
class TDialogDriver
{
public:
    using Step = std::function<void(QPrintDialog &)>;

    TDialogDriver()
    {
        FPoll.setInterval(10);
        QObject::connect(&FPoll, &QTimer::timeout, [this] { Poll(); });
        FPoll.start();
    }

    void Then(Step step) { FSteps.push_back(std::move(step)); }

    int Handled() const { return FHandled; }
    // Modal windows other than a print dialog, and print dialogs beyond the planned steps.
    QStringList Unexpected;

    static QComboBox *Printers(QPrintDialog &dialog)
    {
        return dialog.findChild<QComboBox *>(QStringLiteral("printers"));
    }
    static QSpinBox *Copies(QPrintDialog &dialog)
    {
        return dialog.findChild<QSpinBox *>(QStringLiteral("copies"));
    }
    static QAbstractButton *Button(QPrintDialog &dialog, const char *name)
    {
        return dialog.findChild<QAbstractButton *>(QLatin1String(name));
    }
    static void ChoosePrinter(QPrintDialog &dialog, const QString &name)
    {
        QComboBox *printers = Printers(dialog);
        printers->setCurrentIndex(printers->findText(name));
    }
    static void ChooseFile(QPrintDialog &dialog, const QString &path)
    {
        ChoosePrinter(dialog, QPrintDialog::tr("Print to File (PDF)"));
        dialog.findChild<QLineEdit *>(QStringLiteral("filename"))->setText(path);
    }
    // Presses the dialog's Print button, which checks the fields as for a user.
    static void Confirm(QPrintDialog &dialog)
    {
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    }
    static void Cancel(QPrintDialog &dialog) { dialog.reject(); }

private:
    void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == FCurrent)
            return;
        auto *print = qobject_cast<QPrintDialog *>(modal);
        if (!print || FSteps.empty()) {
            Unexpected << QString::fromLatin1(modal->metaObject()->className());
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        Step step = std::move(FSteps.front());
        FSteps.pop_front();
        ++FHandled;
        FCurrent = print;
        step(*print);
        FCurrent = nullptr;
        if (print->isVisible() && QApplication::activeModalWidget() == print)
            print->reject();
    }

    QTimer FPoll;
    std::deque<Step> FSteps;
    int FHandled = 0;
    QWidget *FCurrent = nullptr;
};
