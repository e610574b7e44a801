// "Select port" as the technician meets it with the keyboard at the dialog's own size.
#include "PortDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QList<SerialPortEntry> Ports = {
    {QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"),
     QStringLiteral("-> /dev/ttyUSB0")},
    {QStringLiteral("/dev/ttyAMA0"), QStringLiteral("UART 16550A, I/O 0x3F8, IRQ 4"), true, true},
    {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("USB serial adapter, driver ftdi_sio")},
};

struct Shown
{
    PortDialog dialog;
    QListWidget* list;
    QLineEdit* edit;
    explicit Shown(const QString& current)
        : dialog(Ports, current), list(dialog.findChild<QListWidget*>(QStringLiteral("portList"))),
          edit(dialog.findChild<QLineEdit*>(QStringLiteral("portEdit")))
    {
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
};

} // namespace

// Every entry, its marks included, is readable whole at the dialog's own size.
TEST(PortDialog, NoEntryIsCut)
{
    Shown shown(QStringLiteral("/dev/pts/3"));
    const int room = shown.list->viewport()->width();
    for (int row = 0; row < shown.list->count(); ++row) {
        const QString text = shown.list->item(row)->text();
        EXPECT_LE(shown.list->fontMetrics().horizontalAdvance(text), room) << text.toStdString();
    }
    EXPECT_TRUE(shown.list->item(1)->text().endsWith(QStringLiteral("(no access)")));
}

// Into the list with the keyboard, the first entry (the adapter's stable by-id name) is the one
// marked and taken; the arrow keys go on from it.
TEST(PortDialog, TheKeyboardReachesTheByIdEntryFirst)
{
    Shown shown(QStringLiteral("/dev/pts/3"));
    ASSERT_EQ(QApplication::focusWidget(), shown.edit);
    EXPECT_EQ(shown.dialog.chosenPort(), QStringLiteral("/dev/pts/3"));
    QTest::keyClick(shown.edit, Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), shown.list);
    EXPECT_TRUE(shown.list->item(0)->isSelected());
    EXPECT_EQ(shown.dialog.chosenPort(), Ports[0].path);
    QTest::keyClick(shown.list, Qt::Key_Down);
    EXPECT_EQ(shown.dialog.chosenPort(), Ports[1].path);
    QTest::keyClick(shown.list, Qt::Key_Up);
    EXPECT_EQ(shown.dialog.chosenPort(), Ports[0].path);

    // The port in use is marked at the start.
    Shown inUse(Ports[2].path);
    EXPECT_TRUE(inUse.list->item(2)->isSelected());
    EXPECT_EQ(inUse.dialog.chosenPort(), Ports[2].path);
}
