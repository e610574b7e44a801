#pragma once

#include "CalibrationRecord.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QComboBox;

// "Save calibration record": what the technician tells about the calibration before its record
// is written. The serial number comes first and has the focus; Return in a line is OK. OK with
// a serial number that cannot go into a record, or without a technician, says which in the
// dialog and keeps it open with everything typed.
class RecordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RecordDialog(const RecordFields& initial, QWidget* parent = nullptr);

    RecordFields fields() const;
    void accept() override;

private:
    QLineEdit* serialEdit;
    QComboBox* kindBox;
    QLineEdit* deviceEdit;
    QLineEdit* technicianEdit;
    QLineEdit* referenceEdit;
    QLineEdit* referenceDueEdit;
    QPlainTextEdit* remarksEdit;
    QLabel* problemLabel;
    bool kindChosen = false; // the technician picked the kind of readings himself
};
