// A bare Qt text window for the end-to-end checks: the toolkit's own QPlainTextEdit, which the
// editor's drag and drop and X11 selection are measured against, as another program on the
// same display. It writes its text to a file whenever the text changes, and tells on standard
// output what each drop into it was (its proposed action, the action taken, accepted or not).
//
//   bs_text_window [--refuse-drops] TITLE TEXT-FILE [TEXT]
//
// --refuse-drops: the window says it would take a drag, but refuses the drop itself, as a
// program does whose drop handler fails; the source must then keep its text.

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>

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
    TTextWindow(const QString &textFile, bool refuseDrops)
        : FTextFile(textFile), FRefuseDrops(refuseDrops)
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
    void dropEvent(QDropEvent *event) override
    {
        const Qt::DropAction proposed = event->proposedAction();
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
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const bool refuseDrops = arguments.removeAll(QStringLiteral("--refuse-drops")) > 0;
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bs_text_window [--refuse-drops] TITLE TEXT-FILE [TEXT]\n");
        return 2;
    }
    TTextWindow window(arguments.at(1), refuseDrops);
    window.setWindowTitle(arguments.at(0));
    window.setPlainText(arguments.value(2));
    window.WriteText();
    window.resize(400, 200);
    window.show();
    return application.exec();
}
