#pragma once

#include "CalibrationRecord.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

// "Save calibration record": what the technician tells about the calibration before its record
// is written. The device field comes first and has the focus; Return in a line is OK.
class RecordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RecordDialog(const RecordFields& initial, QWidget* parent = nullptr);

    RecordFields fields() const;

private:
    QLineEdit* deviceEdit;
    QLineEdit* technicianEdit;
    QLineEdit* referenceEdit;
    QLineEdit* referenceDueEdit;
    QPlainTextEdit* remarksEdit;
};
