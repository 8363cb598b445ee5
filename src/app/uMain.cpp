#include "uMain.h"

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Zandrel"));
    resize(1024, 700);
}
