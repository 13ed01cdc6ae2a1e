/*
 * Fills a context menu with the standard edit commands for one editor. AddEditCommands takes a
 * snapshot of what the editor and the clipboard allow, together with a closure for each command;
 * AddCommands decides from it which items are enabled, and AddCommand builds each item and
 * connects it. The snapshot is not refreshed while the menu is open, so the items must be added
 * just before it is shown.
 */
#include "framework/editcommands.h"

#include "core/textstore.h"
#include "framework/editcontrol.h"
#include "framework/handlerguard.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>

#include <functional>

namespace {

// What the commands can do with an editor at the moment the menu opens, and how they do it.
struct TEditCommands
{
    // The flags hold plain facts about the editor; AddCommands combines them with Editable, so
    // CanUndo may be true in a read-only editor.
    bool Editable = false;
    bool CanUndo = false;
    bool CanRedo = false;
    bool Selected = false;
    bool CanPaste = false;
    bool HasText = false;
    std::function<void()> Undo, Redo, Cut, Copy, Paste, Delete, SelectAll;
};

void AddCommand(QMenu *menu, QObject *editor, const QString &caption, QKeySequence::StandardKey key,
                bool enabled, const std::function<void()> &command)
{
    // The key is shown beside the caption, as the editor takes it; it is not bound to the item,
    // which lives only as long as the menu.
    QAction *item = menu->addAction(caption + QLatin1Char('\t') +
                                    QKeySequence(key).toString(QKeySequence::NativeText));
    item->setEnabled(enabled);
    // The editor is the context of the connection, so destroying it disconnects the item and the
    // closure's bare editor pointer is not used afterwards. The lambda copies the command, because
    // the TEditCommands it comes from is gone once AddEditCommands returns.
    QObject::connect(item, &QAction::triggered, editor,
                     [command] { RunHandler([&command] { command(); }); });
}

void AddCommands(QMenu *menu, QObject *editor, const TEditCommands &commands)
{
    // Copy and Select All leave this flag out, as neither changes the text: a read-only editor
    // with a selection still offers Copy.
    const bool editable = commands.Editable;
    AddCommand(menu, editor, QStringLiteral("&Undo"), QKeySequence::Undo,
               editable && commands.CanUndo, commands.Undo);
    AddCommand(menu, editor, QStringLiteral("&Redo"), QKeySequence::Redo,
               editable && commands.CanRedo, commands.Redo);
    AddCommand(menu, editor, QStringLiteral("Cu&t"), QKeySequence::Cut,
               editable && commands.Selected, commands.Cut);
    AddCommand(menu, editor, QStringLiteral("&Copy"), QKeySequence::Copy, commands.Selected,
               commands.Copy);
    AddCommand(menu, editor, QStringLiteral("&Paste"), QKeySequence::Paste,
               editable && commands.CanPaste, commands.Paste);
    AddCommand(menu, editor, QStringLiteral("&Delete"), QKeySequence::Delete,
               editable && commands.Selected, commands.Delete);
    AddCommand(menu, editor, QStringLiteral("Select &All"), QKeySequence::SelectAll,
               commands.HasText, commands.SelectAll);
}

} // namespace

void AddEditCommands(QMenu *menu, TEditControl *editor)
{
    // The clipboard may have no data object, hence the null test before its formats are asked for.
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    TEditCommands commands;
    commands.Editable = !editor->ReadOnly();
    commands.CanUndo = editor->CanUndo();
    commands.CanRedo = editor->CanRedo();
    commands.Selected = editor->HasSelection();
    // An empty text on the clipboard is nothing to paste.
    commands.CanPaste = clipboard && ((clipboard->hasText() && !clipboard->text().isEmpty()) ||
                                      clipboard->hasFormat(TEditControl::BytesMimeType));
    commands.HasText = editor->Store().Size() > 0;
    commands.Undo = [editor] { editor->Undo(); };
    commands.Redo = [editor] { editor->Redo(); };
    commands.Cut = [editor] { editor->Cut(); };
    commands.Copy = [editor] { editor->Copy(); };
    commands.Paste = [editor] { editor->Paste(); };
    commands.Delete = [editor] { editor->DeleteSelection(); };
    commands.SelectAll = [editor] { editor->SelectAll(); };
    AddCommands(menu, editor, commands);
}
