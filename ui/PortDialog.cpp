#include "PortDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The settings file is Latin-1: another character would be written as "?" and name another path.
QString unwritableCharacter(const QString& path)
{
    const auto found = std::find_if(path.begin(), path.end(), [](QChar c) { return c.unicode() > 0xFF; });
    if (found == path.end())
        return {};
    // A character beyond the first plane is a surrogate pair: show it whole.
    if (found->isHighSurrogate() && found + 1 != path.end())
        return QString(found, 2);
    return QString(*found);
}

} // namespace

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
    // Wide enough for the longest entry and its marks, scroll bar included.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->verticalScrollBar()->sizeHint().width());
    // The port in use is the one marked; the technician goes on from there with the arrow keys.
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toString() == current)
            list->setCurrentRow(row);
    }

    auto* pathLabel = new QLabel(QStringLiteral("&Port:"), this);
    pathEdit = new QLineEdit(current, this);
    pathEdit->setObjectName(QStringLiteral("portEdit"));
    pathLabel->setBuddy(pathEdit);
    note = new QLabel(this);
    note->setObjectName(QStringLiteral("portNote"));
    note->setWordWrap(true);
    note->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(listLabel);
    layout->addWidget(list);
    layout->addWidget(pathLabel);
    layout->addWidget(pathEdit);
    layout->addWidget(note);
    layout->addWidget(buttons);
    // Down the dialog: the list (by-id names first), the path, then the buttons.
    setTabOrder(list, pathEdit);
    setTabOrder(pathEdit, buttons);

    connect(list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item || !item->data(Qt::UserRole).isValid())
            return;
        // Entering the list with the keyboard makes its first entry current without marking it;
        // marked, it is the one taken, and the arrow keys go on from it.
        item->setSelected(true);
        pathEdit->setText(item->data(Qt::UserRole).toString());
    });
    connect(list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (item->data(Qt::UserRole).isValid())
            accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // OK only with a path the settings file can hold.
    const auto updateOk = [this, buttons] {
        const QString character = unwritableCharacter(chosenPort());
        note->setText(character.isEmpty()
                          ? QString()
                          : QStringLiteral("The settings file cannot hold this path: \"%1\" is not a Latin-1 "
                                           "character. Rename the link or use another path to the port.")
                                .arg(character));
        note->setVisible(!character.isEmpty());
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!chosenPort().isEmpty() && character.isEmpty());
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
