#pragma once

#include "framework/dialogform.h"

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class TComboBox;

// The Options dialog: its fields are the program's one in-memory copy of the six settings. The
// main window's UpdateForm fills them from the settings file and reads them directly; the dialog
// shows them with a live preview and stores them with OK.
class TOptionsFrm : public TDialogForm
{
    Q_OBJECT
public:
    explicit TOptionsFrm(QWidget *parent = nullptr);

    QTabWidget *TabbedNotebook;
    QLabel *Label1;
    TComboBox *FontComboBox;
    QLabel *Label2;
    TComboBox *SizeComboBox;
    QFrame *DisplayPanel;
    QLabel *DisplayLabel;
    QPushButton *SaveBitBtn;
    QLabel *Label3;
    TComboBox *BColourComboBox;
    QLabel *Label4;
    TComboBox *TColourComboBox;
    QCheckBox *AutoSave;
    TComboBox *MinuteComboBox;

    // Each showing reloads the fields from the settings file.
    void FormShow();
    // The preview refresh: font name, size, text colour, background colour, in that order.
    void SizeComboBoxChange();
    // The interval field is enabled exactly while auto-save is on.
    void AutoSaveClick();
    // OK: stores the six fields, then applies them.
    void SaveBitBtnClick();

    // The main window's UpdateForm, which loads the settings into the fields and applies them.
    // The main window hands it over when it is made, so the dialog needs no knowledge of it;
    // without one (the dialog alone) there is nothing to reload from.
    static void SetUpdateForm(std::function<void()> updateForm);

protected:
    void FormShown() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OkClicked();
    static void UpdateForm();

    static std::function<void()> FUpdateForm;
};

extern TOptionsFrm *OptionsFrm;
