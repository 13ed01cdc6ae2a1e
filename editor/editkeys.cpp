// The keys of the edit control: which it takes from the window's shortcuts, and what each does.
#include "editor/editcontrol.h"

#include "core/edithistory.h"
#include "core/textstore.h"
#include "editor/editlayout.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>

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

bool TEditControl::HandleMovementKey(QKeyEvent *event)
{
    struct TBinding
    {
        QKeySequence::StandardKey Key;
        QTextCursor::MoveOperation Operation;
        bool Extend;
    };
    static const TBinding bindings[] = {
        {QKeySequence::MoveToNextChar, QTextCursor::Right, false},
        {QKeySequence::MoveToPreviousChar, QTextCursor::Left, false},
        {QKeySequence::SelectNextChar, QTextCursor::Right, true},
        {QKeySequence::SelectPreviousChar, QTextCursor::Left, true},
        {QKeySequence::MoveToNextWord, QTextCursor::WordRight, false},
        {QKeySequence::MoveToPreviousWord, QTextCursor::WordLeft, false},
        {QKeySequence::SelectNextWord, QTextCursor::WordRight, true},
        {QKeySequence::SelectPreviousWord, QTextCursor::WordLeft, true},
        {QKeySequence::MoveToNextLine, QTextCursor::Down, false},
        {QKeySequence::MoveToPreviousLine, QTextCursor::Up, false},
        {QKeySequence::SelectNextLine, QTextCursor::Down, true},
        {QKeySequence::SelectPreviousLine, QTextCursor::Up, true},
        {QKeySequence::MoveToStartOfLine, QTextCursor::StartOfLine, false},
        {QKeySequence::MoveToEndOfLine, QTextCursor::EndOfLine, false},
        {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine, true},
        {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine, true},
        {QKeySequence::MoveToStartOfBlock, QTextCursor::StartOfBlock, false},
        {QKeySequence::MoveToEndOfBlock, QTextCursor::EndOfBlock, false},
        {QKeySequence::SelectStartOfBlock, QTextCursor::StartOfBlock, true},
        {QKeySequence::SelectEndOfBlock, QTextCursor::EndOfBlock, true},
        {QKeySequence::MoveToStartOfDocument, QTextCursor::Start, false},
        {QKeySequence::MoveToEndOfDocument, QTextCursor::End, false},
        {QKeySequence::SelectStartOfDocument, QTextCursor::Start, true},
        {QKeySequence::SelectEndOfDocument, QTextCursor::End, true},
    };
    for (const TBinding &binding : bindings) {
        if (event->matches(binding.Key)) {
            moveCursor(binding.Operation,
                       binding.Extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
            if (binding.Extend)
                UpdateSelectionClipboard();
            return true;
        }
    }
    const bool pageDown = event->matches(QKeySequence::MoveToNextPage) ||
                          event->matches(QKeySequence::SelectNextPage);
    const bool pageUp = event->matches(QKeySequence::MoveToPreviousPage) ||
                        event->matches(QKeySequence::SelectPreviousPage);
    if (pageDown || pageUp) {
        MovePage(pageDown, event->matches(QKeySequence::SelectNextPage) ||
                               event->matches(QKeySequence::SelectPreviousPage));
        return true;
    }
    if (FReadOnly && event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::ShiftModifier)) {
        // While viewing, Space pages down and Shift+Space up, the caret staying where it is.
        ScrollPage(!(event->modifiers() & Qt::ShiftModifier));
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return true;
    }
    if (event->matches(QKeySequence::Copy) ||
        (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ControlModifier)) {
        Copy();
        return true;
    }
    return false;
}

bool TEditControl::HandleEditingKey(QKeyEvent *event)
{
    const qint64 from = FSelection.Start();
    const qint64 to = FSelection.End();
    // Removes from the caret to target, or the selection where there is one, as the word and
    // line keys do: a step of its own.
    const auto removeTo = [&](qint64 target) {
        if (HasSelection())
            DeleteSelection();
        else
            Replace(std::min(FSelection.Caret, target), std::max(FSelection.Caret, target), {},
                    TEditKind::Block);
    };
    if (event->key() == Qt::Key_Backspace &&
        !(event->modifiers() & ~(Qt::ShiftModifier | Qt::GroupSwitchModifier))) {
        if (HasSelection())
            DeleteSelection();
        else if (FSelection.Caret > 0)
            Replace(FLayout->PreviousCharacter(FSelection.Caret), FSelection.Caret, {},
                    TEditKind::Removal);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Shift+Enter is a line break like Enter: the editor's text knows no other kind.
        Replace(from, to, "\n", TEditKind::Block);
    } else if (event->matches(QKeySequence::Undo)) {
        Undo();
    } else if (event->matches(QKeySequence::Redo)) {
        Redo();
    } else if (event->matches(QKeySequence::Cut)) {
        Cut();
    } else if (event->matches(QKeySequence::Paste)) {
        // Ctrl+Shift+Insert pastes the X11 selection, where there is one.
        const bool selection = event->key() == Qt::Key_Insert &&
                               event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                               QGuiApplication::clipboard()->supportsSelection();
        PasteFrom(QGuiApplication::clipboard()->mimeData(selection ? QClipboard::Selection
                                                                   : QClipboard::Clipboard));
    } else if (event->matches(QKeySequence::Delete)) {
        if (HasSelection())
            DeleteSelection();
        else if (FSelection.Caret < FStore->Size())
            Replace(FSelection.Caret,
                    FLayout->NextPosition(FSelection.Caret, QTextLayout::SkipCharacters), {},
                    TEditKind::Removal);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        removeTo(FLayout->NextPosition(FSelection.Caret, QTextLayout::SkipWords));
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        removeTo(FLayout->PreviousPosition(FSelection.Caret, QTextLayout::SkipWords));
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        // From the anchor to the end of the caret's line (never its line break).
        const qint64 end = FStore->LineEnd(FStore->LineOf(FSelection.Caret));
        Replace(std::min(FSelection.Anchor, end), std::max(FSelection.Anchor, end), {},
                TEditKind::Block);
    } else {
        if (!IsTypedText(event))
            return false;
        Replace(from, to, event->text().toUtf8(),
                HasSelection() ? TEditKind::Block : TEditKind::Typing);
    }
    return true;
}

bool TEditControl::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the editor takes itself are not left to the window's shortcuts.
        auto *key = static_cast<QKeyEvent *>(event);
        const bool printable = IsTypedText(key) && !(key->modifiers() & Qt::AltModifier);
        static const QKeySequence::StandardKey taken[] = {QKeySequence::Copy,
                                                          QKeySequence::Cut,
                                                          QKeySequence::Paste,
                                                          QKeySequence::Undo,
                                                          QKeySequence::Redo,
                                                          QKeySequence::SelectAll,
                                                          QKeySequence::Delete,
                                                          QKeySequence::MoveToStartOfDocument,
                                                          QKeySequence::MoveToEndOfDocument,
                                                          QKeySequence::MoveToNextWord,
                                                          QKeySequence::MoveToPreviousWord,
                                                          QKeySequence::SelectStartOfDocument,
                                                          QKeySequence::SelectEndOfDocument,
                                                          QKeySequence::DeleteStartOfWord,
                                                          QKeySequence::DeleteEndOfWord};
        bool own = printable || key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                   key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                   key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                   key->key() == Qt::Key_Backspace;
        for (const QKeySequence::StandardKey standard : taken)
            own = own || key->matches(standard);
        if (own) {
            event->accept();
            return true;
        }
    }
    return QFrame::event(event);
}

void TEditControl::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        event->ignore();
        return;
    }
    if (HandleMovementKey(event))
        return;
    if (!FReadOnly && HandleEditingKey(event))
        return;
    event->ignore();
}
