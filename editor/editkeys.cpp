// The keys of the edit control: which it takes from the window's shortcuts, and what each does.
#include "editor/editcontrol.h"

#include "core/edithistory.h"
#include "core/textstore.h"
#include "editor/editlayout.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTextLayout>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

// Whether a key's text is text to type, as the toolkit's text widgets take it: a printable
// character, a private use character, a character outside the basic plane, or a format character
// (zero width joiners, direction marks), whatever keys make it; Control alone or with Shift makes
// no text (Control with Alt is AltGr on some keyboards). A tab is left to focus navigation.
bool IsTypedText(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (first.category() == QChar::Other_Format)
        return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
           (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

} // namespace

const std::vector<TEditControl::TKeyCommand> &TEditControl::KeyCommands()
{
    // Movement: each standard key of the platform's key scheme moves the caret one way, with
    // Shift selecting as it goes (and offering the selection to other programs).
    const auto move = [](QKeySequence::StandardKey key, QTextCursor::MoveOperation operation,
                         bool extend) {
        return TKeyCommand{key, Qt::Key_unknown, TKeyCommand::Always,
                           [operation, extend](TEditControl &control, const QKeyEvent *) {
                               control.moveCursor(operation, extend ? QTextCursor::KeepAnchor
                                                                    : QTextCursor::MoveAnchor);
                               if (extend)
                                   control.UpdateSelectionClipboard();
                           }};
    };
    // Removes from the caret to where target says, or the selection where there is one, as the
    // word keys do: a step of its own, removed as the toolkit's text widgets remove it: selected
    // from the caret, the caret at the far end, and the selection removed. So the caret has moved
    // (to the removal's start) though it ends where it was, and the page keys take their height
    // anew; Up and Down go on from where the caret is then, removed or not.
    const auto removeTo = [](TEditControl &control, qint64 target) {
        control.FSelection.GoalX = -1;
        if (!control.HasSelection()) {
            control.FSelection.Anchor = control.FSelection.Caret;
            control.FSelection.Caret = target;
        }
        control.DeleteSelection();
    };
    using K = QKeySequence;
    using C = QTextCursor;
    static const std::vector<TKeyCommand> commands = {
        {K::SelectAll, Qt::Key_unknown, TKeyCommand::Always,
         [](TEditControl &control, const QKeyEvent *) { control.SelectAll(); }, true},
        {K::Copy, Qt::Key_unknown, TKeyCommand::Always,
         [](TEditControl &control, const QKeyEvent *) { control.Copy(); }, true},
        move(K::MoveToNextChar, C::Right, false),
        move(K::MoveToPreviousChar, C::Left, false),
        move(K::SelectNextChar, C::Right, true),
        move(K::SelectPreviousChar, C::Left, true),
        move(K::MoveToNextWord, C::WordRight, false),
        move(K::MoveToPreviousWord, C::WordLeft, false),
        move(K::SelectNextWord, C::WordRight, true),
        move(K::SelectPreviousWord, C::WordLeft, true),
        move(K::MoveToNextLine, C::Down, false),
        move(K::MoveToPreviousLine, C::Up, false),
        move(K::SelectNextLine, C::Down, true),
        move(K::SelectPreviousLine, C::Up, true),
        move(K::MoveToStartOfLine, C::StartOfLine, false),
        move(K::MoveToEndOfLine, C::EndOfLine, false),
        move(K::SelectStartOfLine, C::StartOfLine, true),
        move(K::SelectEndOfLine, C::EndOfLine, true),
        move(K::MoveToStartOfBlock, C::StartOfBlock, false),
        move(K::MoveToEndOfBlock, C::EndOfBlock, false),
        move(K::SelectStartOfBlock, C::StartOfBlock, true),
        move(K::SelectEndOfBlock, C::EndOfBlock, true),
        move(K::MoveToStartOfDocument, C::Start, false),
        move(K::MoveToEndOfDocument, C::End, false),
        move(K::SelectStartOfDocument, C::Start, true),
        move(K::SelectEndOfDocument, C::End, true),
        {K::MoveToNextPage, Qt::Key_unknown, TKeyCommand::Always,
         [](TEditControl &control, const QKeyEvent *) { control.MovePage(true, false); }, true},
        {K::MoveToPreviousPage, Qt::Key_unknown, TKeyCommand::Always,
         [](TEditControl &control, const QKeyEvent *) { control.MovePage(false, false); }, true},
        {K::SelectNextPage, Qt::Key_unknown, TKeyCommand::Always,
         [](TEditControl &control, const QKeyEvent *) { control.MovePage(true, true); }, true},
        {K::SelectPreviousPage, Qt::Key_unknown, TKeyCommand::Always,
         [](TEditControl &control, const QKeyEvent *) { control.MovePage(false, true); }, true},
        // While viewing, Space pages down and Shift+Space up, the caret staying where it is.
        {K::UnknownKey, Qt::Key_Space, TKeyCommand::Viewing,
         [](TEditControl &control, const QKeyEvent *event) {
             control.ScrollPage(!(event->modifiers() & Qt::ShiftModifier));
         },
         true},
        // Backspace, with Shift too: the selection, or the character before the caret (a
        // combining mark alone). Like every removing key, it has Up and Down go on from the
        // caret's x, also where it removes nothing.
        {K::UnknownKey, Qt::Key_Backspace, TKeyCommand::Editing,
         [](TEditControl &control, const QKeyEvent *) {
             control.FSelection.GoalX = -1;
             if (control.HasSelection())
                 control.DeleteSelection();
             else if (control.FSelection.Caret > 0)
                 control.Replace(control.FLayout->PreviousCharacter(control.FSelection.Caret),
                                 control.FSelection.Caret, {}, TEditKind::Removal);
             else
                 control.FSelection.GoalX = -1; // as after a removal: Up and Down go on from here
         }},
        // Enter and Shift+Enter: a line break, the only kind the editor's text knows.
        {K::UnknownKey, Qt::Key_Return, TKeyCommand::Editing,
         [](TEditControl &control, const QKeyEvent *) {
             control.Replace(control.FSelection.Start(), control.FSelection.End(), "\n",
                             TEditKind::Block);
         }},
        {K::Undo, Qt::Key_unknown, TKeyCommand::Editing,
         [](TEditControl &control, const QKeyEvent *) { control.Undo(); }},
        {K::Redo, Qt::Key_unknown, TKeyCommand::Editing,
         [](TEditControl &control, const QKeyEvent *) { control.Redo(); }},
        {K::Cut, Qt::Key_unknown, TKeyCommand::Editing,
         [](TEditControl &control, const QKeyEvent *) { control.Cut(); }},
        // Ctrl+Shift+Insert pastes the X11 selection, where there is one.
        {K::Paste, Qt::Key_unknown, TKeyCommand::Editing,
         [](TEditControl &control, const QKeyEvent *event) {
             QClipboard *clipboard = QGuiApplication::clipboard();
             const bool selection =
                 event->key() == Qt::Key_Insert &&
                 event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                 clipboard->supportsSelection();
             control.PasteFrom(
                 clipboard->mimeData(selection ? QClipboard::Selection : QClipboard::Clipboard));
         }},
        // Delete: the selection, or the character after the caret with its marks.
        {K::Delete, Qt::Key_unknown, TKeyCommand::Editing,
         [](TEditControl &control, const QKeyEvent *) {
             const qint64 caret = control.FSelection.Caret;
             control.FSelection.GoalX = -1;
             if (control.HasSelection())
                 control.DeleteSelection();
             else if (caret < control.FStore->Size())
                 control.Replace(caret,
                                 control.FLayout->NextPosition(caret, QTextLayout::SkipCharacters),
                                 {}, TEditKind::Removal);
         }},
        {K::DeleteEndOfWord, Qt::Key_unknown, TKeyCommand::Editing,
         [removeTo](TEditControl &control, const QKeyEvent *) {
             removeTo(control, control.FLayout->NextPosition(control.FSelection.Caret,
                                                             QTextLayout::SkipWords));
         }},
        {K::DeleteStartOfWord, Qt::Key_unknown, TKeyCommand::Editing,
         [removeTo](TEditControl &control, const QKeyEvent *) {
             removeTo(control, control.FLayout->PreviousPosition(control.FSelection.Caret,
                                                                 QTextLayout::SkipWords));
         }},
        // From the anchor to the end of the caret's line (never its line break), selected and
        // removed as above.
        {K::DeleteEndOfLine, Qt::Key_unknown, TKeyCommand::Editing,
         [](TEditControl &control, const QKeyEvent *) {
             control.FSelection.GoalX = -1;
             control.FSelection.Caret =
                 control.FStore->LineEnd(control.FStore->LineOf(control.FSelection.Caret));
             control.DeleteSelection();
         }},
    };
    return commands;
}

bool TEditControl::TKeyCommand::Matches(const QKeyEvent *event) const
{
    switch (Plain) {
    case Qt::Key_unknown:
        return event->matches(Standard);
    case Qt::Key_Return:
        // Enter, on the keypad too, alone or with Shift: Control or Alt with it types nothing.
        return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
               !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    default:
        // Alone or with Shift (the group switch of some layouts aside).
        return event->key() == Plain &&
               !(event->modifiers() & ~(Qt::ShiftModifier | Qt::GroupSwitchModifier));
    }
}

const TEditControl::TKeyCommand *TEditControl::KeyCommandFor(const QKeyEvent *event) const
{
    // The command a key runs depends on the key and its modifiers alone (and on whether the text
    // is read-only), while each standard key asked of the platform's key scheme walks its whole
    // table: a key is looked up once, and found at once when pressed again. A typed character
    // asks twice a press (as a shortcut the control overrides, then as a key), and the
    // answer is most often none of the forty commands.
    using TFound = std::unordered_map<int, const TKeyCommand *>;
    static TFound found[2];
    TFound &known = found[FReadOnly ? 1 : 0];
    const int key = event->keyCombination().toCombined();
    if (const auto at = known.find(key); at != known.end())
        return at->second;
    const TKeyCommand *match = nullptr;
    for (const TKeyCommand &command : KeyCommands()) {
        const bool applies = command.When == TKeyCommand::Always ||
                             (command.When == TKeyCommand::Editing) == !FReadOnly;
        if (applies && command.Matches(event)) {
            match = &command;
            break;
        }
    }
    known.emplace(key, match);
    return match;
}

bool TEditControl::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The keys the editor takes itself are not left to the window's shortcuts: those of its
        // commands, and those that type text.
        auto *key = static_cast<QKeyEvent *>(event);
        if (KeyCommandFor(key) ||
            (!FReadOnly && IsTypedText(key) && !(key->modifiers() & Qt::AltModifier))) {
            event->accept();
            return true;
        }
    }
    return QFrame::event(event);
}

void TEditControl::keyPressEvent(QKeyEvent *event)
{
    // A key the input method let through comes after anything it sent before.
    FResetEcho.clear();
    // Tab and Shift+Tab are left to the window's focus navigation.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    if (const TKeyCommand *command = KeyCommandFor(event)) {
        command->Run(*this, event);
        if (!command->KeepsView)
            EnsureCaretVisible();
        return;
    }
    if (!FReadOnly && IsTypedText(event)) {
        Replace(FSelection.Start(), FSelection.End(), event->text().toUtf8(),
                HasSelection() ? TEditKind::Block : TEditKind::Typing);
        return;
    }
    event->ignore();
}
