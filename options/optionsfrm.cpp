#include "options/optionsfrm.h"

TOptionsFrm *OptionsFrm = nullptr;

TOptionsFrm::TOptionsFrm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Options"));
}
