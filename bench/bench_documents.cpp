// Prints how fast documents go from file to editor and back, and the memory a large load takes.
//
//   bench_documents [DIRECTORY]   (the files are generated in DIRECTORY, a temporary one if none)

#include "framework/atomicfile.h"
#include "framework/documentfile.h"
#include "framework/filetext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 MiB = 1024 * 1024;

// Source-like text: indented Pascal and C++ lines with CR LF breaks, about one line in twelve
// holding a few non-ASCII characters.
QByteArray SourceText(qint64 size)
{
    static const char *const lines[] = {
        "procedure TMainFrm.OpenSource1Click(Sender: TObject);",
        "begin",
        "  if OpenDialog.Execute then",
        "  begin",
        "    SaveDialog.FileName := OpenDialog.FileName;",
        "    Caption := 'Brackenscribe - ' + ExtractFileName(OpenDialog.FileName);",
        "    SourceMemo.Lines.LoadFromFile(OpenDialog.FileName);",
        "  end;",
        "end;",
        "",
        "// Pr\xC3\xBC"
        "ft die Eingabe \xE2\x80\x93 "
        "a comment with a few non-ASCII characters",
        "    for (int i = 0; i < Count; ++i) { Total += Values[i] * Factor; }",
    };
    QByteArray text;
    text.reserve(size + 256);
    for (qint64 line = 0; text.size() < size; ++line) {
        text += lines[line % std::size(lines)];
        if (line % 7 == 3)
            text += " { line " + QByteArray::number(line) + " }";
        text += "\r\n";
    }
    text.truncate(size);
    return text;
}

double Seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// The fastest of several runs, for the conversions that are quick enough to repeat.
double BestSeconds(int runs, const std::function<void()> &work)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run)
        best = std::min(best, Seconds(work));
    return best;
}

double PeakRssMiB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

// An editor configured like the program's: wraps at the widget's width, no scroll bars, shown
// at 600x400.
void SetUpEditor(QPlainTextEdit &editor)
{
    editor.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor.resize(600, 400);
    editor.show();
    QApplication::processEvents();
}

// The load of one file as the program does it: read, convert, hand to the editor and let it lay
// out and paint.
void Load(QPlainTextEdit &editor, const QString &path)
{
    // The file's bytes are released before the editor takes the text, so that they do not add
    // to the peak.
    const QString text = FileText::BytesToEditorText(ReadDocumentFile(path));
    editor.setPlainText(text);
    QApplication::processEvents();
}

// Runs in a child process of its own, so that its peak resident size is the load's alone.
int MeasurePeakRss(int argc, char **argv, const QString &path)
{
    QApplication app(argc, argv);
    QPlainTextEdit editor;
    SetUpEditor(editor);
    const double before = PeakRssMiB(RUSAGE_SELF);
    Load(editor, path);
    std::printf("Peak RSS loading the 50 MB file: %.0f MiB (%.0f MiB before the load)\n",
                PeakRssMiB(RUSAGE_SELF), before);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir temporary;
    const QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const qint64 sizes[] = {1, 10, 50};
    for (const qint64 megabytes : sizes) {
        const QString path = directory + QString("/source%1.pas").arg(megabytes);
        if (WriteFileAtomically(path, SourceText(megabytes * MiB)) != TWriteOutcome::Written) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    // Before the application object exists, so that the child starts small.
    const pid_t child = fork();
    if (child == 0)
        _exit(MeasurePeakRss(argc, argv, directory + "/source50.pas"));
    int status = 0;
    waitpid(child, &status, 0);

    QApplication app(argc, argv);
    std::printf("%-8s %8s %12s %16s %11s %12s %9s %8s\n", "file", "read ms", "decode MB/s",
                "setPlainText ms", "rawText ms", "encode MB/s", "write ms", "save ms");
    for (const qint64 megabytes : sizes) {
        const QString path = directory + QString("/source%1.pas").arg(megabytes);
        const double size = double(megabytes * MiB);
        const int runs = megabytes >= 50 ? 3 : 10;

        QByteArray bytes;
        const double read = BestSeconds(runs, [&] { bytes = ReadDocumentFile(path); });
        QString text;
        const double decode = BestSeconds(runs, [&] { text = FileText::BytesToEditorText(bytes); });

        QPlainTextEdit editor;
        SetUpEditor(editor);
        const double show = Seconds([&] {
            editor.setPlainText(text);
            QApplication::processEvents();
        });

        QString raw;
        const double rawText = BestSeconds(runs, [&] { raw = editor.document()->toRawText(); });
        QByteArray saved;
        const double encode = BestSeconds(runs, [&] { saved = FileText::EditorTextToBytes(raw); });
        const double write = BestSeconds(3, [&] {
            if (WriteFileAtomically(path, saved) != TWriteOutcome::Written)
                std::fprintf(stderr, "write failed\n");
        });
        if (saved != bytes)
            std::fprintf(stderr, "%lld MiB: the saved bytes differ from the file\n", megabytes);

        // A save: the editor's raw text, converted and written.
        const double save = rawText + encode + write;
        std::printf("%3lld MiB %8.1f %12.0f %16.0f %11.1f %12.0f %9.1f %8.1f\n", megabytes,
                    read * 1e3, size / decode / 1e6, show * 1e3, rawText * 1e3, size / encode / 1e6,
                    write * 1e3, save * 1e3);
    }

    // What the machine itself takes to hand out fresh memory: the conversions of the large file
    // write that much into new buffers (twice the file's size for the editor text).
    const double fill = BestSeconds(3, [] {
        QByteArray fresh(100 * MiB, Qt::Uninitialized);
        std::memset(fresh.data(), 1, size_t(fresh.size()));
        if (fresh[qsizetype(fresh.size() / 2)] != 1)
            std::abort();
    });
    std::printf("First write to a fresh 100 MiB buffer: %.1f ms (%.0f MB/s)\n", fill * 1e3,
                double(100 * MiB) / fill / 1e6);
    return 0;
}
