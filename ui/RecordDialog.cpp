#include "RecordDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int RemarksVisibleLines = 4;
constexpr int FieldWidthCharacters = 40;

QLineEdit* lineEdit(const QString& text, const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    // Measured in the field's own font, so the minimum width grows with the font size.
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * FieldWidthCharacters);
    return edit;
}

} // namespace

RecordDialog::RecordDialog(const RecordFields& initial, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Save calibration record"));
    serialEdit = lineEdit(initial.serial, "serialEdit", this);
    serialEdit->setPlaceholderText(QStringLiteral("letters, digits, -, _ and ."));
    // One field for the kind of readings: a single stop for Tab and Up/Down to change it, the same
    // on every system (radio buttons take Tab differently on Windows).
    kindBox = new QComboBox(this);
    kindBox->setObjectName(QStringLiteral("kindBox"));
    kindBox->addItem(QStringLiteral("As found (before the new tables are in the device)"));
    kindBox->addItem(QStringLiteral("As left (after)"));
    kindBox->setCurrentIndex(initial.kind == RecordKind::AsLeft ? 1 : 0);
    deviceEdit = lineEdit(initial.device, "deviceEdit", this);
    deviceEdit->setPlaceholderText(QStringLiteral("the meter's info text"));
    technicianEdit = lineEdit(initial.technician, "technicianEdit", this);
    referenceEdit = lineEdit(initial.referenceInstrument, "referenceEdit", this);
    referenceDueEdit = lineEdit(initial.referenceDue, "referenceDueEdit", this);
    referenceDueEdit->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    remarksEdit = new QPlainTextEdit(initial.remarks, this);
    remarksEdit->setObjectName(QStringLiteral("remarksEdit"));
    // Tab leaves the remarks as it leaves the other fields; Return starts a new line in them.
    remarksEdit->setTabChangesFocus(true);
    remarksEdit->setFixedHeight(remarksEdit->fontMetrics().lineSpacing() * RemarksVisibleLines +
                                2 * remarksEdit->frameWidth() + 8);

    problemLabel = new QLabel(this);
    problemLabel->setObjectName(QStringLiteral("problemLabel"));
    problemLabel->setWordWrap(true);
    problemLabel->hide();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Serial number:"), serialEdit);
    form->addRow(QStringLiteral("Readin&gs:"), kindBox);
    form->addRow(QStringLiteral("De&vice:"), deviceEdit);
    form->addRow(QStringLiteral("&Technician:"), technicianEdit);
    form->addRow(QStringLiteral("&Reference instrument:"), referenceEdit);
    form->addRow(QStringLiteral("Calibration &due:"), referenceDueEdit);
    form->addRow(QStringLiteral("Re&marks:"), remarksEdit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problemLabel);
    layout->addWidget(buttons);
    // A complaint goes once the field it was about is being mended.
    for (QLineEdit* edit : {serialEdit, technicianEdit})
        connect(edit, &QLineEdit::textEdited, problemLabel, &QWidget::hide);
    // The unit awaiting its as-left record opens the dialog; another serial number typed in is
    // another unit, found as it is, unless the technician chose the kind himself.
    if (initial.kind == RecordKind::AsLeft && !initial.serial.isEmpty()) {
        connect(kindBox, &QComboBox::activated, this, [this] { kindChosen = true; });
        connect(serialEdit, &QLineEdit::textEdited, this, [this, unit = initial.serial](const QString& text) {
            if (!kindChosen)
                kindBox->setCurrentIndex(text.trimmed() == unit ? 1 : 0);
        });
    }
    serialEdit->setFocus();
}

void RecordDialog::accept()
{
    const RecordFields typed = fields();
    QString problem = serialNumberProblem(typed.serial);
    QLineEdit* field = serialEdit;
    if (problem.isEmpty() && typed.technician.isEmpty()) {
        problem = QStringLiteral("Technician is required");
        field = technicianEdit;
    }
    if (problem.isEmpty()) {
        QDialog::accept();
        return;
    }
    // In the dialog rather than in a box over it: the technician sees what to mend beside it.
    problemLabel->setText(problem);
    problemLabel->show();
    field->setFocus();
    field->selectAll();
}

RecordFields RecordDialog::fields() const
{
    RecordFields fields;
    fields.serial = serialEdit->text().trimmed();
    fields.kind = kindBox->currentIndex() == 1 ? RecordKind::AsLeft : RecordKind::AsFound;
    fields.device = deviceEdit->text().trimmed();
    fields.technician = technicianEdit->text().trimmed();
    fields.referenceInstrument = referenceEdit->text().trimmed();
    fields.referenceDue = referenceDueEdit->text().trimmed();
    fields.remarks = remarksEdit->toPlainText().trimmed();
    return fields;
}
