#pragma once

#include "framework/dialogform.h"

class QFrame;
class QLabel;
class QPushButton;

// The About box: the program's icon, name and version. It has no handlers of its own; Enter, OK
// or the close box close it, Escape does not.
class TAboutBox : public TDialogForm
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Copyright;
    QPushButton *OKButton;
    QLabel *Label1;
};

extern TAboutBox *AboutBox;
