#pragma once

#include <QMainWindow>

// The main window. It hosts the command area and the work area of the program.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
};
