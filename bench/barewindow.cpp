// The floor for the program's start-up: a bare Qt window that holds a QPlainTextEdit set up like
// the editor (wraps at its width, no scroll bars, the editor's default font) at the main
// window's size, and nothing else. It uses Qt alone, none of the program's code.
//
//   bench_barewindow [FILE]
//
// With a file, its text (UTF-8 with any line breaks) is handed to the widget with setPlainText as
// soon as the window has been shown. It runs until it is ended.

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

// The file's text with its lines joined by paragraph separators, as the editor holds it.
QString EditorText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString decoded = QString::fromUtf8(file.readAll());
    QString text(decoded.size(), Qt::Uninitialized);
    const QChar *in = decoded.constData();
    QChar *out = text.data();
    qsizetype length = 0;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        if (in[i] == u'\r' || in[i] == u'\n') {
            if (in[i] == u'\r' && i + 1 < decoded.size() && in[i + 1] == u'\n')
                ++i;
            out[length++] = QChar::ParagraphSeparator;
        } else {
            out[length++] = in[i];
        }
    }
    text.truncate(length);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    auto *editor = new QPlainTextEdit;
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setFont(QFont(QStringLiteral("MS San Serif"), 8));
    window.setCentralWidget(editor);
    window.resize(626, 476);
    window.show();
    if (argc > 1) {
        const QString path = QString::fromLocal8Bit(argv[1]);
        QTimer::singleShot(0, editor, [editor, path] { editor->setPlainText(EditorText(path)); });
    }
    return application.exec();
}
