#include "framework/memo.h"

#include "framework/documentfile.h"
#include "framework/filetext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextDocument>

namespace {

// Shows the wait cursor while a long load or save runs.
class TWaitCursor
{
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

} // namespace

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (FLoading)
            return;
        FModified = true;
        emit OnChange();
    });
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    // Shift+Enter is a line break like Enter: the editor's text knows no other kind.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ShiftModifier) && !isReadOnly()) {
        textCursor().insertBlock();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QString TMemo::RawText() const
{
    return document()->toRawText();
}

void TMemo::LoadFromFile(const QString &path)
{
    TWaitCursor wait;
    const QString text = FileText::BytesToEditorText(ReadDocumentFile(path));
    if (text == RawText())
        return;
    ReplaceText(text);
}

void TMemo::ReplaceText(const QString &text)
{
    FLoading = true;
    setPlainText(text);
    FLoading = false;
    FModified = false;
    emit OnChange();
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
