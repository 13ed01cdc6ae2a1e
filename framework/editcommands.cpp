#include "framework/editcommands.h"

#include "framework/handlerguard.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace {

void AddCommand(QMenu *menu, QPlainTextEdit *editor, const QString &caption,
                QKeySequence::StandardKey key, bool enabled, void (*command)(QPlainTextEdit *))
{
    // The key is shown beside the caption, as the editor takes it; it is not bound to the item,
    // which lives only as long as the menu.
    QAction *item = menu->addAction(caption + QLatin1Char('\t') +
                                    QKeySequence(key).toString(QKeySequence::NativeText));
    item->setEnabled(enabled);
    QObject::connect(item, &QAction::triggered, editor,
                     [editor, command] { RunHandler([editor, command] { command(editor); }); });
}

} // namespace

void AddEditCommands(QMenu *menu, QPlainTextEdit *editor)
{
    const bool editable = !editor->isReadOnly();
    const bool selected = editor->textCursor().hasSelection();
    const QTextDocument *document = editor->document();

    AddCommand(menu, editor, QStringLiteral("&Undo"), QKeySequence::Undo,
               editable && document->isUndoAvailable(), [](QPlainTextEdit *e) { e->undo(); });
    AddCommand(menu, editor, QStringLiteral("&Redo"), QKeySequence::Redo,
               editable && document->isRedoAvailable(), [](QPlainTextEdit *e) { e->redo(); });
    AddCommand(menu, editor, QStringLiteral("Cu&t"), QKeySequence::Cut, editable && selected,
               [](QPlainTextEdit *e) { e->cut(); });
    AddCommand(menu, editor, QStringLiteral("&Copy"), QKeySequence::Copy, selected,
               [](QPlainTextEdit *e) { e->copy(); });
    AddCommand(menu, editor, QStringLiteral("&Paste"), QKeySequence::Paste,
               editable && editor->canPaste(), [](QPlainTextEdit *e) { e->paste(); });
    AddCommand(menu, editor, QStringLiteral("&Delete"), QKeySequence::Delete, editable && selected,
               [](QPlainTextEdit *e) { e->textCursor().removeSelectedText(); });
    AddCommand(menu, editor, QStringLiteral("Select &All"), QKeySequence::SelectAll,
               !document->isEmpty(), [](QPlainTextEdit *e) { e->selectAll(); });
}
