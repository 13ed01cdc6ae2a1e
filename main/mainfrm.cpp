#include "main/mainfrm.h"

TMainFrm *MainFrm = nullptr;

TMainFrm::TMainFrm(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Brackenscribe"));
}

void TMainFrm::UpdateForm()
{
}
