#pragma once

#include "SerialPortList.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;

// "Select port": the ports found the way --list-ports finds them (nothing is opened to list them),
// the console and the ports this account may not open marked, and a line for a typed path. The
// chosen path is what goes into port= of the settings file.
class PortDialog : public QDialog
{
    Q_OBJECT

public:
    PortDialog(const QList<SerialPortEntry>& ports, const QString& current, QWidget* parent = nullptr);

    QString chosenPort() const;

private:
    QListWidget* list = nullptr;
    QLineEdit* pathEdit = nullptr;
    QLabel* note = nullptr; // why OK is refused
};
