/*
 * Lists the calibration records of one folder in a table and hands the chosen record's PDF, or the
 * folder itself, to the desktop. The folder is read once, while the dialog is being built; a
 * change of the filter text only picks again from that list, so a record written meanwhile does
 * not appear. Table rows and the filtered records behind them are rebuilt together in the same
 * order, and opening relies on that to get from a row to its record.
 */
#include "RecordListDialog.h"

#include "DesktopOpener.h"
#include "MessageBoxes.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int ListWidthCharacters = 120;
// Column numbers follow the order of the header labels, counted from 0: a column put in before
// "Device" moves these too.
constexpr int SerialColumn = 1;
constexpr int DeviceColumn = 3;
constexpr int ListHeightLines = 16;

} // namespace

// The parameter hides the member of the same name and has been moved from, so the records are read
// through this->folder. That needs folder declared before records in the class, since members are
// initialised in declaration order.
RecordListDialog::RecordListDialog(QString folder, QWidget* parent)
    : QDialog(parent), folder(std::move(folder)), records(listRecords(this->folder))
{
    setWindowTitle(QStringLiteral("Calibration records"));
    deviceFilter = new QLineEdit(this);
    deviceFilter->setObjectName(QStringLiteral("deviceFilter"));
    deviceFilter->setPlaceholderText(QStringLiteral("serial number or device text"));
    deviceFilter->setClearButtonEnabled(true);
    // Alt+F is the filter's, so the folder button has L.
    auto* filterLabel = new QLabel(QStringLiteral("&Filter:"), this);
    filterLabel->setBuddy(deviceFilter);

    recordList = new QTreeWidget(this);
    recordList->setObjectName(QStringLiteral("recordList"));
    recordList->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Serial number"),
                                 QStringLiteral("Kind"), QStringLiteral("Device"),
                                 QStringLiteral("Technician"), QStringLiteral("Verdict")});
    recordList->setRootIsDecorated(false);
    recordList->setUniformRowHeights(true);
    recordList->setAllColumnsShowFocus(true);
    recordList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Sized from the font: with characters 7 pixels wide on average, the list is at least 840
    // wide.
    recordList->setMinimumSize(fontMetrics().averageCharWidth() * ListWidthCharacters,
                               fontMetrics().lineSpacing() * ListHeightLines);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    openButton = buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::ActionRole);
    openButton->setObjectName(QStringLiteral("openButton"));
    QPushButton* folderButton =
        buttons->addButton(QStringLiteral("Show fo&lder"), QDialogButtonBox::ActionRole);
    folderButton->setObjectName(QStringLiteral("showFolderButton"));
    // Return opens the chosen record rather than closing the list.
    openButton->setDefault(true);
    openButton->setAutoDefault(true);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(deviceFilter, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(recordList, 1);
    layout->addWidget(buttons);

    connect(deviceFilter, &QLineEdit::textChanged, this, &RecordListDialog::showRecords);
    // Return reaches the default button "Open" from the list as well; a double click opens too.
    connect(recordList, &QTreeWidget::itemDoubleClicked, this, &RecordListDialog::openSelected);
    connect(openButton, &QPushButton::clicked, this, &RecordListDialog::openSelected);
    connect(folderButton, &QPushButton::clicked, this, &RecordListDialog::showFolder);
    // Close has the reject role, so its click arrives here as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Comes after the table and the Open button exist, because it fills the one and enables or
    // disables the other.
    showRecords();
    recordList->setFocus();
}

void RecordListDialog::showRecords()
{
    shown = recordsMatching(records, deviceFilter->text());
    recordList->clear();
    for (const RecordSummary& record : shown) {
        auto* item = new QTreeWidgetItem(
            recordList, {record.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), record.serial,
                         record.kind, record.device, record.technician, record.verdict});
        // The number a certificate quotes; the page is where Open leads.
        if (!record.recordNumber.isEmpty())
            item->setToolTip(SerialColumn, QStringLiteral("Record number ") + record.recordNumber);
        item->setToolTip(DeviceColumn, record.pdfFile());
    }
    // Clearing the table left no current row; taking the first lets Return open a record straight
    // after filtering.
    if (recordList->topLevelItemCount() > 0)
        recordList->setCurrentItem(recordList->topLevelItem(0));
    openButton->setEnabled(!shown.empty());
}

void RecordListDialog::openSelected()
{
    // Without a current item the index is -1 and nothing opens. Row 2 is shown[2] only while the
    // table keeps insertion order, so sorting by column would open the wrong record.
    const int index = recordList->indexOfTopLevelItem(recordList->currentItem());
    if (index < 0 || index >= static_cast<int>(shown.size()))
        return;
    const QString pdf = shown[static_cast<std::size_t>(index)].pdfFile();
    if (!openWithDesktop(QUrl::fromLocalFile(pdf)))
        errorBox(QStringLiteral("Cannot open ") + pdf);
}

void RecordListDialog::showFolder()
{
    if (!openWithDesktop(QUrl::fromLocalFile(folder)))
        errorBox(QStringLiteral("Cannot open ") + folder);
}
