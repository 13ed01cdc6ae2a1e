// A bare Qt text window for the end-to-end checks: the toolkit's own QPlainTextEdit, which the
// editor's drag and drop and X11 selection are measured against, as another program on the
// same display. It writes its text to a file whenever the text changes, and tells on standard
// output when a drag is over it and what each drop into it was (its proposed action, the action
// taken, accepted or not).
//
//   bs_text_window [--refuse-drops | --hold-drops FILE] TITLE TEXT-FILE [TEXT]
//
// --refuse-drops: the window says it would take a drag, but refuses the drop itself, as a
// program does whose drop handler fails; the source must then keep its text.
// --hold-drops FILE: a drop waits (at most a minute, taking no events) until FILE exists before
// the window reads the dropped text, as a slow program does; the source goes on meanwhile.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QThread>

#include <cstdio>

namespace {

const char *ActionName(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "ignore";
    }
}

class TTextWindow : public QPlainTextEdit
{
public:
    TTextWindow(const QString &textFile, bool refuseDrops, const QString &holdFile)
        : FTextFile(textFile), FRefuseDrops(refuseDrops), FHoldFile(holdFile)
    {
        connect(this, &QPlainTextEdit::textChanged, this, &TTextWindow::WriteText);
    }

    void WriteText()
    {
        QSaveFile file(FTextFile);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(toPlainText().toUtf8());
            file.commit();
        }
    }

protected:
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        QPlainTextEdit::dragMoveEvent(event);
        if (!FOverTold) {
            std::printf("drag over: %s\n", event->isAccepted() ? "accepted" : "refused");
            std::fflush(stdout);
            FOverTold = true;
        }
    }
    void dragLeaveEvent(QDragLeaveEvent *event) override
    {
        QPlainTextEdit::dragLeaveEvent(event);
        FOverTold = false;
    }
    void dropEvent(QDropEvent *event) override
    {
        FOverTold = false;
        const Qt::DropAction proposed = event->proposedAction();
        if (!FHoldFile.isEmpty()) {
            std::printf("drop held\n");
            std::fflush(stdout);
            const QDeadlineTimer deadline(60000);
            while (!QFile::exists(FHoldFile) && !deadline.hasExpired())
                QThread::msleep(20);
        }
        if (FRefuseDrops)
            event->ignore();
        else
            QPlainTextEdit::dropEvent(event);
        std::printf("drop: proposed %s, taken %s, %s\n", ActionName(proposed),
                    ActionName(event->dropAction()), event->isAccepted() ? "accepted" : "refused");
        std::fflush(stdout);
    }

private:
    QString FTextFile;
    bool FRefuseDrops;
    QString FHoldFile;
    bool FOverTold = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const bool refuseDrops = arguments.removeAll(QStringLiteral("--refuse-drops")) > 0;
    QString holdFile;
    const qsizetype hold = arguments.indexOf(QStringLiteral("--hold-drops"));
    if (hold >= 0 && hold + 1 < arguments.size()) {
        holdFile = arguments.at(hold + 1);
        arguments.remove(hold, 2);
    }
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bs_text_window [--refuse-drops | --hold-drops FILE] TITLE "
                             "TEXT-FILE [TEXT]\n");
        return 2;
    }
    TTextWindow window(arguments.at(1), refuseDrops, holdFile);
    window.setWindowTitle(arguments.at(0));
    window.setPlainText(arguments.value(2));
    window.WriteText();
    window.resize(400, 200);
    window.show();
    return application.exec();
}
