// Speed figures for documents inside the program, and the files that the benchmarks use.
//
//   bench_documents generate DIRECTORY
//       Writes the benchmark's files: source1.pas, source10.pas and source50.pas (source-like
//       text of 1, 10 and 50 MiB), longlines10.pas (10 MiB, five of its lines 1 MiB long, the
//       first of them at the top), latin10.pas (the text of source10.pas in an 8-bit code page:
//       its accented letters and dashes are bytes that are no UTF-8, shown as placeholders), and
//       oneline1.pas and oneline20.pas (a single line of 1 and 20 MiB of hexadecimal digits: no
//       break opportunity in it).
//   bench_documents measure FILE...
//       Creates the program's windows as the program does (no settings file: the built-in
//       settings), shows the main window, then prints one line of key=value figures per file:
//         read_ms, copy_ms     reading the file; copying its bytes into fresh memory
//         widget_ms            QPlainTextEdit::setPlainText of the file's text into a widget set
//                              up like the editor, shown at its size, until painted: the bare
//                              toolkit's floor; "-" for a file of one line, on which it takes
//                              minutes
//         open_ms              TEditControl::LoadFromFile into the main window's emptied editor,
//                              until painted (the Open command's load)
//         save_ms              TEditControl::SaveToFile (the Save command's write)
//         tick_ms              one auto-save tick of an edited text on the user-interface thread,
//                              after an Open through the real dialog; tickwrite_ms is the write
//                              that follows on the writer's thread
//         key_ms               one character typed into the first line, until repainted (median
//                              of five); backspace_ms and right_ms: Backspace and Right there
//       Times are the best of several runs (two for widget_ms and open_ms of files of 20 MiB and
//       more). Run it on a real display (run-bench.sh gives it a private Xvfb).
//   bench_documents refusal FILE...
//       The Open command, through the real dialog, on files the editor refuses (too large for
//       its capacity): refused_ms from OK in the dialog to the refusal, and longest_pause_ms,
//       the longest the window's event loop went without running meanwhile; best of two.

#include "about/aboutbox.h"
#include "core/atomicfile.h"
#include "core/documentfile.h"
#include "core/failure.h"
#include "core/regularfile.h"
#include "core/textcapacity.h"
#include "core/textstore.h"
#include "editor/editcontrol.h"
#include "framework/application.h"
#include "framework/filedialog.h"
#include "framework/timer.h"
#include "main/mainfrm.h"
#include "options/optionsfrm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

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

// One line of size bytes, its CR LF included: a table of values as generated code writes it,
// words and numbers separated by blanks, so that it wraps at word boundaries.
QByteArray LongLine(qint64 size)
{
    QByteArray line;
    line.reserve(size + 64);
    for (qint64 value = 0; line.size() < size; ++value)
        line += "Values[" + QByteArray::number(value) + "] := Factor * " +
                QByteArray::number(value * 7 % 1000) + " + Offset; ";
    line.truncate(size - 2);
    return line + "\r\n";
}

// One line of size bytes without a break opportunity: hexadecimal digits, as in a dump.
QByteArray UnbrokenLine(qint64 size)
{
    static const char digits[] = "0123456789abcdef";
    QByteArray line(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        line[i] = digits[(i * 7 + i / 16) % 16];
    return line;
}

// Source-like text in an 8-bit code page rather than UTF-8.
QByteArray EightBitText(qint64 size)
{
    return SourceText(size).replace("\xC3\xBC", "\xFC").replace("\xE2\x80\x93", "\x96");
}

// 10 MiB: five lines of 1 MiB, each followed by 1 MiB of ordinary lines.
QByteArray LongLinesText()
{
    QByteArray text;
    for (int part = 0; part < 5; ++part) {
        text += LongLine(MiB);
        text += SourceText(MiB - 2) + "\r\n";
    }
    return text;
}

int Generate(const QString &directory)
{
    QDir().mkpath(directory);
    const struct
    {
        const char *Name;
        QByteArray Bytes;
    } files[] = {
        {"source1.pas", SourceText(1 * MiB)},      {"source10.pas", SourceText(10 * MiB)},
        {"source50.pas", SourceText(50 * MiB)},    {"longlines10.pas", LongLinesText()},
        {"latin10.pas", EightBitText(10 * MiB)},   {"oneline1.pas", UnbrokenLine(1 * MiB)},
        {"oneline20.pas", UnbrokenLine(20 * MiB)},
    };
    for (const auto &file : files) {
        const QString path = directory + "/" + file.Name;
        if (WriteFileAtomically(path, file.Bytes) != TWriteOutcome::Written) {
            std::fprintf(stderr, "bench_documents: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

double Milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double BestMilliseconds(int runs, const std::function<void()> &work)
{
    double best = 1e12;
    for (int run = 0; run < runs; ++run)
        best = std::min(best, Milliseconds(work));
    return best;
}

// Lets the widgets do what the last step left them to do: lay out and paint.
void Settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Answers the next file dialog as a user would: types the path and presses OK; accepted, when
// given, runs right before OK is pressed.
void AnswerFileDialog(const QString &path, const std::function<void()> &accepted = {})
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, accepted] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        for (auto *view : dialog->findChildren<QAbstractItemView *>())
            view->clearSelection();
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        if (accepted)
            accepted();
        static_cast<QDialog *>(dialog)->accept();
        if (dialog->isVisible())
            static_cast<QDialog *>(dialog)->reject();
    });
    poll->start();
}

// One key pressed in the editor, until it has been painted.
double Keystroke(QWidget *editor, Qt::Key key, const QString &text = {})
{
    return Milliseconds([editor, key, &text] {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
        Settle();
    });
}

// The median time of five presses of a key.
double MedianKeystroke(QWidget *editor, Qt::Key key, const QString &text = {})
{
    std::vector<double> times;
    for (int run = 0; run < 5; ++run)
        times.push_back(Keystroke(editor, key, text));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Measure(const QString &path, const QString &scratch)
{
    const QByteArray bytes = ReadDocumentFile(path, TextCapacity::Bytes);
    const bool large = bytes.size() >= 20 * MiB;
    const int runs = large ? 3 : 7;
    // QPlainTextEdit's own layout needs minutes for a long line without a break opportunity.
    const bool oneLine = !bytes.contains('\n') && !bytes.contains('\r');

    // The floor: the file's bytes read into memory, and nothing done with them.
    const double read = BestMilliseconds(runs, [&] { ReadRegularFile(path, TextCapacity::Bytes); });
    const double copy = BestMilliseconds(runs, [&] {
        QByteArray fresh(bytes.size(), Qt::Uninitialized);
        std::memcpy(fresh.data(), bytes.constData(), size_t(bytes.size()));
    });
    // The floor's text, decoded as a plain QPlainTextEdit program would.
    QString text = QString::fromUtf8(bytes);

    // The floor, the bare widget set up and sized like the editor taking the same text, and
    // Open's load into the emptied editor, taken in turns so that both meet the same machine.
    TEditControl &memo = *MainFrm->SourceMemo;
    const QString empty = scratch + "/empty.pas";
    WriteDocumentFile(empty, QByteArrayView());
    double widget = 1e12;
    double open = 1e12;
    for (int run = 0; run < (large ? 2 : 3); ++run) {
        if (!oneLine) {
            QPlainTextEdit floor;
            floor.setFrameStyle(memo.frameStyle());
            floor.setLineWrapMode(QPlainTextEdit::WidgetWidth);
            floor.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            floor.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // The font the editor draws its text in.
            floor.setFont(memo.font());
            floor.resize(memo.size());
            floor.show();
            Settle();
            widget = std::min(widget, Milliseconds([&] {
                                  floor.setPlainText(text);
                                  Settle();
                              }));
        }
        memo.LoadFromFile(empty);
        Settle();
        open = std::min(open, Milliseconds([&] {
                            memo.LoadFromFile(path);
                            Settle();
                        }));
    }
    text = QString();

    // The real Open command on a copy, so that auto-save may write there.
    const QString target = scratch + "/target.pas";
    WriteDocumentFile(target, bytes);
    AnswerFileDialog(target);
    MainFrm->OpenSource1Click();
    Settle();
    if (MainFrm->SaveDialog->FileName != target)
        std::fprintf(stderr, "bench_documents: the Open dialog was not answered\n");
    double tick = 1e12;
    double tickWrite = 1e12;
    for (int run = 0; run < 4; ++run) {
        // A tick writes only a text that differs from the one last written: a character comes
        // and goes at the start in turns, so that the last write leaves the file's own bytes.
        if (run % 2 == 0)
            memo.ReplaceText(0, 0, "x");
        else
            memo.ReplaceText(0, 1, "");
        tick = std::min(tick, Milliseconds([] { MainFrm->TimerTimer(); }));
        tickWrite = std::min(tickWrite, Milliseconds([] { MainFrm->FlushAutoSave(); }));
    }

    const QString saved = scratch + "/saved.pas";
    const double save = BestMilliseconds(3, [&] { memo.SaveToFile(saved); });
    if (ReadDocumentFile(saved, TextCapacity::Bytes) != bytes ||
        ReadDocumentFile(target, TextCapacity::Bytes) != bytes)
        std::fprintf(stderr, "bench_documents: a saved file differs from %s\n", qPrintable(path));

    // Keystrokes in the first line (in longlines10.pas, a line of 1 MiB).
    MainFrm->activateWindow();
    memo.setFocus();
    const qint64 caret = std::min<qint64>(10, memo.Store().Size());
    memo.SetSelection(caret, caret);
    Settle();
    const double key = MedianKeystroke(&memo, Qt::Key_X, QStringLiteral("x"));
    const double erase = MedianKeystroke(&memo, Qt::Key_Backspace);
    const double move = MedianKeystroke(&memo, Qt::Key_Right);

    std::printf("file=%s size_mib=%.1f read_ms=%.1f copy_ms=%.1f widget_ms=%s open_ms=%.0f "
                "save_ms=%.1f tick_ms=%.1f tickwrite_ms=%.1f key_ms=%.1f backspace_ms=%.1f "
                "right_ms=%.1f\n",
                qPrintable(QFileInfo(path).fileName()), double(bytes.size()) / MiB, read, copy,
                oneLine ? "-" : qPrintable(QString::number(widget, 'f', 0)), open, save, tick,
                tickWrite, key, erase, move);
    std::fflush(stdout);

    // Back to an empty editor for the next file.
    memo.LoadFromFile(empty);
    Settle();
}

// The Open command on a file that the editor refuses: the time from OK in the dialog to the
// refusal, and the longest the window's event loop went without running a 10 ms timer meanwhile
// (a window that stops painting for that long).
void MeasureRefusal(const QString &path)
{
    QElapsedTimer clock;
    QElapsedTimer sinceBeat;
    double longestPause = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (clock.isValid())
            longestPause = std::max(longestPause, double(sinceBeat.nsecsElapsed()) / 1e6);
        sinceBeat.start();
    });
    heartbeat.start(10);
    double refused = 1e12;
    double pause = 0;
    QString message;
    for (int run = 0; run < 2; ++run) {
        clock.invalidate();
        longestPause = 0;
        AnswerFileDialog(path, [&] {
            sinceBeat.start();
            clock.start();
        });
        try {
            MainFrm->OpenSource1Click();
        } catch (const EFailure &failure) {
            message = failure.Message();
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        if (elapsed < refused) {
            refused = elapsed;
            pause = std::max(longestPause, double(sinceBeat.nsecsElapsed()) / 1e6);
        }
        Settle();
    }
    std::printf("file=%s size_mib=%.1f refused_ms=%.0f longest_pause_ms=%.0f message=\"%s\"\n",
                qPrintable(QFileInfo(path).fileName()), double(QFileInfo(path).size()) / MiB,
                refused, pause, qPrintable(message));
    std::fflush(stdout);
}

int MeasureFiles(int argc, char **argv)
{
    QApplication qtApplication(argc, argv);
    QTemporaryDir scratch;
    Application->Initialize(1, argv);
    Application->SetTitle(QStringLiteral("Brackenscribe"));
    // No settings file there: the built-in settings apply, as at a first start.
    Application->SetExecutableDirectory(scratch.path());
    Application->CreateForm(MainFrm);
    Application->CreateForm(AboutBox);
    Application->CreateForm(OptionsFrm);
    MainFrm->show();
    Settle();
    // Ticks come only when asked for.
    MainFrm->Timer->SetEnabled(false);
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[1], "refusal") == 0)
            MeasureRefusal(QString::fromLocal8Bit(argv[i]));
        else
            Measure(QString::fromLocal8Bit(argv[i]), scratch.path());
    }
    Application->DestroyForms();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "generate") == 0)
        return Generate(QString::fromLocal8Bit(argv[2]));
    if (argc >= 3 && (std::strcmp(argv[1], "measure") == 0 || std::strcmp(argv[1], "refusal") == 0))
        return MeasureFiles(argc, argv);
    std::fprintf(stderr, "usage: bench_documents generate DIRECTORY\n"
                         "       bench_documents measure FILE...\n"
                         "       bench_documents refusal FILE...\n");
    return 2;
}
