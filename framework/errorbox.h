#pragma once

#include <QString>
#include <functional>

// The text an error box shows for a failure: the message, with a full stop appended when its
// last character sorts after ".".
QString ErrorBoxText(const QString &message);

// Shows the central error box: the application title as caption, the error icon, one OK button.
// Tests put a recorder in place of the modal box so that nothing blocks.
class TErrorBox
{
public:
    using Presenter = std::function<void(const QString &caption, const QString &text)>;

    static void Show(const QString &caption, const QString &message);
    // The box for a failure of the program, captioned with the application's title.
    static void ShowFailure(const QString &message);
    // The caption of failure boxes: the application's title, set once at start.
    static void SetFailureCaption(const QString &caption);
    // Returns the presenter that was in place, so a test can restore it.
    static Presenter SetPresenter(Presenter presenter);

private:
    static void ShowModal(const QString &caption, const QString &text);
};
