#pragma once

#include <QMainWindow>

// The calibration window "Graph".
class TForm2 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

    // Asks about unsaved calibration data when the tool is closed.
    void CheckModified(bool& CanClose);
};
