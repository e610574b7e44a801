#pragma once

#include "RecordList.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;

// "Calibration records": the records in the records folder, newest first, narrowed by serial
// number or device; "Open" shows a record's page in the desktop's viewer, "Show folder" the
// folder itself.
class RecordListDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RecordListDialog(QString folder, QWidget* parent = nullptr);

private:
    void showRecords();
    void openSelected();
    void showFolder();

    QString folder;
    std::vector<RecordSummary> records;
    std::vector<RecordSummary> shown;
    QLineEdit* deviceFilter;
    QTreeWidget* recordList;
    QPushButton* openButton;
};
