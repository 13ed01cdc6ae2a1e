#pragma once

#include <QComboBox>
#include <QStringList>

// A drop-down list with editable text that keeps the edit control's rules the windows rely on.
// The program's own changes of the text, the selection or the items fire no OnChange; the
// user's do. Typing in the text while the list is closed leaves nothing selected; typing while
// the list is open selects the first item whose name begins with the typed text. Enter while
// the list is open only closes the list. No completion, and nothing the user types is ever
// added to the list.
class TComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TComboBox(QWidget *parent = nullptr);

    // The edit text.
    QString Text() const;
    // Sets the edit text; like typing with the list closed, it leaves nothing selected.
    void SetText(const QString &text);

    // The selected item, -1 when nothing is selected.
    int ItemIndex() const;
    // Selects an item and shows its name; -1 or an index outside the list selects nothing and
    // empties the text.
    void SetItemIndex(int index);

    // Replaces the list (sorted when the box is sorted); the text stays as it was and nothing is
    // selected.
    void SetItems(const QStringList &items);
    bool Sorted() const { return FSorted; }
    // A sorted box keeps its items in the order of the user's locale, ignoring letter case.
    void SetSorted(bool sorted);

    // Opening the list selects the whole text, so that typing starts a new name. The list is
    // made wide enough for its longest item.
    void showPopup() override;

signals:
    // The user picked an item or typed in the text.
    void OnChange();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The text field is made when the box is first shown (or its list opened): a dialog built
    // at start-up and not yet opened keeps its text here, without the field, which costs the
    // start a few milliseconds.
    void MakeEditable();
    QString FText;
    void TextEdited();
    void ItemActivated();
    // Selects an item without touching the edit text, its cursor or its selection.
    void SelectKeepingText(int index);
    // The first item whose name begins with the text, ignoring letter case; -1 when none does.
    int FindPrefix(const QString &text) const;
    void TypeWhileOpen(QKeyEvent *event);
    bool ListOpen() const;

    bool FSorted = false;
};
