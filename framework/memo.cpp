#include "framework/memo.h"

#include "core/documentfile.h"
#include "core/failure.h"
#include "core/filetext.h"
#include "framework/handlerguard.h"
#include "framework/memolayout.h"
#include "framework/placeholderfont.h"
#include "framework/waitcursor.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QLayout>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Lines at least this long (in characters) keep their shaped text while the cursor is in them.
constexpr int LongLine = 16 * 1024;

} // namespace

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent), FCapacity(MemoCapacity)
{
    auto *doc = new QTextDocument(this);
    doc->setDocumentLayout(new TMemoLayout(doc));
    setDocument(doc);
    // As QPlainTextEdit does for the document it makes itself: fonts are measured for the screen
    // the editor shows them on.
    doc->documentLayout()->setPaintDevice(viewport());
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (FLoading)
            return;
        FModified = true;
        emit OnChange();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TMemo::KeepCurrentLineShaped);
    // A load marks the lines it brings itself (ReplaceText), much faster than this would.
    connect(doc, &QTextDocument::contentsChange, this, [this](int from, int, int charsAdded) {
        if (!FLoading && FPlainLines.Update(document(), from, charsAdded))
            viewport()->update();
    });
    ApplyTextFont();
    KeepTabStops();
}

void TMemo::SetReadOnly(bool readOnly)
{
    setReadOnly(readOnly);
    // Qt's read-only mode allows selecting with the mouse alone: no caret, no keyboard.
    if (readOnly)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TMemo::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        // All that QPlainTextEdit does here is give the document the widget's font; doing it
        // once rather than twice spares a pass over every line of the document.
        QAbstractScrollArea::changeEvent(event);
        ApplyTextFont();
        KeepTabStops();
        return;
    }
    QPlainTextEdit::changeEvent(event);
}

void TMemo::ApplyTextFont()
{
    // Placeholders of bytes that are no text come from the program's own font, which follows
    // the font that the widget's font resolves to: a family named next to one that is not
    // installed would be taken in its place.
    QFont textFont = font();
    if (FPlaceholders && !PlaceholderFont::Family().isEmpty())
        textFont.setFamilies({QFontInfo(font()).family(), PlaceholderFont::Family()});
    document()->setDefaultFont(textFont);
}

void TMemo::KeepTabStops()
{
    // In a fixed-pitch font every character is as wide as the average, and the tab stops fall
    // exactly on every eighth column only when measured from a character's own advance: the
    // font's average width figure may be rounded differently from it.
    const QFontMetricsF metrics(font());
    const qreal average = QFontInfo(font()).fixedPitch()
                              ? metrics.horizontalAdvance(QLatin1Char('x'))
                              : metrics.averageCharWidth();
    setTabStopDistance(8 * average);
}

void TMemo::ShowPlaceholders()
{
    // The placeholders' font is made and registered only for a text that needs it: that takes
    // a few milliseconds, which a start without a file need not spend.
    if (FPlaceholders)
        return;
    FPlaceholders = true;
    ApplyTextFont();
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool typed = !event->text().isEmpty() && event->text().front().isPrint();
    if ((lineBreak || typed) && !isReadOnly() &&
        !Admits(lineBreak ? QStringView(u"\u2029") : QStringView(event->text())))
        return;
    // Shift+Enter is a line break like Enter: the editor's text knows no other kind.
    if (lineBreak && (event->modifiers() & Qt::ShiftModifier) && !isReadOnly()) {
        textCursor().insertBlock();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText() && !Admits(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void TMemo::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && !Admits(event->commitString())) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

bool TMemo::Admits(QStringView added)
{
    // A character makes at most three bytes of the file (a line break two, a surrogate pair four
    // for its two), so the text is counted only close to the limit.
    const qint64 held = document()->characterCount() - 1;
    if (3 * (held + added.size()) <= FCapacity)
        return true;
    // A CR or LF of the added text becomes a line break of two bytes. Text the insertion
    // replaces is not subtracted: close to the limit, the count may err only towards refusing.
    const qint64 addedBytes = FileText::EditorTextToBytes(added).size() + added.count(u'\r') +
                              added.count(u'\n');
    if (FileText::EditorTextToBytes(RawText()).size() + addedBytes <= FCapacity)
        return true;
    QApplication::beep();
    RunHandler([] { throw EFailure(QStringLiteral("Text exceeds memo capacity")); });
    return false;
}

QString TMemo::RawText() const
{
    return document()->toRawText();
}

void TMemo::LoadFromFile(const QString &path)
{
    TWaitCursor wait;
    QByteArray bytes = ReadDocumentFile(path);
    if (HoldsText(bytes))
        return;
    ReplaceText(std::move(bytes));
}

bool TMemo::HoldsText(QByteArrayView bytes) const
{
    // Only a text of the same length can be the same, so most loads are told apart without
    // decoding the file or copying the editor's text.
    const qsizetype length = document()->characterCount() - 1;
    if (length == 0)
        return bytes.isEmpty();
    if (FileText::EditorTextLength(bytes) != length)
        return false;
    const QString current = RawText();
    qsizetype at = 0;
    bool same = true;
    FileText::ForEachEditorTextPiece(bytes, [&](QStringView piece) {
        same = same && QStringView(current).sliced(at, piece.size()) == piece;
        at += piece.size();
    });
    return same;
}

void TMemo::ReplaceText(QByteArray bytes)
{
    SettleWidth();
    FLoading = true;
    // What setPlainText does, but the text goes in a piece at a time as it is decoded, so that
    // the whole decoded text never stands beside the document's own copy of it: the old text and
    // the undo history go, the cursor goes to the start, and the document is unmodified.
    QTextDocument *doc = document();
    const bool undoRedo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    {
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        // The old lines go, and with them the shaped text of the one the cursor was in.
        FShapedLine = QTextCursor();
        doc->clear();
        FPlainLines.BeginLoad();
        FileText::ForEachEditorTextPiece(bytes, [&](QStringView piece) {
            const int position = cursor.position();
            cursor.insertText(piece.toString());
            FPlainLines.Load(doc, position, piece);
        });
        FPlainLines.EndLoad(doc);
        // Ending the edit lays out lines, a long line with several times its size in memory for
        // a moment; the file's bytes are no longer needed by then.
        bytes = QByteArray();
        cursor.endEditBlock();
    }
    doc->setUndoRedoEnabled(undoRedo);
    doc->setModified(false);
    setTextCursor(QTextCursor(doc));
    FLoading = false;
    FModified = false;
    emit OnChange();
}

void TMemo::SettleWidth()
{
    // The editor lays out every line again, and gives each line a layout object of its own,
    // whenever its width changes. A text loaded before the window is first shown would pay that
    // at the show (for a large file, seconds and several times the file's size in memory), so
    // the width is settled first, as the show would settle it: the window's layout places the
    // editor, and the resize events that the show would send are sent now.
    if (isVisible())
        return;
    if (QLayout *layout = window()->layout())
        layout->activate();
    for (QWidget *widget : {static_cast<QWidget *>(this), viewport()}) {
        if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
            QResizeEvent resize(widget->size(), QSize());
            QCoreApplication::sendEvent(widget, &resize);
            widget->setAttribute(Qt::WA_PendingResizeEvent, false);
        }
    }
}

void TMemo::KeepCurrentLineShaped()
{
    // The editor shapes a line's whole text to lay it out, and again, unless the line's layout
    // keeps it, to place the cursor and to paint; in a line of a megabyte each of these takes a
    // good part of a second. So the line the cursor is in keeps its shaped text while it is long
    // (at a few dozen bytes a character), and gives it up when the cursor leaves it.
    const QTextBlock current = textCursor().block();
    if (!FShapedLine.isNull()) {
        const QTextBlock shaped = FShapedLine.block();
        if (shaped == current)
            return;
        if (shaped.isValid())
            shaped.layout()->setCacheEnabled(false);
        FShapedLine = QTextCursor();
    }
    if (current.length() >= LongLine) {
        current.layout()->setCacheEnabled(true);
        FShapedLine = QTextCursor(current);
    }
}

QByteArray TMemo::ToFileBytes() const
{
    return FileText::EditorTextToBytes(RawText());
}

void TMemo::SaveToFile(const QString &path) const
{
    TWaitCursor wait;
    WriteDocumentFile(path, ToFileBytes());
}
