// The clipboard, the X11 selection and the right-click menu of the edit control, and the one
// reader of text from mime data (pastes and drops).
#include "editor/editcontrol.h"

#include "core/edithistory.h"
#include "core/textsnapshot.h"
#include "core/textstore.h"
#include "editor/textmimedata.h"
#include "framework/handlerguard.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>

#include <functional>

QMimeData *TEditControl::MimeDataFor(qint64 from, qint64 to) const
{
    return new TTextMimeData(FStore->Snapshot(from, to - from));
}

void TEditControl::Copy() const
{
    if (!HasSelection())
        return;
    QGuiApplication::clipboard()->setMimeData(MimeDataFor(FSelection.Start(), FSelection.End()));
}

void TEditControl::Cut()
{
    if (FReadOnly || !HasSelection())
        return;
    Copy();
    DeleteSelection();
}

void TEditControl::Paste()
{
    if (!FReadOnly)
        PasteFrom(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
}

bool TEditControl::OffersText(const QMimeData *data)
{
    // As the toolkit's text widgets take it: an empty text is nothing to paste or drop.
    return data && (data->hasFormat(QString::fromLatin1(BytesMimeType)) ||
                    (data->hasText() && !data->text().isEmpty()));
}

QByteArray TEditControl::BytesFrom(const QMimeData *data)
{
    if (!data)
        return {};
    const QString bytesType = QString::fromLatin1(BytesMimeType);
    return data->hasFormat(bytesType) ? data->data(bytesType)
           : data->hasText()          ? data->text().toUtf8()
                                      : QByteArray();
}

void TEditControl::PasteFrom(const QMimeData *data)
{
    if (!FReadOnly)
        ReplaceWithTextOf(FSelection.Start(), FSelection.End(), data);
}

bool TEditControl::ReplaceWithTextOf(qint64 from, qint64 to, const QMimeData *data)
{
    // Text copied or dragged in this program is put in as its snapshot: the capacity is decided
    // from its size before anything is copied, and its bytes are copied only when a load has
    // replaced the text it was taken of.
    if (const auto *own = dynamic_cast<const TTextMimeData *>(data)) {
        const TTextSnapshot &text = own->Snapshot();
        if (text.Size() == 0 || !Admits(from, to, text.FileSize()))
            return false;
        Change(from, to, TEditKind::Block, [&](TEditStep &step) {
            return FStore->Replace(from, to - from, text, &step.Removed, &step.Inserted);
        });
        return true;
    }
    const QByteArray bytes = BytesFrom(data);
    return !bytes.isEmpty() && Replace(from, to, bytes, TEditKind::Block);
}

void TEditControl::UpdateSelectionClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!HasSelection() || !clipboard->supportsSelection())
        return;
    // The X11 selection keeps this text after the editor's selection has gone, until text is
    // selected again here or in another program.
    clipboard->setMimeData(MimeDataFor(FSelection.Start(), FSelection.End()),
                           QClipboard::Selection);
}

void TEditControl::AddEditCommands(QMenu *menu)
{
    // The key is shown beside the caption, as the editor takes it; it is not bound to the item,
    // which lives only as long as the menu. Each command runs under the handler guard, so that a
    // failure (a paste beyond the capacity) shows the error box.
    const auto add = [menu, this](const QString &caption, QKeySequence::StandardKey key,
                                  bool enabled, const std::function<void()> &command) {
        QAction *item = menu->addAction(caption + QLatin1Char('\t') +
                                        QKeySequence(key).toString(QKeySequence::NativeText));
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this,
                [command] { RunHandler([&command] { command(); }); });
    };
    const bool editable = !ReadOnly();
    const bool selected = HasSelection();
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    // An empty text on the clipboard is nothing to paste.
    const bool canPaste = OffersText(clipboard);
    add(QStringLiteral("&Undo"), QKeySequence::Undo, editable && CanUndo(), [this] { Undo(); });
    add(QStringLiteral("&Redo"), QKeySequence::Redo, editable && CanRedo(), [this] { Redo(); });
    add(QStringLiteral("Cu&t"), QKeySequence::Cut, editable && selected, [this] { Cut(); });
    add(QStringLiteral("&Copy"), QKeySequence::Copy, selected, [this] { Copy(); });
    add(QStringLiteral("&Paste"), QKeySequence::Paste, editable && canPaste, [this] { Paste(); });
    add(QStringLiteral("&Delete"), QKeySequence::Delete, editable && selected,
        [this] { DeleteSelection(); });
    add(QStringLiteral("Select &All"), QKeySequence::SelectAll, FStore->Size() > 0,
        [this] { SelectAll(); });
}

QMenu *TEditControl::CreateContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("EditorMenu"));
    AddEditCommands(menu);
    if (FExtraMenu && !FExtraMenu->actions().isEmpty()) {
        menu->addSeparator();
        menu->addActions(FExtraMenu->actions());
    }
    return menu;
}

void TEditControl::contextMenuEvent(QContextMenuEvent *event)
{
    if (contextMenuPolicy() != Qt::DefaultContextMenu) {
        event->ignore();
        return;
    }
    QMenu *menu = CreateContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
