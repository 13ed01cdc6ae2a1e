#pragma once

#include <QDialog>

// The Options dialog: its fields are the program's one in-memory copy of the six settings.
class TOptionsFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TOptionsFrm(QWidget *parent = nullptr);
};

extern TOptionsFrm *OptionsFrm;
