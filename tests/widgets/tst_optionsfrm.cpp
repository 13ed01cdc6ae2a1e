/*
 * Drives a live options dialog through its own widgets and checks its layout, contents, preview,
 * keyboard handling and closing. Each test builds its own TFixture, which creates the form,
 * publishes it through the global OptionsFrm and collects error texts in Errors, so a failure
 * message can be compared instead of blocking the run. Tests that depend on focus or real key
 * handling call Show() first; others work on a form that is never shown. Those that press OK first
 * put a line break into the font name, which makes storing fail. The settings path found in
 * initTestCase is the only state the tests share through the test object.
 */
#include "framework/application.h"
#include "framework/combobox.h"
#include "framework/errorbox.h"
#include "framework/formgeometry.h"
#include "options/optionsfrm.h"
#include "settings/colourtable.h"
#include "settings/settingsfile.h"
#include "support/accesskeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace {

// Reads the colour assigned to the label's palette, not painted pixels, so it also works on a form
// that is not on screen.
QColor TextColourOf(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

// The Window role is painted only because the label fills its own background, which
// contentsAtCreation checks.
QColor BackgroundOf(const QLabel *label)
{
    return label->palette().color(QPalette::Window);
}

} // namespace

// A fresh dialog, shown, with error boxes recorded instead of shown. There is no main window,
// so showings reload nothing.
class TFixture
{
public:
    // The presenter is installed before the form is created, so errors raised during construction
    // land in Errors too.
    TFixture()
    {
        Application->SetTitle(QStringLiteral("Brackenscribe"));
        // SetPresenter hands back the presenter it replaces, kept for the destructor to restore.
        // The lambda captures this, so it must not stay installed after the fixture is gone.
        FPrevious = TErrorBox::SetPresenter(
            [this](const QString &, const QString &text) { Errors << text; });
        Form = std::make_unique<TOptionsFrm>();
        // OptionsFrm only points at the form; the unique_ptr owns it.
        OptionsFrm = Form.get();
    }
    // This body runs before the members are destroyed, so the global pointer is cleared while the
    // form still exists. Members then go in reverse order, Errors before Form, so the recording
    // presenter must already be out: an error reported while the form is torn down would otherwise
    // be appended to a dead list.
    ~TFixture()
    {
        OptionsFrm = nullptr;
        TErrorBox::SetPresenter(FPrevious);
    }

    // Returns false if the window does not become active within Qt's default wait. Callers wrap it
    // in QVERIFY because focus and Alt shortcuts work only in an active window.
    bool Show()
    {
        Form->show();
        Form->activateWindow();
        return QTest::qWaitForWindowActive(Form.get());
    }

    // Page 1 is Display and page 0 Auto Save, an order windowAndPages checks. Controls on a hidden
    // page cannot take focus, so tests switch here before they type into the display fields.
    void ShowDisplayPage() { Form->TabbedNotebook->setCurrentIndex(1); }

    std::unique_ptr<TOptionsFrm> Form;
    QStringList Errors;

private:
    TErrorBox::Presenter FPrevious;
};

// Qt Test runs the private slots in order of declaration and calls a slot once for each row of its
// "_data" partner. Since every test makes a fresh form, no test depends on what an earlier one
// typed.
class TestOptionsFrm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // OK writes the settings file beside the executable; the tests only let it fail before
        // anything is written, and must never find or leave a file there.
        FSettingsPath = SettingsFilePath(Application->ExecutableDirectory());
        // A skip inside initTestCase makes Qt Test skip all the test functions, so an existing
        // file is not touched by any of them.
        if (QFile::exists(FSettingsPath))
            QSKIP("a settings file lies beside the test executable");
    }

    void windowAndPages()
    {
        TFixture f;
        TOptionsFrm *form = f.Form.get();
        QCOMPARE(form->windowTitle(), QStringLiteral("Options"));
        QCOMPARE(form->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(form->font().pointSize(), 8);
        // The hint is a mask of two bits, minimise and maximise, so the negated test requires both
        // to be off.
        QVERIFY(!(form->windowFlags() & Qt::WindowMinMaxButtonsHint));
        QVERIFY(form->windowFlags() & Qt::WindowCloseButtonHint);

        // The expected numbers are design units, which TFormScale converts for the form's font.
        // Comparing with raw pixels would tie the test to one font size.
        const TFormScale scale(form->font());
        QCOMPARE(form->size(), scale.Size(472, 300));
        // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->TabbedNotebook->geometry(), form->rect());
        QCOMPARE(form->TabbedNotebook->count(), 2);
        QCOMPARE(form->TabbedNotebook->tabText(0), QStringLiteral("Auto Save"));
        QCOMPARE(form->TabbedNotebook->tabText(1), QStringLiteral("Display"));
        QCOMPARE(form->TabbedNotebook->currentIndex(), 0);

        QWidget *autoSavePage = form->TabbedNotebook->widget(0);
        QWidget *displayPage = form->TabbedNotebook->widget(1);
        // The casts give both list entries one type; without them the braced list of a check box
        // and a combo box would not compile.
        for (QWidget *control :
             {static_cast<QWidget *>(form->AutoSave), static_cast<QWidget *>(form->MinuteComboBox)})
            QCOMPARE(control->parentWidget(), autoSavePage);
        for (QWidget *control : std::initializer_list<QWidget *>{
                 form->Label1, form->FontComboBox, form->Label2, form->SizeComboBox, form->Label3,
                 form->BColourComboBox, form->Label4, form->TColourComboBox, form->DisplayPanel})
            QCOMPARE(control->parentWidget(), displayPage);
        QCOMPARE(form->DisplayLabel->parentWidget(), form->DisplayPanel);
        // OK belongs to the form and not to a page, so switching pages does not hide it.
        QCOMPARE(form->SaveBitBtn->parentWidget(), form);
    }

    void controlsInPlace()
    {
        TFixture f;
        TOptionsFrm *form = f.Form.get();
        const TFormScale scale(form->font());
        QCOMPARE(form->AutoSave->geometry(), scale.Rect(8, 8, 97, 17));
        QCOMPARE(form->DisplayPanel->geometry(), scale.Rect(8, 160, 449, 73));
        QCOMPARE(form->SaveBitBtn->geometry(), scale.Rect(384, 264, 75, 25));
        // Combo boxes are checked for position and width only; their height is left out of the
        // comparison.
        struct TPlace
        {
            QWidget *Control;
            int Left, Top, Width;
        };
        for (const TPlace &place :
             {TPlace{form->MinuteComboBox, 112, 8, 49}, TPlace{form->FontComboBox, 80, 8, 145},
              TPlace{form->SizeComboBox, 80, 48, 145}, TPlace{form->BColourComboBox, 120, 88, 145},
              TPlace{form->TColourComboBox, 120, 128, 145}}) {
            // The height of 1 is a filler that is not compared. Rect supplies the expected
            // position and width in the same way as for the other controls.
            const QRect expected = scale.Rect(place.Left, place.Top, place.Width, 1);
            QCOMPARE(place.Control->pos(), expected.topLeft());
            QCOMPARE(place.Control->width(), expected.width());
        }
        // Only the labels' positions are fixed here. Their widths follow the text and are checked
        // after the form is shown.
        QCOMPARE(form->Label1->pos(), QPoint(scale(8), scale(8)));
        QCOMPARE(form->Label2->pos(), QPoint(scale(8), scale(48)));
        QCOMPARE(form->Label3->pos(), QPoint(scale(8), scale(88)));
        QCOMPARE(form->Label4->pos(), QPoint(scale(8), scale(128)));
        // The button stands over the notebook on both pages.
        QCOMPARE(form->children().last(), form->SaveBitBtn);

        // Each label ends clear of its field, however wide the font that stands in for the form
        // font draws it, and shows its whole text; labels are measured at the first showing.
        QVERIFY(f.Show());
        for (QLabel *label : {form->Label1, form->Label2, form->Label3, form->Label4}) {
            // QRect::right() is the last column inside the label, so the strict comparison leaves
            // at least scale(3) free pixels. If scale(3) is 3 and the label ends at column 99, the
            // field must start at 103 or later, leaving 100 to 102 empty. Each label needs a
            // buddy, or this line dereferences null.
            QVERIFY2(label->geometry().right() + scale(3) < label->buddy()->x(),
                     qPrintable(label->text()));
            QVERIFY(label->width() >= label->sizeHint().width());
        }
    }

    // The form is never shown here, so these are the values its construction alone leaves behind.
    void contentsAtCreation()
    {
        TFixture f;
        TOptionsFrm *form = f.Form.get();
        QCOMPARE(form->Label1->text(), QStringLiteral("&Editor Font :"));
        QCOMPARE(form->Label2->text(), QStringLiteral("&Size :"));
        QCOMPARE(form->Label3->text(), QStringLiteral("&Background Colour :"));
        QCOMPARE(form->Label4->text(), QStringLiteral("&Text Colour :"));
        QCOMPARE(form->AutoSave->text(), QStringLiteral("&Auto Save"));
        QCOMPARE(form->SaveBitBtn->text(), QStringLiteral("&OK"));
        QVERIFY(!form->SaveBitBtn->icon().isNull());
        QVERIFY(form->SaveBitBtn->isDefault());
        QCOMPARE(form->DisplayLabel->text(), QStringLiteral("Display"));
        QCOMPARE(form->DisplayLabel->alignment(), Qt::AlignCenter);
        QVERIFY(form->DisplayLabel->autoFillBackground());
        QCOMPARE(form->DisplayPanel->frameShadow(), QFrame::Sunken);

        auto items = [](const TComboBox *box) {
            QStringList names;
            for (int i = 0; i < box->count(); ++i)
                names << box->itemText(i);
            return names;
        };
        QCOMPARE(items(form->MinuteComboBox), QStringList({"1", "2", "3", "4", "5", "6", "7", "8",
                                                           "9", "10", "15", "30", "60", "120"}));
        QCOMPARE(items(form->SizeComboBox), QStringList({"8", "10", "12", "14", "16", "18", "20",
                                                         "22", "24", "26", "28", "30"}));
        // Other tests select colours by position in this list: 0 is Aqua, 1 Black, 2 Blue, 13 Red,
        // 16 White and 17 Yellow. Inserting or reordering names breaks them. The order is not
        // strictly alphabetical, as Lime precedes Light Gray, and "Navy " really ends in a blank.
        const QStringList colours = {"Aqua",  "Black", "Blue",   "Dark Gray",  "Fuchsia",
                                     "Gray",  "Green", "Lime",   "Light Gray", "Maroon",
                                     "Navy ", "Olive", "Purple", "Red",        "Silver",
                                     "Teal",  "White", "Yellow"};
        QCOMPARE(items(form->BColourComboBox), colours);
        QCOMPARE(items(form->TColourComboBox), colours);
        // The font list is empty at this point, so fontNameAndColoursOfThePreview supplies names
        // of its own.
        QCOMPARE(form->FontComboBox->count(), 0);
        QVERIFY(form->FontComboBox->Sorted());

        QVERIFY(!form->AutoSave->isChecked());
        QVERIFY(!form->MinuteComboBox->isEnabled());
        QCOMPARE(form->MinuteComboBox->Text(), QStringLiteral("1"));
        // -1 means that no entry is selected.
        QCOMPARE(form->BColourComboBox->ItemIndex(), -1);
        QCOMPARE(form->TColourComboBox->ItemIndex(), -1);
    }

    void autoSaveEnablesTheInterval()
    {
        TFixture f;
        QVERIFY(f.Show());
        TOptionsFrm *form = f.Form.get();
        // The program's changes count as well as the user's.
        form->AutoSave->setChecked(true);
        QVERIFY(form->MinuteComboBox->isEnabled());
        form->AutoSave->setChecked(false);
        QVERIFY(!form->MinuteComboBox->isEnabled());
        // The click and the space bar cover the user's two ways of toggling, one switching the box
        // on and the other off again.
        QTest::mouseClick(form->AutoSave, Qt::LeftButton);
        QVERIFY(form->AutoSave->isChecked());
        QVERIFY(form->MinuteComboBox->isEnabled());
        QTest::keyClick(form->AutoSave, Qt::Key_Space);
        QVERIFY(!form->AutoSave->isChecked());
        QVERIFY(!form->MinuteComboBox->isEnabled());
        QVERIFY(f.Errors.isEmpty());
    }

    void typedSizeRefreshesThePreview()
    {
        TFixture f;
        QVERIFY(f.Show());
        f.ShowDisplayPage();
        TOptionsFrm *form = f.Form.get();
        form->TColourComboBox->SetItemIndex(13); // Red
        form->BColourComboBox->SetItemIndex(17); // Yellow
        // Setting text or an index from code does not refresh the preview, so the change handler
        // is called directly. This also applies the two colours set above and gives a known start
        // of 10 points.
        form->SizeComboBox->SetText(QStringLiteral("10"));
        form->SizeComboBoxChange();
        QCOMPARE(form->DisplayLabel->font().pointSize(), 10);

        form->SizeComboBox->setFocus();
        // Emptying the field from code leaves the preview at 10, so the next checks can only pass
        // through the keystrokes: "1" gives 1 point, then "12" gives 12.
        form->SizeComboBox->SetText(QString());
        QTest::keyClick(form->SizeComboBox, Qt::Key_1);
        QCOMPARE(form->DisplayLabel->font().pointSize(), 1);
        QTest::keyClick(form->SizeComboBox, Qt::Key_2);
        QCOMPARE(form->DisplayLabel->font().pointSize(), 12);
        QCOMPARE(TextColourOf(form->DisplayLabel), QColor(255, 0, 0));
        QCOMPARE(BackgroundOf(form->DisplayLabel), QColor(255, 255, 0));
        QVERIFY(f.Errors.isEmpty());

        // Fields the program changed reach the preview only with the next refresh, which the
        // failed conversion stops before the colours.
        form->TColourComboBox->SetItemIndex(2);  // Blue
        form->BColourComboBox->SetItemIndex(16); // White
        // Without Shift the key types a small "a", which turns "12" into "12a". The conversion
        // fails, so size and colours both stay as they were.
        QTest::keyClick(form->SizeComboBox, Qt::Key_A);
        QCOMPARE(f.Errors, QStringList{"'12a' is not a valid integer value."});
        QCOMPARE(form->DisplayLabel->font().pointSize(), 12);
        QCOMPARE(TextColourOf(form->DisplayLabel), QColor(255, 0, 0));
        QCOMPARE(BackgroundOf(form->DisplayLabel), QColor(255, 255, 0));
        QVERIFY(form->isVisible());

        // An emptied size field keeps the preview's size; the colours follow.
        f.Errors.clear();
        // Selecting everything first lets one Backspace empty the field in a single change.
        // Deleting "12a" letter by letter would pass through "12" and "1" and change the preview's
        // size on the way.
        form->SizeComboBox->lineEdit()->selectAll();
        QTest::keyClick(form->SizeComboBox, Qt::Key_Backspace);
        QCOMPARE(form->SizeComboBox->Text(), QString());
        QVERIFY(f.Errors.isEmpty());
        QCOMPARE(form->DisplayLabel->font().pointSize(), 12);
        QCOMPARE(TextColourOf(form->DisplayLabel), QColor(0, 0, 255));
        QCOMPARE(BackgroundOf(form->DisplayLabel), QColor(255, 255, 255));
    }

    // Rows that expect an error also expect 9 points, the size sizeConversion sets beforehand,
    // which shows that a failed conversion leaves the preview alone.
    void sizeConversion_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("error");
        QTest::newRow("leading blanks") << "  14" << 14 << "";
        // A dollar sign marks a hexadecimal number, so "$C" is 12.
        QTest::newRow("hexadecimal") << "$C" << 12 << "";
        QTest::newRow("0x is no prefix here")
            << "0x0C" << 9 << "'0x0C' is not a valid integer value.";
        QTest::newRow("trailing blank") << "14 " << 9 << "'14 ' is not a valid integer value.";
        QTest::newRow("ERROR from a missing key")
            << "ERROR" << 9 << "'ERROR' is not a valid integer value.";
        QTest::newRow("too large for a number")
            << "99999999999" << 9 << "'99999999999' is not a valid integer value.";
        // 2000000000 still fits a signed 32-bit integer, whose maximum is 2147483647, so it
        // converts without an error and is then cut to 1638. The row above does not fit and is
        // reported instead.
        QTest::newRow("huge size is capped") << "2000000000" << 1638 << "";
    }
    void sizeConversion()
    {
        QFETCH(QString, size);
        QFETCH(int, points);
        QFETCH(QString, error);
        TFixture f;
        TOptionsFrm *form = f.Form.get();
        // Puts the preview at 9 points, a size that no successful row yields, so a changed and an
        // unchanged preview can be told apart.
        form->SizeComboBox->SetText(QStringLiteral("9"));
        form->SizeComboBoxChange();
        form->SizeComboBox->SetText(size);
        // SetText does not fire the change event, so it is fired by hand, exactly once, and at
        // most one error can be recorded for the row.
        form->SizeComboBox->OnChange();
        QCOMPARE(form->DisplayLabel->font().pointSize(), points);
        QCOMPARE(f.Errors, error.isEmpty() ? QStringList() : QStringList{error});
    }

    // Tab goes through the fields of each page in the order they are laid out, then to OK.
    void tabGoesThroughTheFieldsInOrder()
    {
        TFixture f;
        TOptionsFrm *form = f.Form.get();
        // The interval field is disabled while the box is unchecked, and Tab skips disabled
        // widgets.
        form->AutoSave->setChecked(true);
        QVERIFY(f.Show());
        // Focus may be reported on a child of a combo box, such as its edit field. The lambda then
        // answers the combo box itself, so that it can be compared with the form's members. With
        // nothing focused it returns null, which fails the comparison.
        const auto focusedField = [] {
            QWidget *focused = QApplication::focusWidget();
            return focused && focused->parentWidget() &&
                           qobject_cast<TComboBox *>(focused->parentWidget())
                       ? focused->parentWidget()
                       : focused;
        };
        form->AutoSave->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusedField(), form->MinuteComboBox);
        f.ShowDisplayPage();
        form->FontComboBox->setFocus();
        QCOMPARE(focusedField(), form->FontComboBox);
        for (QWidget *next :
             std::initializer_list<QWidget *>{form->SizeComboBox, form->BColourComboBox,
                                              form->TColourComboBox, form->SaveBitBtn}) {
            // The focused widget is looked up again for each step, so every Tab goes to wherever
            // the previous one led.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(focusedField(), next);
        }
    }

    void fontNameAndColoursOfThePreview()
    {
        TFixture f;
        QVERIFY(f.Show());
        f.ShowDisplayPage();
        TOptionsFrm *form = f.Form.get();
        // Fixed names keep the test independent of the fonts installed on the machine.
        form->FontComboBox->SetItems({QStringLiteral("Serif"), QStringLiteral("Monospace")});
        form->FontComboBox->setFocus();
        QTest::keyClicks(form->FontComboBox, QStringLiteral("Serif"));
        QCOMPARE(form->DisplayLabel->font().family(), QStringLiteral("Serif"));
        form->FontComboBox->lineEdit()->selectAll();
        // An emptied font name keeps the family last shown, just as an emptied size keeps the
        // size.
        QTest::keyClick(form->FontComboBox, Qt::Key_Delete);
        QCOMPARE(form->DisplayLabel->font().family(), QStringLiteral("Serif"));
        // Of the 40 letters typed, only the first 31 reach the preview's font name.
        QTest::keyClicks(form->FontComboBox, QString(40, u'F'));
        QCOMPARE(form->DisplayLabel->font().family(), QString(31, u'F'));

        // Picking a colour from the list applies it; typing in the field leaves nothing selected
        // and the preview takes black text on white.
        form->TColourComboBox->setFocus();
        // With nothing selected, Down moves from index -1 to 0, which is Aqua.
        QTest::keyClick(form->TColourComboBox, Qt::Key_Down);
        QCOMPARE(form->TColourComboBox->ItemIndex(), 0);
        QCOMPARE(TextColourOf(form->DisplayLabel), QColor(0, 255, 255));
        form->BColourComboBox->setFocus();
        QTest::keyClick(form->BColourComboBox, Qt::Key_Down);
        // The second Down moves from Aqua at 0 to Black at 1.
        QTest::keyClick(form->BColourComboBox, Qt::Key_Down);
        QCOMPARE(BackgroundOf(form->DisplayLabel), QColor(0, 0, 0));
        // Backspace edits the text, which drops the selection to -1, and the background falls back
        // to white.
        QTest::keyClick(form->BColourComboBox, Qt::Key_Backspace);
        QCOMPARE(form->BColourComboBox->ItemIndex(), -1);
        QCOMPARE(BackgroundOf(form->DisplayLabel), QColor(255, 255, 255));
        form->TColourComboBox->setFocus();
        QTest::keyClicks(form->TColourComboBox, QStringLiteral("x"));
        QCOMPARE(TextColourOf(form->DisplayLabel), QColor(0, 0, 0));
        QVERIFY(f.Errors.isEmpty());
    }

    // "abc" is not a number, so any refresh triggered by SetText would show up in Errors at once.
    // Index 5 then replaces it with "18", and an unwanted refresh there would change the font
    // compared below.
    void programChangesDoNotRefreshThePreview()
    {
        TFixture f;
        TOptionsFrm *form = f.Form.get();
        const QFont before = form->DisplayLabel->font();
        form->SizeComboBox->SetText(QStringLiteral("abc"));
        form->SizeComboBox->SetItemIndex(5);
        form->FontComboBox->SetText(QStringLiteral("Monospace"));
        form->TColourComboBox->SetItemIndex(13);
        form->BColourComboBox->SetItemIndex(2);
        QCOMPARE(form->DisplayLabel->font(), before);
        QVERIFY(f.Errors.isEmpty());
    }

    // A plain QDialog rejects itself on Escape, so the form has to stop the key wherever focus
    // lies: in a field, on the button or on the tabs.
    void escapeDoesNothing()
    {
        TFixture f;
        QVERIFY(f.Show());
        f.ShowDisplayPage();
        TOptionsFrm *form = f.Form.get();
        for (QWidget *focus : std::initializer_list<QWidget *>{form->SizeComboBox, form->SaveBitBtn,
                                                               form->TabbedNotebook->tabBar()}) {
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Escape);
            QVERIFY(form->isVisible());
        }
        QVERIFY(f.Errors.isEmpty());
    }

    // Both fields are changed first, so there is something that closing could store. The missing
    // settings file then shows that the Rejected path wrote nothing.
    void closeBoxStoresNothing()
    {
        TFixture f;
        QVERIFY(f.Show());
        TOptionsFrm *form = f.Form.get();
        form->AutoSave->setChecked(true);
        form->MinuteComboBox->SetText(QStringLiteral("30"));
        QVERIFY(form->close());
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(FSettingsPath));
        QVERIFY(f.Errors.isEmpty());
        // The fields keep what was typed until the next showing reloads them.
        QCOMPARE(form->MinuteComboBox->Text(), QStringLiteral("30"));
    }

    // A value with a line break cannot be stored, so the first write fails before anything is
    // written: OK then shows the failure and closes the dialog all the same.
    void okClosesEvenWhenStoringFails()
    {
        TFixture f;
        QVERIFY(f.Show());
        TOptionsFrm *form = f.Form.get();
        form->FontComboBox->SetText(QStringLiteral("two\nlines"));
        // The click goes to OK itself; the same store reached by Enter and by Alt+O is covered in
        // enterPressesOkUnlessAListIsOpen and accessKeys.
        QTest::mouseClick(form->SaveBitBtn, Qt::LeftButton);
        QCOMPARE(f.Errors, QStringList{"Unable to write to " + FSettingsPath + "."});
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QVERIFY(!QFile::exists(FSettingsPath));
    }

    void enterPressesOkUnlessAListIsOpen()
    {
        TFixture f;
        QVERIFY(f.Show());
        f.ShowDisplayPage();
        TOptionsFrm *form = f.Form.get();
        // Prepares the failing store for the second Return, so that pressing OK leaves exactly one
        // error and no file.
        form->FontComboBox->SetText(QStringLiteral("two\nlines"));

        form->SizeComboBox->setFocus();
        form->SizeComboBox->showPopup();
        // The list opens and closes through the event loop, so its state is polled rather than
        // read once.
        QTRY_VERIFY(form->SizeComboBox->view()->isVisible());
        QTest::keyClick(form->SizeComboBox->view(), Qt::Key_Down);
        // While the list is open, Return only picks the entry. An error or a hidden form here
        // would mean that the key had reached OK as well.
        QTest::keyClick(form->SizeComboBox->view(), Qt::Key_Return);
        QTRY_VERIFY(!form->SizeComboBox->view()->isVisible());
        QVERIFY(form->isVisible());
        QVERIFY(f.Errors.isEmpty());

        // With the list closed, the same key passes through the combo box to the dialog's default
        // button.
        QTest::keyClick(form->SizeComboBox, Qt::Key_Return);
        QCOMPARE(f.Errors.size(), 1);
        QVERIFY(f.Errors.front().startsWith(QStringLiteral("Unable to write to ")));
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QVERIFY(!QFile::exists(FSettingsPath));
    }

    // With two pages, each key gets one row for an ordinary step and one for the wrap. Right on
    // page 1, for example, must lead to page 0.
    void arrowKeysOnTheTabsWrap_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 1;
        QTest::newRow("Right wraps") << int(Qt::Key_Right) << 1 << 0;
        QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 1;
        QTest::newRow("Down wraps") << int(Qt::Key_Down) << 1 << 0;
        QTest::newRow("Left") << int(Qt::Key_Left) << 1 << 0;
        QTest::newRow("Left wraps") << int(Qt::Key_Left) << 0 << 1;
        QTest::newRow("Up") << int(Qt::Key_Up) << 1 << 0;
        QTest::newRow("Up wraps") << int(Qt::Key_Up) << 0 << 1;
    }
    // Qt's own tab bar answers only Left and Right and stops at either end, so Up, Down and the
    // wrapping depend on handling added by the form.
    void arrowKeysOnTheTabsWrap()
    {
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, to);
        TFixture f;
        QVERIFY(f.Show());
        QTabBar *tabs = f.Form->TabbedNotebook->tabBar();
        f.Form->TabbedNotebook->setCurrentIndex(from);
        tabs->setFocus();
        QTest::keyClick(tabs, Qt::Key(key));
        QCOMPARE(f.Form->TabbedNotebook->currentIndex(), to);
    }

    void accessKeys()
    {
        TFixture f;
        QVERIFY(f.Show());
        TOptionsFrm *form = f.Form.get();
        // An empty list means no faults. The check is repeated after the page changes, because
        // each page brings other controls into view.
        QCOMPARE(AccessKeyFaults(form), QStringList());
        QTest::keyClick(form, Qt::Key_A, Qt::AltModifier);
        // The shortcut's effect is polled, since it need not be complete when keyClick returns.
        QTRY_VERIFY(form->AutoSave->isChecked());
        QVERIFY(form->MinuteComboBox->isEnabled());

        f.ShowDisplayPage();
        QCOMPARE(AccessKeyFaults(form), QStringList());
        QTest::keyClick(form, Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(form->FontComboBox->hasFocus());
        QTest::keyClick(form, Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(form->SizeComboBox->hasFocus());
        QTest::keyClick(form, Qt::Key_B, Qt::AltModifier);
        QTRY_VERIFY(form->BColourComboBox->hasFocus());
        // Every label shows its access key as a mark, never as a literal "&".
        for (QLabel *label : {form->Label1, form->Label2, form->Label3, form->Label4}) {
            // A literal "&" would make the label wider than the same text without it, so equal
            // size hints show that it is taken as a mark. text() returns a copy, so removing the
            // character leaves the form's label unchanged.
            QLabel plain(label->text().remove(u'&'));
            plain.setFont(label->font());
            QCOMPARE(label->sizeHint(), plain.sizeHint());
        }
        QTest::keyClick(form, Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(form->TColourComboBox->hasFocus());
        // Alt+B and Alt+T must only move the focus; had the letters been typed into the fields as
        // well, these texts would not be empty.
        QCOMPARE(form->BColourComboBox->Text(), QString());
        QCOMPARE(form->TColourComboBox->Text(), QString());

        // Alt+O presses OK; the store fails before it writes anything (a value
        // with a line break), and the dialog closes all the same.
        form->FontComboBox->SetText(QStringLiteral("two\nlines"));
        QTest::keyClick(form, Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(f.Errors.size(), 1);
        QVERIFY(!QFile::exists(FSettingsPath));
    }

    void centredAtFirstShowThenWhereLeft()
    {
        TFixture f;
        QVERIFY(f.Show());
        TOptionsFrm *form = f.Form.get();
        // Centring is measured on the full screen, not on the area left free by panels, and with
        // the window frame included. On a 1920 by 1080 screen, a 480 by 330 frame belongs at (720,
        // 375).
        const QRect screen = form->screen()->geometry();
        const QSize outer = form->frameGeometry().size();
        QCOMPARE(form->frameGeometry().topLeft(),
                 screen.topLeft() + QPoint((screen.width() - outer.width()) / 2,
                                           (screen.height() - outer.height()) / 2));

        // Moves the window off centre, so that centring it again at the second showing would be
        // noticed.
        form->move(form->pos() + QPoint(-37, 23));
        // The position is read back rather than calculated, because the window system may adjust a
        // requested move.
        const QPoint left = form->pos();
        f.Form->TabbedNotebook->setCurrentIndex(1);
        form->close();
        // Shows the same form object again; a new one would have neither a position nor a page to
        // remember.
        QVERIFY(f.Show());
        QCOMPARE(form->pos(), left);
        // It opens on the page last shown.
        QCOMPARE(form->TabbedNotebook->currentIndex(), 1);
    }

private:
    // Set once in initTestCase before the other tests run, and afterwards only read.
    QString FSettingsPath;
};

// Supplies main() with a QApplication, which widgets need before any of them is created. The moc
// include after it is required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestOptionsFrm)
#include "tst_optionsfrm.moc"
