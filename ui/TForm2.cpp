#include "TForm2.h"

TForm2::TForm2(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Graph"));
    resize(647, 461);
}

void TForm2::CheckModified(bool& /*CanClose*/)
{
}
