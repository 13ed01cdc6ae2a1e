// Memory and time of pasting a large text within the editor, beside the toolkit's
// QPlainTextEdit: the keys a user presses, sent to the widget in a window on the real display,
// through the real clipboard.
//
//   bench_paste [--plain] SIZE-MIB...
//       For each size, a file of that many MiB of source lines (CR LF ended) is written to a
//       scratch folder and opened in the edit control; then, one after the other:
//         copy     Ctrl+A Ctrl+C Ctrl+End Ctrl+V (the text pasted after itself, or refused when
//                  twice the text would pass the capacity)
//         cut      Ctrl+Z, then Ctrl+A Ctrl+X Ctrl+V (the text cut and pasted back)
//       and prints one line per case: the time from the first key until the last is handled,
//       the peak resident size above what it was before the keys (VmHWM, reset before them),
//       what stays resident after, and the text's size after, or the refusal. With --plain, the
//       same keys in a QPlainTextEdit set up like the editor, after its setPlainText of the text.
//       Run it on a real display (bench/run-bench-paste.sh gives it a private Xvfb).

#include "core/textstore.h"
#include "editor/editcontrol.h"
#include "framework/errorbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
qint64 StatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the peak resident size afresh from the present one.
void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void Settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void Press(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
    Settle();
}

bool WriteSource(const QString &path, qint64 size)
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
    QByteArray chunk;
    for (int line = 0; chunk.size() < MiB; ++line)
        chunk += QByteArray(lines[line % std::size(lines)]) + "\r\n";
    chunk.truncate(MiB - 2);
    chunk += "\r\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (qint64 written = 0; written < size; written += chunk.size())
        if (file.write(chunk.constData(), std::min(chunk.size(), size - written)) < 0)
            return false;
    return true;
}

// Runs keys and prints what they cost; sizeAfter gives the text's size then.
void Case(const char *control, const char *name, qint64 mib, const std::function<void()> &keys,
          const std::function<qint64()> &sizeAfter, const QStringList &refusals)
{
    Settle();
    const qint64 before = StatusKiB("VmRSS");
    ResetPeak();
    QElapsedTimer timer;
    timer.start();
    keys();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const qint64 peak = StatusKiB("VmHWM");
    const qint64 after = StatusKiB("VmRSS");
    std::printf("control=%s case=%s size_mib=%lld ms=%.0f peak_up_mib=%.1f kept_mib=%.1f "
                "text_mib=%.1f refused=%s\n",
                control, name, mib, ms, double(peak - before) / 1024, double(after - before) / 1024,
                double(sizeAfter()) / double(MiB), refusals.isEmpty() ? "no" : "yes");
    std::fflush(stdout);
}

void MeasureOwn(const QString &path, qint64 mib)
{
    QStringList refusals;
    TErrorBox::SetPresenter([&](const QString &, const QString &text) { refusals << text; });
    QMainWindow window;
    auto *editor = new TEditControl;
    window.setCentralWidget(editor);
    window.resize(626, 476);
    window.show();
    editor->setFocus();
    editor->LoadFromFile(path);
    const auto size = [editor] { return editor->Store().Size(); };
    Case(
        "own", "copy", mib,
        [&] {
            Press(editor, Qt::Key_A, Qt::ControlModifier);
            Press(editor, Qt::Key_C, Qt::ControlModifier);
            Press(editor, Qt::Key_End, Qt::ControlModifier);
            Press(editor, Qt::Key_V, Qt::ControlModifier);
        },
        size, refusals);
    if (!refusals.isEmpty())
        refusals.clear();
    else
        editor->Undo();
    Case(
        "own", "cut", mib,
        [&] {
            Press(editor, Qt::Key_A, Qt::ControlModifier);
            Press(editor, Qt::Key_X, Qt::ControlModifier);
            Press(editor, Qt::Key_V, Qt::ControlModifier);
        },
        size, refusals);
}

void MeasurePlain(const QString &path, qint64 mib)
{
    QMainWindow window;
    auto *plain = new QPlainTextEdit;
    plain->setFont(QFont(QStringLiteral("MS San Serif"), 8));
    plain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    window.setCentralWidget(plain);
    window.resize(626, 476);
    window.show();
    plain->setFocus();
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QString text = QString::fromUtf8(file.readAll());
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        plain->setPlainText(text);
    }
    const auto size = [plain] { return qint64(plain->document()->characterCount()); };
    Case("plain", "copy", mib,
         [&] {
             Press(plain, Qt::Key_A, Qt::ControlModifier);
             Press(plain, Qt::Key_C, Qt::ControlModifier);
             Press(plain, Qt::Key_End, Qt::ControlModifier);
             Press(plain, Qt::Key_V, Qt::ControlModifier);
         },
         size, {});
    plain->undo();
    Case("plain", "cut", mib,
         [&] {
             Press(plain, Qt::Key_A, Qt::ControlModifier);
             Press(plain, Qt::Key_X, Qt::ControlModifier);
             Press(plain, Qt::Key_V, Qt::ControlModifier);
         },
         size, {});
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QTemporaryDir scratch;
    bool plain = false;
    for (int k = 1; k < argc; ++k) {
        const QByteArray argument(argv[k]);
        if (argument == "--plain") {
            plain = true;
            continue;
        }
        bool ok = false;
        const qint64 mib = argument.toLongLong(&ok);
        if (!ok || mib <= 0) {
            std::fprintf(stderr, "usage: bench_paste [--plain] SIZE-MIB...\n");
            return 2;
        }
        const QString path = scratch.filePath(QStringLiteral("paste.pas"));
        if (!WriteSource(path, mib * MiB)) {
            std::fprintf(stderr, "bench_paste: cannot write %s\n", qPrintable(path));
            return 1;
        }
        MeasureOwn(path, mib);
        if (plain)
            MeasurePlain(path, mib);
        QFile::remove(path);
    }
    return 0;
}
