/*
 * Extends the toolkit's combo box so that its text and its selected item are kept apart: typing
 * and refilling the list leave the text alone. Until the box is first shown or opened it has no
 * line edit and the text waits in FText; MakeEditable then moves it over, and from there the line
 * edit holds it. Setters block the box's signals, while typing and picking an item emit OnChange.
 * With the list open, the event filter passes typing keys on to the line edit, whose edits in turn
 * move the list's highlight.
 */
#include "framework/combobox.h"

#include "core/collation.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QSignalBlocker>
#include <QStyle>

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent)
{
    // Without this, Enter on a typed text would add that text to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    connect(this, &QComboBox::activated, this, &TComboBox::ItemActivated);
}

// Runs its steps once; later calls return at once, so each path that needs the line edit may call
// it.
void TComboBox::MakeEditable()
{
    if (isEditable())
        return;
    const QSignalBlocker blocker(this);
    const int index = currentIndex();
    setEditable(true);
    // The toolkit gives an editable box a completer that would finish typed text by itself.
    setCompleter(nullptr);
    // QComboBox selects the item that matches the text when editing ends (Enter, focus loss) and
    // reports that as a pick; here typed text leaves the selection as typing left it.
    disconnect(lineEdit(), QMetaMethod::fromSignal(&QLineEdit::editingFinished), this,
               QMetaMethod());
    // textEdited comes from the user's edits and not from setText, so the setters here do not
    // reach TextEdited.
    connect(lineEdit(), &QLineEdit::textEdited, this, &TComboBox::TextEdited);
    // While the list is open it holds the keyboard; typing must still reach the text.
    view()->installEventFilter(this);
    // Selecting an item writes its name into the line edit, so the kept text must go in after
    // this.
    setCurrentIndex(index);
    lineEdit()->setText(FText);
    FText.clear();
}

void TComboBox::showEvent(QShowEvent *event)
{
    MakeEditable();
    QComboBox::showEvent(event);
}

QString TComboBox::Text() const
{
    return isEditable() ? lineEdit()->text() : FText;
}

// Leaves no item selected, even when the text equals an item's name. Clearing the selection also
// empties the line edit, which is why the text is written last.
void TComboBox::SetText(const QString &text)
{
    const QSignalBlocker blocker(this);
    setCurrentIndex(-1);
    if (isEditable())
        lineEdit()->setText(text);
    else
        FText = text;
}

int TComboBox::ItemIndex() const
{
    return currentIndex();
}

void TComboBox::SetItemIndex(int index)
{
    // An index out of range means no selection and an empty text: with 5 items, 5 becomes -1.
    if (index < 0 || index >= count())
        index = -1;
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
    const QString text = index >= 0 ? itemText(index) : QString();
    if (isEditable())
        lineEdit()->setText(text);
    else
        FText = text;
}

// Keeps the text but drops the selection. The text is read before clear(), which empties the line
// edit as well.
void TComboBox::SetItems(const QStringList &items)
{
    const QSignalBlocker blocker(this);
    const QString text = Text();
    QStringList names = items;
    if (FSorted)
        SortIgnoringCase(names);
    clear();
    addItems(names);
    // Adding to an empty box makes Qt select the first item.
    setCurrentIndex(-1);
    if (isEditable())
        lineEdit()->setText(text);
    else
        FText = text;
}

// Turning sorting off leaves the items in their present order. Turning it on refills the list
// through SetItems, which sorts because FSorted is already set.
void TComboBox::SetSorted(bool sorted)
{
    if (sorted == FSorted)
        return;
    FSorted = sorted;
    if (!FSorted || count() == 0)
        return;
    const int selected = currentIndex();
    const QString selectedName = selected >= 0 ? itemText(selected) : QString();
    const QString text = Text();
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names << itemText(i);
    SetItems(names);
    // The item is found again by name, as its index may have changed: "b" selected in "b", "a"
    // goes from 0 to 1. Of equal names the first is taken.
    if (selected >= 0)
        SelectKeepingText(findText(selectedName, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TComboBox::showPopup()
{
    // The line edit is needed below, and the list may be opened before any show event.
    MakeEditable();
    // The list is as wide as its longest name, so that no name is cut: font names are often
    // longer than the field is wide. The field keeps its place and size.
    const int scrollBar = count() > maxVisibleItems()
                              ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view())
                              : 0;
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + scrollBar + 2 * view()->frameWidth());
    QComboBox::showPopup();
    // With the whole text selected, the first character typed replaces it.
    lineEdit()->selectAll();
}

bool TComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        switch (keyEvent->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
            // With nothing selected the list would stay open; Enter always closes it.
            if (!view()->currentIndex().isValid()) {
                hidePopup();
                return true;
            }
            // With an item highlighted, Enter goes on to the base class, which handles the pick.
            break;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            TypeWhileOpen(keyEvent);
            return true;
        default:
            // Shift is not excluded, so capitals reach the text, while shortcuts with Ctrl, Alt or
            // Meta stay with the list.
            if (!keyEvent->text().isEmpty() && keyEvent->text().front().isPrint() &&
                !(keyEvent->modifiers() &
                  (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
                TypeWhileOpen(keyEvent);
                return true;
            }
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TComboBox::TypeWhileOpen(QKeyEvent *event)
{
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(),
                   event->isAutoRepeat(), event->count());
    // sendEvent delivers at once and does not take ownership, so a copy on the stack is enough.
    // TextEdited has run by the time it returns.
    QCoreApplication::sendEvent(lineEdit(), &copy);
}

// With the list open, typing "co" over "Arial", "Courier" selects index 1 and leaves the text
// "co". Without a match, found is -1 and the list loses its highlight, so Enter then just closes
// it. With the list closed, typing drops the selection.
void TComboBox::TextEdited()
{
    if (ListOpen()) {
        const int found = FindPrefix(Text());
        SelectKeepingText(found);
        view()->setCurrentIndex(model()->index(found, modelColumn(), rootModelIndex()));
    } else {
        SelectKeepingText(-1);
    }
    emit OnChange();
}

void TComboBox::ItemActivated()
{
    emit OnChange();
}

// Changes the selected item without signals from the box, then restores what setCurrentIndex
// overwrote in the line edit: text, cursor and marked range.
void TComboBox::SelectKeepingText(int index)
{
    if (index == currentIndex())
        return;
    if (!isEditable()) {
        const QSignalBlocker blocker(this);
        setCurrentIndex(index);
        return;
    }
    QLineEdit *edit = lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    const int selectionStart = edit->selectionStart();
    const int selectionLength = edit->selectionLength();
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
    if (edit->text() != text)
        edit->setText(text);
    if (selectionStart >= 0 && selectionLength > 0) {
        // Keep the cursor at the end where the user left it.
        if (cursor == selectionStart)
            edit->setSelection(selectionStart + selectionLength, -selectionLength);
        else
            edit->setSelection(selectionStart, selectionLength);
    } else {
        edit->setCursorPosition(cursor);
    }
}

int TComboBox::FindPrefix(const QString &text) const
{
    // Each name starts with the empty text, so without this an emptied field would select the
    // first item.
    if (text.isEmpty())
        return -1;
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

bool TComboBox::ListOpen() const
{
    return view()->isVisible();
}
