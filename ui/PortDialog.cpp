#include "PortDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

PortDialog::PortDialog(const QList<SerialPortEntry>& ports, const QString& current, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select port"));
    auto* layout = new QVBoxLayout(this);

    auto* listLabel = new QLabel(QStringLiteral("Ports found:"), this);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("portList"));
    for (const SerialPortEntry& port : ports) {
        QString text = port.path + QStringLiteral("  ") + port.description;
        if (port.systemConsole)
            text += QStringLiteral(" (system console)");
        if (port.noAccess)
            text += QStringLiteral(" (no access)");
        auto* item = new QListWidgetItem(text, list);
        item->setData(Qt::UserRole, port.path);
    }
    if (ports.isEmpty())
        (new QListWidgetItem(QStringLiteral("no serial ports found"), list))->setFlags(Qt::NoItemFlags);
    listLabel->setBuddy(list);

    auto* pathLabel = new QLabel(QStringLiteral("&Port:"), this);
    pathEdit = new QLineEdit(current, this);
    pathEdit->setObjectName(QStringLiteral("portEdit"));
    pathLabel->setBuddy(pathEdit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(listLabel);
    layout->addWidget(list);
    layout->addWidget(pathLabel);
    layout->addWidget(pathEdit);
    layout->addWidget(buttons);

    connect(list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item && item->data(Qt::UserRole).isValid())
            pathEdit->setText(item->data(Qt::UserRole).toString());
    });
    connect(list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item->data(Qt::UserRole).isValid())
            accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // OK only with a path to write.
    const auto updateOk = [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!chosenPort().isEmpty());
    };
    connect(pathEdit, &QLineEdit::textChanged, this, updateOk);
    updateOk();
    pathEdit->setFocus();
    pathEdit->selectAll();
}

QString PortDialog::chosenPort() const
{
    return pathEdit->text().trimmed();
}
