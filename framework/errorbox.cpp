/*
 * Completes a failure message's punctuation, then passes it with its caption to the installed
 * presenter or, when there is none, to a modal box that blocks until it is closed. The presenter
 * and the failure caption are shared by the whole process.
 */
#include "framework/errorbox.h"

#include "framework/application.h"
#include "framework/dialogform.h"

#include <QMessageBox>

namespace {
TErrorBox::Presenter &CurrentPresenter()
{
    static TErrorBox::Presenter presenter;
    return presenter;
}

QString &FailureCaption()
{
    static QString caption;
    return caption;
}
} // namespace

QString ErrorBoxText(const QString &message)
{
    // Compares character codes: "Disk full" gains a full stop, since "l" sorts after ".", while
    // "Stop!" and an empty message stay unchanged.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void TErrorBox::Show(const QString &caption, const QString &message)
{
    const QString text = ErrorBoxText(message);
    if (CurrentPresenter())
        CurrentPresenter()(caption, text);
    else
        ShowModal(caption, text);
}

void TErrorBox::ShowFailure(const QString &message)
{
    Show(FailureCaption(), message);
}

void TErrorBox::SetFailureCaption(const QString &caption)
{
    FailureCaption() = caption;
}

// Passing an empty presenter brings the modal box back.
TErrorBox::Presenter TErrorBox::SetPresenter(Presenter presenter)
{
    return std::exchange(CurrentPresenter(), std::move(presenter));
}

void TErrorBox::ShowModal(const QString &caption, const QString &text)
{
    // Centred over the window it opens for, and kept above it.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                    Application->DialogOwner());
    box.setObjectName(QStringLiteral("ErrorBox"));
    SetFixedDialogBorder(&box);
    box.exec();
}
