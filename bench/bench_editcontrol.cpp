// Speed figures of the program's own edit control (TEditControl) beside the toolkit's
// QPlainTextEdit, and the files they are measured on.
//
//   bench_editcontrol generate DIRECTORY [--huge]
//       Writes single20.pas, one line of 20 MiB of words, single20x.pas, one line of 20 MiB
//       without a break opportunity (hex digits), and with --huge huge1g.pas, 1 GiB of source
//       lines.
//   bench_editcontrol window [FILE]
//       A window like the program's main window holding only the edit control, which loads the
//       file before the window is shown, as the program loads a file named on its command line;
//       for bench_windowwatch, beside bench_barewindow. It runs until it is ended.
//   bench_editcontrol plainwindow
//       The same window with a QPlainTextEdit set up like the program's editor instead, from the
//       same program, so that start-up without a file compares the controls alone.
//   bench_editcontrol measure [own:]FILE...
//       Shows the edit control and a QPlainTextEdit set up like the program's editor, and prints
//       one line of key=value figures per file:
//         load_ms       TEditControl::LoadFromFile, until painted (best of several)
//         key_ms        one keystroke typed into the first line, until what it changed is drawn
//                       (median of 7);
//                       in single20.pas that line is the whole file
//         end_ms        Ctrl+End from the start, until painted
//         save_ms       TEditControl::SaveToFile
//         plainkey_ms   the same keystroke in the QPlainTextEdit (one keystroke for files with
//                       lines of 20 MiB, which take seconds each; "-" for files marked own:,
//                       and for files of 256 MiB and more, which it cannot take)
//       Run it on a real display (the benchmark script gives it a private Xvfb).

#include "core/textstore.h"
#include "editor/editcontrol.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// 1 MiB of source lines, CR LF ended, a few non-ASCII characters among them.
QByteArray SourceMebibyte()
{
    static const char *const lines[] = {
        "procedure TMainFrm.SaveSource1Click(Sender: TObject);",
        "begin",
        "  if SaveDialog.Execute then",
        "    SourceMemo.Lines.SaveToFile(SaveDialog.FileName);",
        "end;",
        "",
        "// Gr\xC3\xBC\xC3\x9F\x65 \xE2\x80\x93 a comment line",
        "    for (int i = 0; i < Count; ++i) { Total += Values[i] * Factor; }",
    };
    QByteArray text;
    for (int line = 0; text.size() < MiB; ++line)
        text += QByteArray(lines[line % std::size(lines)]) + "\r\n";
    text.truncate(MiB - 2);
    return text + "\r\n";
}

bool WriteFile(const QString &path, const std::function<bool(QFile &)> &write)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !write(file)) {
        std::fprintf(stderr, "bench_editcontrol: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int Generate(const QString &directory, bool huge)
{
    QDir().mkpath(directory);
    // Words: a table of values as generated code writes it.
    QByteArray words;
    words.reserve(20 * MiB + 64);
    for (qint64 value = 0; words.size() < 20 * MiB; ++value)
        words += "Values[" + QByteArray::number(value) +
                 "] := " + QByteArray::number(value * 7 % 1000) + "; ";
    words.truncate(20 * MiB);
    // Hex digits: no blank, no punctuation, nowhere to break but anywhere.
    QByteArray digits;
    digits.reserve(20 * MiB);
    static const char hex[] = "0123456789ABCDEF";
    for (qint64 k = 0; k < 20 * MiB; ++k)
        digits += hex[(k * 7 + k / 3) % 16];
    const auto writeLine = [&directory](const char *name, const QByteArray &line) {
        return WriteFile(directory + name,
                         [&line](QFile &file) { return file.write(line) == line.size(); });
    };
    if (!writeLine("/single20.pas", words) || !writeLine("/single20x.pas", digits))
        return 1;
    if (huge) {
        const QByteArray chunk = SourceMebibyte();
        if (!WriteFile(directory + "/huge1g.pas", [&](QFile &file) {
                for (int k = 0; k < 1024; ++k)
                    if (file.write(chunk) != chunk.size())
                        return false;
                return true;
            }))
            return 1;
    }
    return 0;
}

// The main window's editor, without the rest of the program.
void SetUpLikeTheEditor(QWidget *editor)
{
    editor->setFont(QFont(QStringLiteral("MS San Serif"), 8));
}

QPlainTextEdit *PlainEditor()
{
    auto *plain = new QPlainTextEdit;
    SetUpLikeTheEditor(plain);
    plain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return plain;
}

int Window(int argc, char **argv, bool plain)
{
    QApplication application(argc, argv);
    QMainWindow window;
    QWidget *editor = nullptr;
    if (plain) {
        editor = PlainEditor();
    } else {
        auto *control = new TEditControl;
        SetUpLikeTheEditor(control);
        if (argc > 2)
            control->LoadFromFile(QString::fromLocal8Bit(argv[2]));
        editor = control;
    }
    window.setCentralWidget(editor);
    window.resize(626, 476);
    window.show();
    editor->setFocus();
    return application.exec();
}

void Settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

double Milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One keystroke into the widget, until what it changed is drawn and on the screen: the widget
// asks for what it needs drawn again, as it does for a user's key, and the posted requests are
// carried out.
double Keystroke(QWidget *widget)
{
    return Milliseconds([widget] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
        Settle();
    });
}

QString EditorText(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void Measure(QString path, const QString &scratch)
{
    const bool ownOnly = path.startsWith(QLatin1String("own:"));
    if (ownOnly)
        path = path.mid(4);
    const qint64 size = QFileInfo(path).size();
    const int runs = size >= 100 * MiB ? 1 : size >= 20 * MiB ? 3 : 5;

    QMainWindow window;
    auto *editor = new TEditControl;
    SetUpLikeTheEditor(editor);
    window.setCentralWidget(editor);
    window.resize(626, 476);
    window.show();
    editor->setFocus();
    Settle();

    double load = 1e100;
    for (int run = 0; run < runs; ++run) {
        editor->SetText({});
        Settle();
        load = std::min(load, Milliseconds([&] {
                            editor->LoadFromFile(path);
                            editor->repaint();
                            Settle();
                        }));
    }
    std::vector<double> keys;
    for (int key = 0; key < 7; ++key)
        keys.push_back(Keystroke(editor));
    const double end = Milliseconds([&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(editor, &press);
        editor->repaint();
        Settle();
    });
    const qint64 editorLongestFirstLine = editor->Store().LineEnd(0);
    const QString saved = scratch + "/saved.pas";
    const double save = Milliseconds([&] { editor->SaveToFile(saved); });
    QFile::remove(saved);
    editor->SetText({});
    Settle();

    // The toolkit's widget, set up like the program's editor, with the same text.
    QString plainKey = QStringLiteral("-");
    if (!ownOnly && size < 256 * MiB) {
        QPlainTextEdit *plain = PlainEditor();
        window.setCentralWidget(plain);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        plain->setPlainText(EditorText(file.readAll()));
        plain->setFocus();
        plain->viewport()->repaint();
        Settle();
        std::vector<double> plainKeys;
        // A keystroke in a line of megabytes takes the widget seconds: one is enough there.
        const int count = editorLongestFirstLine >= 16 * MiB ? 1 : 7;
        for (int key = 0; key < count; ++key)
            plainKeys.push_back(Keystroke(plain));
        plainKey = QString::number(Median(plainKeys), 'f', 1);
    }

    std::printf("file=%s size=%lld load_ms=%.1f key_ms=%.2f end_ms=%.1f save_ms=%.1f "
                "plainkey_ms=%s\n",
                qPrintable(QFileInfo(path).fileName()), size, load, Median(keys), end, save,
                qPrintable(plainKey));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "generate" && argc > 2)
        return Generate(QString::fromLocal8Bit(argv[2]),
                        argc > 3 && QByteArray(argv[3]) == "--huge");
    if (mode == "window" || mode == "plainwindow")
        return Window(argc, argv, mode == "plainwindow");
    if (mode == "measure") {
        QApplication application(argc, argv);
        QTemporaryDir scratch;
        for (int k = 2; k < argc; ++k)
            Measure(QString::fromLocal8Bit(argv[k]), scratch.path());
        return 0;
    }
    std::fprintf(stderr, "usage: bench_editcontrol generate DIRECTORY [--huge] | window [FILE] | "
                         "plainwindow | measure [own:]FILE...\n");
    return 2;
}
