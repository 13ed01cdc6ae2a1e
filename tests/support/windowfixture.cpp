/*
 * Builds the program's windows for the widget tests, records error boxes and answers modal dialogs
 * from inside their own event loops. A test arms an answer with WhenModal, ChooseFile or
 * CancelFileDialog first and then makes the call that opens the dialog, because that call does not
 * return until the dialog closes. The answer is a timer on the application object, so it ticks
 * inside the nested loop and outlives the function that armed it. The fixture's destructor removes
 * the timers still waiting.
 */
#include "support/windowfixture.h"

#include "about/aboutbox.h"
#include "framework/application.h"
#include "framework/errorbox.h"
#include "main/mainfrm.h"
#include "options/optionsfrm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {
const QString PollName = QStringLiteral("WhenModalPoll");
}

TErrorRecorder::TErrorRecorder()
{
    // SetPresenter hands back the presenter it replaces, which the destructor puts back. Recorders
    // that overlap must therefore end in the reverse order of their creation. The lambda holds
    // this, so it must not stay installed after the recorder is gone.
    FPrevious = TErrorBox::SetPresenter([this](const QString &caption, const QString &text) {
        Captions << caption;
        Texts << text;
    });
}

TErrorRecorder::~TErrorRecorder()
{
    TErrorBox::SetPresenter(FPrevious);
}

TWindowFixture::TWindowFixture(const QByteArrayList &commandLine)
{
    char program[] = "brackenscribe";
    char *argv[] = {program, nullptr};
    Application->Initialize(1, argv);
    Application->SetTitle(QStringLiteral("Brackenscribe"));
    Application->SetExecutableDirectory(FDirectory.path());
    Application->SetCommandLine(commandLine);
    Application->CreateForm(MainFrm);
    Application->CreateForm(AboutBox);
    Application->CreateForm(OptionsFrm);
}

TWindowFixture::~TWindowFixture()
{
    // An answer that a failed test left waiting must not answer the next test's dialogs.
    for (QTimer *poll : qApp->findChildren<QTimer *>(PollName, Qt::FindDirectChildrenOnly))
        delete poll;
    // The scratch directory still exists here, since members are destroyed after the destructor's
    // body.
    Application->DestroyForms();
    Application->SetExecutableDirectory({});
    Application->SetCommandLine({});
}

void TWindowFixture::ShowMainWindow()
{
    MainFrm->show();
    ActivateMainWindow();
}

void TWindowFixture::ActivateMainWindow()
{
    QApplication::setActiveWindow(MainFrm);
    MainFrm->activateWindow();
    // A timeout only warns, so the test goes on and fails at its own checks.
    if (!QTest::qWaitForWindowExposed(MainFrm) || !QTest::qWaitForWindowActive(MainFrm))
        qWarning("the main window was not shown and active in time");
}

std::shared_ptr<bool> WhenModal(const char *className, std::function<void(QWidget *)> action,
                                int timeoutMs)
{
    auto ran = std::make_shared<bool>(false);
    // Being a direct child of qApp with this name is what lets the fixture's destructor find the
    // timer.
    auto *poll = new QTimer(qApp);
    poll->setObjectName(PollName);
    poll->setInterval(10);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->inherits(className) && modal->isVisible()) {
            // Stopped before the action runs, because an action that waits for events would let
            // the timer tick again and run it twice.
            poll->stop();
            poll->deleteLater();
            *ran = true;
            action(modal);
        } else if (clock.elapsed() > timeoutMs) {
            // The flag stays false, which tells the caller that the action never ran.
            poll->stop();
            poll->deleteLater();
            if (modal)
                modal->close(); // never leave a test hanging in a box it did not expect
        }
    });
    poll->start();
    return ran;
}

// The index counts from 1, so 2 picks row 1 of the list.
void PickFileType(QWidget *fileDialog, int filterIndex)
{
    auto *types = fileDialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    // What the list does when the user picks an entry.
    types->setCurrentIndex(filterIndex - 1);
    // Changing the index from code does not emit the signals of a user's choice, so they are sent
    // by hand.
    emit types->activated(filterIndex - 1);
    emit types->textActivated(types->currentText());
}

// An empty path cancels the dialog, and a filter index of 0 or less leaves the file type alone.
std::shared_ptr<bool> ChooseFile(const QString &path, int filterIndex)
{
    return WhenModal("QFileDialog", [=](QWidget *dialog) {
        if (filterIndex > 0)
            PickFileType(dialog, filterIndex);
        if (path.isEmpty()) {
            static_cast<QDialog *>(dialog)->reject();
            return;
        }
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // Typing in the focused name field drops the list's selection, which would otherwise
        // win over the typed name; offscreen, the field does not get the focus by itself.
        for (auto *view : dialog->findChildren<QAbstractItemView *>())
            view->clearSelection();
        name->setText(path);
        static_cast<QDialog *>(dialog)->accept();
        // A refused path leaves the dialog open, and without the reject its modal loop would go
        // on.
        if (dialog->isVisible()) {
            static_cast<QDialog *>(dialog)->reject();
            QFAIL(qPrintable(QStringLiteral("the file dialog refused ") + path));
        }
    });
}

std::shared_ptr<bool> CancelFileDialog(int filterIndex)
{
    return ChooseFile(QString(), filterIndex);
}

// A file that cannot be opened reads as empty, just like an empty file.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write test file %s", qPrintable(path));
}
