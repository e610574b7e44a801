// "Calibration records..." as the technician sees it: the serial number and kind beside the
// device, and one filter that finds a unit by its serial number or by its device text.
#include "RecordListDialog.h"
#include "Named.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The fields text is spliced in after the fixed ones, so it must be a non-empty run of JSON
// members with no comma at its end. The folder must end in a slash because the stem is appended
// directly. A failed open returns only from this helper, with the failure recorded.
void writeRecord(const QString& folder, const QString& stem, const QByteArray& fields)
{
    QFile file(folder + stem + QStringLiteral(".json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"technician\": \"Ann\", \"verdict\": \"PASS\", \"points\": [], " + fields + "}");
}

// Joins each row's cells with bars in display order, so one comparison checks order and content
// together. An empty cell still leaves its bar.
QStringList rows(const QTreeWidget& list)
{
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        QStringList cells;
        for (int column = 0; column < list.columnCount(); ++column)
            cells << list.topLevelItem(i)->text(column);
        texts << cells.join(QLatin1Char('|'));
    }
    return texts;
}

} // namespace

TEST(RecordListDialog, ShowsSerialNumberAndKindAndFiltersBySerialOrDevice)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/records/");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeRecord(folder, QStringLiteral("VELMIRA-20270104-090000"),
                "\"dateTime\": \"2027-01-04T09:00:00+01:00\", \"device\": \"VELMIRA PIC v1.0\", "
                "\"serial\": \"A-1001\", \"recordNumber\": \"A-1001-20270104-1\", \"kind\": \"As found\"");
    writeRecord(folder, QStringLiteral("VELMIRA-20270104-091000"),
                "\"dateTime\": \"2027-01-04T09:10:00+01:00\", \"device\": \"VELMIRA PIC v1.0\", "
                "\"serial\": \"A-1001\", \"recordNumber\": \"A-1001-20270104-2\", \"kind\": \"As left\"");
    // "a-100" in this device text is also how the serial number A-1001 begins when case is
    // ignored, so one typed text can match by either field.
    writeRecord(folder, QStringLiteral("Meter_B-20270105-080000"),
                "\"dateTime\": \"2027-01-05T08:00:00+01:00\", \"device\": \"Meter B a-100\", "
                "\"serial\": \"B-7\", \"recordNumber\": \"B-7-20270105-1\", \"kind\": \"As found\"");
    // A record of a version before serial numbers.
    writeRecord(folder, QStringLiteral("SN_2-20261231-230000"),
                "\"dateTime\": \"2026-12-31T23:00:00+01:00\", \"device\": \"SN 2\"");

    RecordListDialog dialog(folder);
    dialog.show();
    auto* list = named<QTreeWidget>(dialog, "recordList");
    auto* filter = named<QLineEdit>(dialog, "deviceFilter");
    auto* open = named<QPushButton>(dialog, "openButton");
    named<QPushButton>(dialog, "showFolderButton");

    QStringList headers;
    for (int column = 0; column < list->columnCount(); ++column)
        headers << list->headerItem()->text(column);
    EXPECT_EQ(headers, QStringList({"Date", "Serial number", "Kind", "Device", "Technician", "Verdict"}));
    EXPECT_EQ(filter->placeholderText(), QStringLiteral("serial number or device text"));
    QLabel* label = nullptr;
    // The label is found through its buddy, which is also what lets its Alt+F shortcut move the
    // focus to the filter.
    for (QLabel* candidate : dialog.findChildren<QLabel*>()) {
        if (candidate->buddy() == filter)
            label = candidate;
    }
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("&Filter:"));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The list must hold the focus first, or the check after Alt+F would pass without the shortcut
    // doing anything.
    ASSERT_TRUE(list->hasFocus());
    // Alt+F reaches the filter from the list, and again from there: a second control of the
    // same letter would take the focus in turn.
    QTest::keyClick(list, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(filter->hasFocus());
    QTest::keyClick(filter, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(filter->hasFocus());

    // Newest first. By file name SN_2 would stand between Meter_B and VELMIRA, so this order can
    // come only from the dates. The record without serial number and kind shows two empty cells.
    EXPECT_EQ(rows(*list), QStringList({"2027-01-05 08:00:00|B-7|As found|Meter B a-100|Ann|PASS",
                                        "2027-01-04 09:10:00|A-1001|As left|VELMIRA PIC v1.0|Ann|PASS",
                                        "2027-01-04 09:00:00|A-1001|As found|VELMIRA PIC v1.0|Ann|PASS",
                                        "2026-12-31 23:00:00|||SN 2|Ann|PASS"}));
    EXPECT_EQ(list->topLevelItem(1)->toolTip(1), QStringLiteral("Record number A-1001-20270104-2"));
    // The tooltip names the record's stem with .pdf, though the test writes only the .json.
    EXPECT_EQ(list->topLevelItem(1)->toolTip(3), folder + QStringLiteral("VELMIRA-20270104-091000.pdf"));
    EXPECT_TRUE(list->topLevelItem(3)->toolTip(1).isEmpty());

    // Matching ignores case and spaces around the typed text, but the space inside "sn 2" counts.
    // "C-1" matches nothing and covers the empty list.
    const struct
    {
        const char* typed;
        QStringList serials; // column "Serial number" of the rows shown, with the device for none
    } cases[] = {
        {"a-100", {"B-7", "A-1001", "A-1001"}}, // B-7 by its device text
        {" A-1001 ", {"A-1001", "A-1001"}},     {"sn 2", {"SN 2"}}, {"b-7", {"B-7"}}, {"C-1", {}},
    };
    for (const auto& c : cases) {
        // Typing adds to what the field holds, so without this the second case would search for
        // both texts run together.
        filter->clear();
        QTest::keyClicks(filter, QString::fromLatin1(c.typed));
        QStringList serials;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            // The old record has no serial number, so its device text stands in to identify the
            // row.
            serials << (item->text(1).isEmpty() ? item->text(3) : item->text(1));
        }
        EXPECT_EQ(serials, c.serials) << c.typed;
        EXPECT_EQ(open->isEnabled(), !c.serials.isEmpty()) << c.typed;
        // With no rows there is no first item to be current.
        if (!c.serials.isEmpty()) {
            EXPECT_EQ(list->currentItem(), list->topLevelItem(0)) << c.typed;
        }
    }
}
