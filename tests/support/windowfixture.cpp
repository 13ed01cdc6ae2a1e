#include "support/windowfixture.h"

#include "about/aboutbox.h"
#include "framework/application.h"
#include "framework/errorbox.h"
#include "main/mainfrm.h"
#include "options/optionsfrm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QWidget>

TErrorRecorder::TErrorRecorder()
{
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
    Application->SetTitle(QStringLiteral("Brackenscribe"));
    Application->SetExecutableDirectory(FDirectory.path());
    Application->SetCommandLine(commandLine);
    Application->CreateForm(MainFrm);
    Application->CreateForm(AboutBox);
    Application->CreateForm(OptionsFrm);
}

TWindowFixture::~TWindowFixture()
{
    Application->DestroyForms();
    Application->SetExecutableDirectory({});
    Application->SetCommandLine({});
}

void TWindowFixture::ShowMainWindow()
{
    MainFrm->show();
    QApplication::setActiveWindow(MainFrm);
    QTest::qWaitForWindowExposed(MainFrm);
}

std::shared_ptr<bool> WhenModal(const char *className, std::function<void(QWidget *)> action,
                                int timeoutMs)
{
    auto ran = std::make_shared<bool>(false);
    auto *poll = new QTimer(qApp);
    poll->setInterval(10);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->inherits(className) && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            *ran = true;
            action(modal);
        } else if (clock.elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
            if (modal)
                modal->close(); // never leave a test hanging in a box it did not expect
        }
    });
    poll->start();
    return ran;
}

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
