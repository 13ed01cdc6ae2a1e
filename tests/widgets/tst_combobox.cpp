/*
 * Pins down how TComboBox keeps its text and its selected index apart, and which actions raise
 * OnChange. Most tests build a TFixture, wait until its dialog is active, send keys, then compare
 * Text(), ItemIndex() and the number of signals. Keys go to the box while its list is closed and
 * to the list's view while it is open, and the two cases follow different rules: typing selects a
 * matching item only in the open list. The literal indexes depend on the order of
 * ColourTable::Names(), for example 1 for "Black", 5 for "Gray" and 13 for "Red", so a change to
 * that table means changing them too.
 */
#include "framework/combobox.h"
#include "settings/colourtable.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// A dialog with a colour field and a default button, the way the windows use them.
class TFixture
{
public:
    // Builds the dialog with its items in place before it is shown, then asks for activation and
    // focus. Activation may finish later, so a test that sends keys calls Ready() first.
    TFixture()
    {
        Dialog = std::make_unique<QDialog>();
        Box = new TComboBox(Dialog.get());
        Box->SetItems(ColourTable::Names());
        Box->setGeometry(10, 10, 150, Box->sizeHint().height());
        Button = new QPushButton(QStringLiteral("OK"), Dialog.get());
        Button->setGeometry(10, 60, 75, 25);
        Button->setDefault(true);
        Dialog->resize(200, 100);
        Dialog->show();
        Dialog->activateWindow();
        Box->setFocus();
    }

    // Waits for the dialog to become the active window, which keyboard focus depends on. Tests
    // that only call the box's own methods can do without it.
    bool Ready() { return QTest::qWaitForWindowActive(Dialog.get()); }

    // Opens the list and checks that its view has the focus, which is why the tests send their
    // keys to view() from then on.
    void OpenList()
    {
        Box->showPopup();
        QTRY_VERIFY(Box->view()->isVisible());
        // The open list holds the keyboard: keys go to its view.
        QVERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->focusWidget(), Box->view());
    }

    std::unique_ptr<QDialog> Dialog;
    // The dialog is the parent of the box and the button and deletes them with itself, so these
    // plain pointers are valid as long as Dialog is.
    TComboBox *Box;
    QPushButton *Button;
};

class TestComboBox : public QObject
{
    Q_OBJECT
private slots:
    void programChangesFireNoChange()
    {
        TFixture f;
        QSignalSpy changes(f.Box, &TComboBox::OnChange);

        f.Box->SetItemIndex(13);
        QCOMPARE(f.Box->ItemIndex(), 13);
        QCOMPARE(f.Box->Text(), QStringLiteral("Red"));

        // A text that names no item drops the selection: the index goes from 13 to -1.
        f.Box->SetText(QStringLiteral("Typed by the program"));
        QCOMPARE(f.Box->Text(), QStringLiteral("Typed by the program"));
        QCOMPARE(f.Box->ItemIndex(), -1);

        f.Box->SetItemIndex(10);
        QCOMPARE(f.Box->Text(), QStringLiteral("Navy "));
        // Replacing the items keeps the field's text but not the selection, so "Navy " stays, with
        // its trailing blank, while the index goes from 10 to -1.
        f.Box->SetItems({QStringLiteral("one"), QStringLiteral("two")});
        QCOMPARE(f.Box->count(), 2);
        QCOMPARE(f.Box->Text(), QStringLiteral("Navy "));
        QCOMPARE(f.Box->ItemIndex(), -1);

        f.Box->SetItemIndex(1);
        // Unlike new items, an index of -1 empties the text as well.
        f.Box->SetItemIndex(-1);
        QCOMPARE(f.Box->ItemIndex(), -1);
        QCOMPARE(f.Box->Text(), QString());

        QCOMPARE(changes.count(), 0);
    }

    void indexOutsideTheListSelectsNothing_data()
    {
        QTest::addColumn<int>("index");
        // Valid indexes run from 0 to Count - 1, so Count is the first one outside.
        QTest::newRow("one past the end") << ColourTable::Count;
        QTest::newRow("far past the end") << 1000;
        QTest::newRow("below -1") << -2;
        QTest::newRow("smallest int") << std::numeric_limits<int>::min();
    }
    void indexOutsideTheListSelectsNothing()
    {
        QFETCH(int, index);
        TFixture f;
        // Starts from a real selection, so the bad index has to clear it; an empty box would pass
        // even if the call did nothing.
        f.Box->SetItemIndex(4);
        f.Box->SetItemIndex(index);
        QCOMPARE(f.Box->ItemIndex(), -1);
        QCOMPARE(f.Box->Text(), QString());
    }

    void typingWithTheListClosedSelectsNothing()
    {
        TFixture f;
        QVERIFY(f.Ready());
        f.Box->SetItemIndex(13);
        QSignalSpy changes(f.Box, &TComboBox::OnChange);

        // The cursor stands after "Red", so Backspace leaves "Re". The text no longer comes from
        // an item, so the index is dropped, and the key counts as one change.
        QTest::keyClick(f.Box, Qt::Key_Backspace);
        QCOMPARE(f.Box->Text(), QStringLiteral("Re"));
        QCOMPARE(f.Box->ItemIndex(), -1);
        QCOMPARE(changes.count(), 1);

        // Even the exact name of an item selects nothing while the list is closed.
        QTest::keyClick(f.Box, Qt::Key_D);
        QCOMPARE(f.Box->Text(), QStringLiteral("Red"));
        QCOMPARE(f.Box->ItemIndex(), -1);
        QCOMPARE(changes.count(), 2);

        // Nor does leaving the field.
        f.Button->setFocus();
        QCOMPARE(f.Box->ItemIndex(), -1);
        QCOMPARE(f.Box->Text(), QStringLiteral("Red"));
        QCOMPARE(changes.count(), 2);
    }

    void typingKeepsTheCursorWhereItWas()
    {
        TFixture f;
        QVERIFY(f.Ready());
        f.Box->SetItemIndex(0);
        // Typing x after the "A" of "Aqua" must leave the cursor at 2. Dropping the selection must
        // not rewrite the field in a way that sends the cursor to the end.
        f.Box->lineEdit()->setCursorPosition(1);
        QTest::keyClick(f.Box, Qt::Key_X);
        QCOMPARE(f.Box->Text(), QStringLiteral("Axqua"));
        QCOMPARE(f.Box->lineEdit()->cursorPosition(), 2);
        QCOMPARE(f.Box->ItemIndex(), -1);
    }

    void typingWithTheListOpenSelectsTheFirstMatch()
    {
        TFixture f;
        QVERIFY(f.Ready());
        f.Box->SetText(QString());
        QSignalSpy changes(f.Box, &TComboBox::OnChange);
        f.OpenList();
        QAbstractItemView *list = f.Box->view();

        // Each key looks for the first item that begins with the whole typed text, ignoring case:
        // "g" finds 5 and "gre" finds 6. The text stays as typed and isn't completed. Every key is
        // a change, so three keys give three signals.
        QTest::keyClick(list, Qt::Key_G);
        QCOMPARE(f.Box->Text(), QStringLiteral("g"));
        QCOMPARE(f.Box->ItemIndex(), 5); // "Gray", before "Green"
        QCOMPARE(list->currentIndex().row(), 5);
        QTest::keyClick(list, Qt::Key_R);
        QTest::keyClick(list, Qt::Key_E);
        QCOMPARE(f.Box->Text(), QStringLiteral("gre"));
        QCOMPARE(f.Box->ItemIndex(), 6); // "Green"
        QCOMPARE(changes.count(), 3);

        // "grez" begins no item, so the selection goes; Backspace restores "gre" and with it item
        // 6. These two keys bring the count from 3 to 5, and the list stays open throughout.
        QTest::keyClick(list, Qt::Key_Z);
        QCOMPARE(f.Box->ItemIndex(), -1);
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(f.Box->Text(), QStringLiteral("gre"));
        QCOMPARE(f.Box->ItemIndex(), 6);
        QCOMPARE(changes.count(), 5);
        QVERIFY(list->isVisible());
    }

    void typingInANewlyOpenedListStartsANewName()
    {
        TFixture f;
        QVERIFY(f.Ready());
        f.Box->SetItemIndex(13);
        f.Box->lineEdit()->setCursorPosition(3);
        f.OpenList();
        // The first key replaces "Red" although the cursor is at its end, giving "b" and not
        // "Redb". "Black" at 1 comes before "Blue" at 2.
        QTest::keyClick(f.Box->view(), Qt::Key_B);
        QCOMPARE(f.Box->Text(), QStringLiteral("b"));
        QCOMPARE(f.Box->ItemIndex(), 1); // "Black"
    }

    void enterWithTheListOpenOnlyClosesIt()
    {
        TFixture f;
        QVERIFY(f.Ready());
        QSignalSpy pressed(f.Button, &QPushButton::clicked);
        QSignalSpy changes(f.Box, &TComboBox::OnChange);
        f.OpenList();
        QTest::keyClicks(f.Box->view(), QStringLiteral("te"));
        QCOMPARE(f.Box->ItemIndex(), 15);
        QTest::keyClick(f.Box->view(), Qt::Key_Return);
        QTRY_VERIFY(!f.Box->view()->isVisible());
        QCOMPARE(f.Box->ItemIndex(), 15);
        QCOMPARE(f.Box->Text(), QStringLiteral("Teal"));
        // Two typed letters and the step from "te" to "Teal" make at least three changes.
        QVERIFY(changes.count() >= 3);
        // Enter is used up by closing the list; it must not also press the default button.
        QCOMPARE(pressed.count(), 0);
        QVERIFY(f.Dialog->isVisible());
    }

    void enterWithNothingMatchingClosesTheList()
    {
        TFixture f;
        QVERIFY(f.Ready());
        QSignalSpy pressed(f.Button, &QPushButton::clicked);
        f.OpenList();
        QTest::keyClicks(f.Box->view(), QStringLiteral("q"));
        QCOMPARE(f.Box->ItemIndex(), -1);
        // This is the keypad's Enter, where the test before uses Return. With no item to take,
        // closing the list leaves the typed text alone.
        QTest::keyClick(f.Box->view(), Qt::Key_Enter);
        QTRY_VERIFY(!f.Box->view()->isVisible());
        QCOMPARE(f.Box->Text(), QStringLiteral("q"));
        QCOMPARE(f.Box->ItemIndex(), -1);
        QCOMPARE(pressed.count(), 0);
    }

    void enterWithTheListClosedPressesTheDefaultButton()
    {
        TFixture f;
        QVERIFY(f.Ready());
        QSignalSpy pressed(f.Button, &QPushButton::clicked);
        QTest::keyClicks(f.Box, QStringLiteral("Lime"));
        QTest::keyClick(f.Box, Qt::Key_Return);
        QCOMPARE(pressed.count(), 1);
        // Qt would select the matching item when editing ends; the field keeps nothing selected.
        QCOMPARE(f.Box->ItemIndex(), -1);
        QCOMPARE(f.Box->Text(), QStringLiteral("Lime"));
    }

    void pickingFromTheListIsAChange()
    {
        TFixture f;
        QVERIFY(f.Ready());
        f.Box->SetItemIndex(1);
        QSignalSpy changes(f.Box, &TComboBox::OnChange);
        f.OpenList();
        // Down moves from item 1 to item 2 and Return takes it. The two keys together raise a
        // single OnChange.
        QTest::keyClick(f.Box->view(), Qt::Key_Down);
        QTest::keyClick(f.Box->view(), Qt::Key_Return);
        QTRY_VERIFY(!f.Box->view()->isVisible());
        QCOMPARE(f.Box->ItemIndex(), 2);
        QCOMPARE(f.Box->Text(), QStringLiteral("Blue"));
        QCOMPARE(changes.count(), 1);

        // Down with the list closed picks the next item too.
        QTest::keyClick(f.Box, Qt::Key_Down);
        QCOMPARE(f.Box->ItemIndex(), 3);
        QCOMPARE(f.Box->Text(), QStringLiteral("Dark Gray"));
        QCOMPARE(changes.count(), 2);
    }

    void typedTextIsNeitherCompletedNorAdded()
    {
        TFixture f;
        QVERIFY(f.Ready());
        QTest::keyClicks(f.Box, QStringLiteral("Gr"));
        QCOMPARE(f.Box->Text(), QStringLiteral("Gr"));
        f.Box->SetText(QString());
        QTest::keyClicks(f.Box, QStringLiteral("Mauve"));
        QTest::keyClick(f.Box, Qt::Key_Return);
        // An editable QComboBox by default adds unknown text to its items on Enter; the count
        // shows that this one doesn't.
        QCOMPARE(f.Box->count(), ColourTable::Count);
        QCOMPARE(f.Box->findText(QStringLiteral("Mauve")), -1);
    }

    // The open list shows every name whole, a long one too, also when it scrolls; the field
    // keeps its place and size.
    void theListIsWideEnoughForItsLongestItem_data()
    {
        QTest::addColumn<int>("items");
        QTest::newRow("a short list") << 3;
        // Forty items bring in a scroll bar, which takes width from the viewport. That is why the
        // viewport is measured below and not the whole view.
        QTest::newRow("a list that scrolls") << 40;
    }
    void theListIsWideEnoughForItsLongestItem()
    {
        QFETCH(int, items);
        TFixture f;
        QVERIFY(f.Ready());
        const QString longest = QStringLiteral("Nimbus Sans Narrow Condensed Bold Oblique Extra");
        // The longest name is item 0, so its rectangle can be checked without scrolling. The loop
        // starts at 1 and brings the total to the wanted number.
        QStringList names{longest};
        for (int i = 1; i < items; ++i)
            names << QStringLiteral("Font %1").arg(i);
        f.Box->SetItems(names);
        const QRect field = f.Box->geometry();
        f.OpenList();
        QAbstractItemView *list = f.Box->view();
        const int needed = list->fontMetrics().horizontalAdvance(longest);
        QVERIFY2(list->viewport()->width() >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(list->viewport()->width()).arg(needed)));
        // The row is exactly as wide as the viewport, so no part of the name lies beyond its edge.
        QCOMPARE(list->visualRect(list->model()->index(0, 0)).width(), list->viewport()->width());
        QCOMPARE(f.Box->geometry(), field);
        f.Box->hidePopup();
    }

    // A dialog built at start-up is filled in before it is first shown: what was set then is
    // what its fields show and hold once shown, and typing there is a change.
    void whatWasSetBeforeTheFirstShowIsShown()
    {
        // One pass selects by index, the other sets a text. "Redd" differs from the item "Red" by
        // a letter, so showing the dialog must neither correct it nor select anything: the index
        // stays -1.
        for (const bool pick : {true, false}) {
            QDialog dialog;
            auto *box = new TComboBox(&dialog);
            box->SetItems(ColourTable::Names());
            if (pick)
                box->SetItemIndex(13);
            else
                box->SetText(QStringLiteral("Redd"));
            QCOMPARE(box->Text(), pick ? QStringLiteral("Red") : QStringLiteral("Redd"));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY(box->lineEdit());
            QCOMPARE(box->lineEdit()->text(),
                     pick ? QStringLiteral("Red") : QStringLiteral("Redd"));
            QCOMPARE(box->ItemIndex(), pick ? 13 : -1);
            QSignalSpy changes(box, &TComboBox::OnChange);
            box->setFocus();
            // Moves the cursor to the end with nothing selected, so the x is appended and doesn't
            // replace the text.
            box->lineEdit()->end(false);
            QTest::keyClick(box->lineEdit(), Qt::Key_X);
            QCOMPARE(box->Text(), pick ? QStringLiteral("Redx") : QStringLiteral("Reddx"));
            QCOMPARE(box->ItemIndex(), -1);
            QCOMPARE(changes.count(), 1);
        }
    }

    void sortedBoxOrdersIgnoringCase()
    {
        TComboBox box;
        box.SetItems({QStringLiteral("b"), QStringLiteral("C"), QStringLiteral("a")});
        box.SetItemIndex(1); // "C"
        // The selection follows its item: "C" moves from index 1 to 2. An order that minded case
        // would put "C" before "a".
        box.SetSorted(true);
        QCOMPARE(box.itemText(0), QStringLiteral("a"));
        QCOMPARE(box.itemText(1), QStringLiteral("b"));
        QCOMPARE(box.itemText(2), QStringLiteral("C"));
        QCOMPARE(box.ItemIndex(), 2);
        QCOMPARE(box.Text(), QStringLiteral("C"));

        box.SetText(QStringLiteral("kept"));
        // Sorting stays on for items set later, and the typed text survives both the replacement
        // and the sorting.
        box.SetItems({QStringLiteral("Zeta"), QStringLiteral("alpha"), QStringLiteral("Beta")});
        QCOMPARE(box.itemText(0), QStringLiteral("alpha"));
        QCOMPARE(box.itemText(1), QStringLiteral("Beta"));
        QCOMPARE(box.itemText(2), QStringLiteral("Zeta"));
        QCOMPARE(box.Text(), QStringLiteral("kept"));
    }
};

QTEST_MAIN(TestComboBox)
#include "tst_combobox.moc"
