/*
 * Builds a form of four single-line fields and a multi-line remarks box, fills it from the given
 * record fields and reads it back trimmed. The constructor creates the widgets, lays them out and
 * wires OK and Cancel to accept and reject; fields() reads the current texts whenever it is
 * called. The entries are not checked here, so a caller gets them as typed, apart from the outer
 * blanks.
 */
#include "RecordDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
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
    deviceEdit = lineEdit(initial.device, "deviceEdit", this);
    deviceEdit->setPlaceholderText(QStringLiteral("serial number or the meter's info text"));
    technicianEdit = lineEdit(initial.technician, "technicianEdit", this);
    referenceEdit = lineEdit(initial.referenceInstrument, "referenceEdit", this);
    referenceDueEdit = lineEdit(initial.referenceDue, "referenceDueEdit", this);
    referenceDueEdit->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    remarksEdit = new QPlainTextEdit(initial.remarks, this);
    remarksEdit->setObjectName(QStringLiteral("remarksEdit"));
    // Tab leaves the remarks as it leaves the other fields; Return starts a new line in them.
    remarksEdit->setTabChangesFocus(true);
    // Four text lines, the frame above and below, and 8 spare pixels: a line spacing of 20 and a
    // frame of 1 give 80 + 2 + 8 = 90.
    remarksEdit->setFixedHeight(remarksEdit->fontMetrics().lineSpacing() * RemarksVisibleLines +
                                2 * remarksEdit->frameWidth() + 8);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Device:"), deviceEdit);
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
    layout->addWidget(buttons);
    deviceEdit->setFocus();
}

RecordFields RecordDialog::fields() const
{
    // The values go in by position, so their order must match that of RecordFields. Trimming keeps
    // the line breaks inside the remarks.
    return {deviceEdit->text().trimmed(), technicianEdit->text().trimmed(), referenceEdit->text().trimmed(),
            referenceDueEdit->text().trimmed(), remarksEdit->toPlainText().trimmed()};
}
