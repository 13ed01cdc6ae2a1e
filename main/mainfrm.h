#pragma once

#include <QMainWindow>

class TMainFrm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainFrm(QWidget *parent = nullptr);

    // Loads the settings into the Options dialog's fields and applies them to the editor and
    // the auto-save timer.
    void UpdateForm();
};

extern TMainFrm *MainFrm;
