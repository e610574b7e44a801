// Calibration records through the real windows, dialogs and boxes: a calibration read from a
// virtual meter with known channel errors, then "Save calibration record..." typed in as a
// technician would, and the files compared with the grid and with Generate's include files.
#include "CalGridView.h"
#include "CalibrationRecord.h"
#include "CalibrationWindow.h"
#include "DesktopOpener.h"
#include "EventLog.h"
#include "HostTool.h"
#include "Named.h"
#include "RealBoxes.h"
#include "RecordDialog.h"
#include "RecordList.h"
#include "ToolWindows.h"
#include "VirtualDevice.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The text the meter is expected to give to an Info request. The dialog and the JSON show it as it
// is; in a record's file name its blanks become underscores, as in "VELMIRA_PIC_v1.0-".
const QString MeterInfo = QStringLiteral("VELMIRA PIC v1.0");

// What saveRecord types into the dialog after the device, in tab order. Each entry of remarks is
// one line of the remarks field, and the JSON joins them with "\n".
struct Typed
{
    QString technician;
    QString reference;
    QString due;
    QStringList remarks;
};

class RecordBoxes : public ToolWindows
{
public:
    VirtualDevice device;

    void start(ChannelError adc1, const QByteArray& moreSettings = "Samples=2\r\n")
    {
        ASSERT_TRUE(device.isValid());
        ReferenceCurrent reference;
        reference.errors[0] = adc1;
        reference.errors[1] = {1.004, -2.0};
        reference.errors[2] = {1.0, 1.0};
        device.setReference(reference);
        device.start();
        StartWindows(QByteArray::fromStdString(device.slavePath()), false, "GridLines=6\r\n" + moreSettings);
        showGraph();
        graph->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(graph.get()));
        named<CalGridView>(*graph, "gridView")->setFocus();
        QApplication::processEvents();
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    // Types each current into the current row and reads the meter with Ctrl+R; the last row keeps
    // its default 34.1 A and 1023 counts, a typed point.
    void readRows(const std::vector<double>& currents)
    {
        for (const double amps : currents) {
            device.changeReference([amps](ReferenceCurrent& reference) { reference.amps = amps; });
            // The first key starts the cell's editor, which takes the others.
            for (const QChar c : QString::number(amps))
                QTest::keyClick(focus(), c.toLatin1());
            QTest::keyClick(focus(), Qt::Key_R, Qt::ControlModifier);
        }
    }
    QString recordsDir() const { return paths.dir + QStringLiteral("records/"); }
    QStringList recordFiles() const
    {
        // Hidden ones too, so a temporary file left behind shows; the list's index is no record's.
        QStringList names = QDir(recordsDir()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(recordIndexFileName());
        names.sort();
        return names;
    }
    // "Save calibration record..." filled in from the keyboard and confirmed with Return: the
    // serial number, the kind of readings (Down for "As left", Up for "As found"), then each
    // field after a Tab. What the dialog showed as it opened, and whether the serial number had
    // the focus.
    struct Opened
    {
        QString serial;
        bool asLeft = false;
        QString device;
        QString technician;
        bool serialFocused = false;
        QString problem; // the dialog's complaint when it stayed open; it is then cancelled
    };
    Opened saveRecord(RealBoxes& boxes, const QString& serial, const QString& device, const Typed& typed,
                      std::optional<RecordKind> kind = std::nullopt)
    {
        Opened opened;
        boxes.onDialog([&](QWidget* dialog) {
            auto* serialEdit = named<QLineEdit>(*dialog, "serialEdit");
            opened.serial = serialEdit->text();
            opened.asLeft = named<QComboBox>(*dialog, "kindBox")->currentIndex() == 1;
            opened.device = named<QLineEdit>(*dialog, "deviceEdit")->text();
            opened.technician = named<QLineEdit>(*dialog, "technicianEdit")->text();
            opened.serialFocused = dialog->focusWidget() == serialEdit;
            const auto replace = [](QWidget* edit, const QString& text) {
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(edit, Qt::Key_Delete);
                QTest::keyClicks(edit, text);
            };
            replace(serialEdit, serial);
            QTest::keyClick(serialEdit, Qt::Key_Tab);
            auto* kindBox = named<QComboBox>(*dialog, "kindBox");
            EXPECT_EQ(dialog->focusWidget(), kindBox) << "the kind follows the serial number";
            const bool asLeft = kindBox->currentIndex() == 1;
            if (kind && (*kind == RecordKind::AsLeft) != asLeft)
                QTest::keyClick(kindBox, asLeft ? Qt::Key_Up : Qt::Key_Down);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(dialog->focusWidget(), named<QLineEdit>(*dialog, "deviceEdit"));
            replace(dialog->focusWidget(), device);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            replace(dialog->focusWidget(), typed.technician);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            replace(dialog->focusWidget(), typed.reference);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            replace(dialog->focusWidget(), typed.due);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            QWidget* remarks = dialog->focusWidget();
            EXPECT_EQ(remarks, named<QPlainTextEdit>(*dialog, "remarksEdit"));
            for (qsizetype i = 0; i < typed.remarks.size(); ++i) {
                if (i > 0)
                    QTest::keyClick(remarks, Qt::Key_Return); // a new line, not OK
                QTest::keyClicks(remarks, typed.remarks[i]);
            }
            QTest::keyClick(remarks, Qt::Key_Tab, Qt::ShiftModifier);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            if (dialog->isVisible()) {
                auto* problem = named<QLabel>(*dialog, "problemLabel");
                opened.problem = problem->isVisible() ? problem->text() : QStringLiteral("(open, no problem shown)");
                // Everything typed is still there, and the field to mend has the focus.
                EXPECT_EQ(serialEdit->text(), serial);
                EXPECT_EQ(named<QLineEdit>(*dialog, "technicianEdit")->text(), typed.technician);
                EXPECT_EQ(named<QPlainTextEdit>(*dialog, "remarksEdit")->toPlainText(), typed.remarks.join('\n'));
                EXPECT_EQ(dialog->focusWidget(), typed.technician.isEmpty() && serialNumberProblem(serial).isEmpty()
                                                     ? named<QLineEdit>(*dialog, "technicianEdit")
                                                     : serialEdit);
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
            }
        });
        named<QAction>(*graph, "saveRecordAction")->trigger();
        return opened;
    }
    QByteArray readFile(const QString& name) const
    {
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }
    // The stem of the one record written, without its folder.
    QString onlyStem() const
    {
        const QStringList json = QDir(recordsDir()).entryList({QStringLiteral("*.json")}, QDir::Files);
        EXPECT_EQ(json.size(), 1) << json.join(' ').toStdString();
        return json.isEmpty() ? QString() : json.first().chopped(5);
    }
    static QString pdfText(const QString& pdf)
    {
        QString page;
        EXPECT_TRUE(runHostTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), hostPath(pdf), QStringLiteral("-")},
                                page))
            << page.toStdString();
        return page;
    }
    // Entries 0..34 of a channel's include file, back from sign and magnitude.
    QList<int> includeEntries(int channel) const
    {
        QList<int> entries;
        for (const QByteArray& line :
             readFile(paths.dir + QStringLiteral("corrtable%1.inc").arg(channel)).split('\n')) {
            if (line.startsWith("     retlw .") && entries.size() < 35) {
                const int code = line.mid(12).trimmed().toInt();
                entries << (code >= 128 ? 128 - code : code);
            }
        }
        return entries;
    }
    // The spreads "Read ADC values" logged for a row.
    static QStringList loggedSpreads(int row)
    {
        const QRegularExpression line(
            QStringLiteral("^Row %1 read: .*\\(spread (\\d+), (\\d+), (\\d+)\\)").arg(row));
        for (const QString& text : theEventLog().lines()) {
            const QRegularExpressionMatch match = line.match(text);
            if (match.hasMatch())
                return {match.captured(1), match.captured(2), match.captured(3)};
        }
        return {};
    }
};

// Shared by the tests. The two remarks exercise the multi-line field, and the "#" has to come
// through the settings file unquoted.
const Typed Ann{QStringLiteral("Ann Tester"),
                QStringLiteral("Fluke 8846A #12"),
                QStringLiteral("2027-03-01"),
                {QStringLiteral("as found"), QStringLiteral("no adjustment")}};

} // namespace

TEST_F(RecordBoxes, ACalibrationReadFromTheMeterIsRecordedWithTheGridsValuesAndGeneratesEntries)
{
    start({0.995, 2.0});
    readRows({0, 5, 10, 20, 30});
    RealBoxes boxes;
    const Opened opened = saveRecord(boxes, QStringLiteral("A-1001"), MeterInfo, Ann);
    ASSERT_TRUE(boxes.waitForBoxes(0));
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(opened.device, MeterInfo) << "taken from the meter's Info reply";
    EXPECT_TRUE(opened.serialFocused);
    EXPECT_EQ(opened.serial, QString()) << "the first unit";
    EXPECT_FALSE(opened.asLeft);
    // Rows 1-5 came from the meter; row 6 still holds the grid's full-scale default.
    EXPECT_EQ(theEventLog().lines().filter(QStringLiteral("Row 6 still holds the default 34.1 A")).size(), 1);

    const QString stem = onlyStem();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(stem.startsWith(QStringLiteral("A-1001-") + today)) << stem.toStdString();
    EXPECT_EQ(recordFiles(), QStringList({stem + ".csv", stem + ".json", stem + ".pdf"}));
    QStringList tables = QDir(recordsDir() + stem).entryList(QDir::Files);
    tables.sort();
    EXPECT_EQ(tables, QStringList({"corrtable1.inc", "corrtable2.inc", "corrtable3.inc", "velmira1.inc",
                                   "velmira2.inc", "velmira3.inc"}));

    // Every line of the CSV against the grid's cells and the spreads the reads logged.
    const QList<QByteArray> lines = readFile(recordsDir() + stem + ".csv").split('\n');
    ASSERT_EQ(lines.size(), 8); // header, six points, the empty rest after the last CR LF
    EXPECT_EQ(lines[0],
              "Row,I/A,ADC1,ADC2,ADC3,Spread1,Spread2,Spread3,Deviation1/A,Deviation2/A,Deviation3/A,"
              "Within1,Within2,Within3,Serial,Record number,Kind\r");
    const CalGrid& grid = graph->grid();
    for (int row = 1; row <= 6; ++row) {
        const QStringList fields = QString::fromUtf8(lines[row].chopped(1)).split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 17) << row;
        EXPECT_EQ(fields.mid(14), QStringList({"A-1001", "A-1001-" + today + "-1", "As found"}));
        EXPECT_EQ(fields[0].toInt(), row);
        const double amps = QString(grid.cell(2, row)).remove(QLatin1Char(' ')).toDouble();
        EXPECT_DOUBLE_EQ(fields[1].toDouble(), amps) << row;
        const QStringList spreads = loggedSpreads(row);
        for (int channel = 0; channel < 3; ++channel) {
            const int reading = grid.cell(3 + channel, row).trimmed().toInt();
            EXPECT_EQ(fields[2 + channel].toInt(), reading) << row;
            EXPECT_EQ(fields[5 + channel], row == 6 ? QString() : spreads.value(channel, QStringLiteral("?")))
                << row;
            const double deviation = reading * 34.1 / 1023 - amps;
            EXPECT_EQ(fields[8 + channel], QString::asprintf("%.3f", deviation + 0.0))
                << row << " ADC" << channel + 1;
            EXPECT_EQ(fields[11 + channel],
                      std::fabs(deviation) <= 0.5 ? QStringLiteral("yes") : QStringLiteral("no"));
        }
    }

    const QJsonObject json = QJsonDocument::fromJson(readFile(recordsDir() + stem + ".json")).object();
    EXPECT_EQ(json.value("serial").toString(), QStringLiteral("A-1001"));
    EXPECT_EQ(json.value("recordNumber").toString(), "A-1001-" + today + "-1");
    EXPECT_EQ(json.value("kind").toString(), QStringLiteral("As found"));
    EXPECT_EQ(json.value("device").toString(), MeterInfo);
    EXPECT_EQ(json.value("technician").toString(), Ann.technician);
    EXPECT_EQ(json.value("referenceInstrument").toString(), Ann.reference);
    EXPECT_EQ(json.value("referenceDue").toString(), Ann.due);
    EXPECT_EQ(json.value("remarks").toString(), QStringLiteral("as found\nno adjustment"));
    EXPECT_EQ(json.value("verdict").toString(), QStringLiteral("PASS"));
    EXPECT_EQ(json.value("settings").toObject().value("Samples").toInt(), 2);
    EXPECT_TRUE(QDateTime::fromString(json.value("dateTime").toString(), Qt::ISODate).isValid());
    EXPECT_TRUE(json.value("dateTime").toString().contains(QRegularExpression("[+-]\\d\\d:\\d\\d$")));

    // The entries in the JSON are those Generate writes into the include files.
    named<QAction>(*graph, "correctionTablesAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(3)) << boxes.texts().join('|').toStdString();
    const QJsonArray channels = json.value("channels").toArray();
    for (int channel = 0; channel < 3; ++channel) {
        QList<int> recorded;
        for (const QJsonValue entry : channels[channel].toObject().value("corrections").toArray())
            recorded << entry.toInt();
        EXPECT_EQ(recorded, includeEntries(channel + 1)) << "ADC" << channel + 1;
    }
    // The unit's own tables are the bytes Generate wrote beside the program.
    for (const QString& name : tables)
        EXPECT_EQ(readFile(recordsDir() + stem + QLatin1Char('/') + name), readFile(paths.dir + name))
            << name.toStdString();

    const QString page = pdfText(recordsDir() + stem + ".pdf");
    EXPECT_TRUE(page.contains(MeterInfo));
    EXPECT_TRUE(page.contains("Record A-1001-" + today + "-1, page 1 of 1")) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("PASS")));
    EXPECT_TRUE(page.contains(Ann.technician));
    for (const auto& [row, current] :
         {std::pair{1, "0"}, {2, "5"}, {3, "10"}, {4, "20"}, {5, "30"}, {6, "34.1"}}) {
        const QRegularExpression line(QStringLiteral("^\\s*%1\\s+%2\\s").arg(row).arg(QLatin1String(current)),
                                      QRegularExpression::MultilineOption);
        EXPECT_TRUE(page.contains(line)) << current << " A\n" << page.toStdString();
    }

    // The fields worth keeping are in the settings file, as 8-bit text with CR LF, and come back.
    EXPECT_TRUE(readFile(paths.dir + "velmira.ini")
                    .contains("[record]\r\nTechnician=Ann Tester\r\nReferenceInstrument=Fluke 8846A #12\r\n"
                              "ReferenceDue=2027-03-01\r\n"));
    // The serial number stays for the unit's as-left record.
    const Opened again = saveRecord(boxes, QStringLiteral("A-1001"), MeterInfo, Ann);
    EXPECT_EQ(again.technician, Ann.technician);
    EXPECT_EQ(again.device, MeterInfo);
    EXPECT_EQ(again.serial, QStringLiteral("A-1001"));
    EXPECT_TRUE(again.asLeft);
}

TEST_F(RecordBoxes, AChannelReadingLowIsRecordedAsFailWithItsPointsMarked)
{
    // ADC1 reads 3 % low: 0.6 A low at 20 A and 0.9 A low at 30 A.
    start({0.97, 0.0});
    readRows({0, 5, 10, 20, 30});
    RealBoxes boxes;
    saveRecord(boxes, QStringLiteral("SN-4711"), QStringLiteral("SN 4711"), Ann);
    ASSERT_TRUE(boxes.waitForBoxes(0));
    const QString stem = onlyStem();
    EXPECT_TRUE(stem.startsWith(QStringLiteral("SN-4711-")));

    const QJsonObject json = QJsonDocument::fromJson(readFile(recordsDir() + stem + ".json")).object();
    EXPECT_EQ(json.value("verdict").toString(), QStringLiteral("FAIL"));
    EXPECT_EQ(json.value("pointsOutside").toInt(), 2);
    EXPECT_EQ(json.value("channels").toArray()[0].toObject().value("verdict").toString(),
              QStringLiteral("FAIL"));
    EXPECT_EQ(json.value("channels").toArray()[1].toObject().value("verdict").toString(),
              QStringLiteral("PASS"));

    const QList<QByteArray> lines = readFile(recordsDir() + stem + ".csv").split('\n');
    EXPECT_TRUE(lines[4].startsWith("4,20,582,")) << lines[4].toStdString();
    EXPECT_TRUE(lines[4].contains(",-0.600,0.000,0.033,no,yes,yes,SN-4711,")) << lines[4].toStdString();
    EXPECT_TRUE(lines[5].contains(",no,yes,yes,SN-4711,")) << lines[5].toStdString();

    const QString page = pdfText(recordsDir() + stem + ".pdf");
    EXPECT_TRUE(page.contains(QStringLiteral("FAIL (2 points outside)"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("-0.600*")));
    EXPECT_TRUE(page.contains(QStringLiteral("SN 4711")));
}

// A batch as a technician works through it: a unit as found, its new tables in, read again and
// filed as left beside the as-found record; then the next unit, whose serial number starts empty.
TEST_F(RecordBoxes, AUnitIsFiledAsFoundThenAsLeftAndTheNextUnitStartsAfresh)
{
    start({0.97, 0.0});
    const std::vector<double> currents{0, 5, 10, 20, 30};
    readRows(currents);
    RealBoxes boxes;
    saveRecord(boxes, QStringLiteral("A-1001"), MeterInfo, Ann);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString foundNumber = QStringLiteral("A-1001-") + today + QStringLiteral("-1");
    EXPECT_TRUE(graph->statusBar()->currentMessage().startsWith(QStringLiteral("Record ") + foundNumber))
        << graph->statusBar()->currentMessage().toStdString();

    // The tables are in the unit now: it reads true. The same rows are read again from the top.
    device.changeReference([](ReferenceCurrent& reference) { reference.errors[0] = {1.0, 0.0}; });
    graph->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(graph.get()));
    named<CalGridView>(*graph, "gridView")->setFocus();
    for (std::size_t i = 0; i < currents.size(); ++i)
        QTest::keyClick(focus(), Qt::Key_Up);
    for (const double amps : currents) {
        device.changeReference([amps](ReferenceCurrent& reference) { reference.amps = amps; });
        QTest::keyClick(focus(), Qt::Key_R, Qt::ControlModifier);
    }
    const Opened asLeft = saveRecord(boxes, QStringLiteral("A-1001"), MeterInfo, Ann);
    EXPECT_EQ(asLeft.serial, QStringLiteral("A-1001"));
    EXPECT_TRUE(asLeft.asLeft);
    const QString leftNumber = QStringLiteral("A-1001-") + today + QStringLiteral("-2");
    const QString written = graph->statusBar()->currentMessage();
    EXPECT_TRUE(written.startsWith(QStringLiteral("Record ") + leftNumber + QStringLiteral(" written: ") + recordsDir() +
                                   QStringLiteral("A-1001-")))
        << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral(".pdf (as left of ") + foundNumber + QLatin1Char(')')))
        << written.toStdString();

    // The next unit: an empty serial number and "As found"; asked to be as left, it stands alone.
    const Opened next = saveRecord(boxes, QStringLiteral("A-1002"), MeterInfo, Ann, RecordKind::AsLeft);
    EXPECT_EQ(next.serial, QString());
    EXPECT_FALSE(next.asLeft);
    EXPECT_TRUE(graph->statusBar()->currentMessage().contains(QStringLiteral("(no as-found record of A-1002: saved alone)")))
        << graph->statusBar()->currentMessage().toStdString();
    ASSERT_TRUE(boxes.waitForBoxes(0));
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.texts().join('|').toStdString();

    QMap<QString, QJsonObject> byNumber;
    QMap<QString, QString> stemOf;
    for (const QString& name : QDir(recordsDir()).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QJsonObject json = QJsonDocument::fromJson(readFile(recordsDir() + name)).object();
        byNumber.insert(json.value("recordNumber").toString(), json);
        stemOf.insert(json.value("recordNumber").toString(), recordsDir() + name.chopped(5));
    }
    const QString otherNumber = QStringLiteral("A-1002-") + today + QStringLiteral("-1");
    ASSERT_EQ(byNumber.keys(), QStringList({foundNumber, leftNumber, otherNumber}));
    EXPECT_EQ(byNumber[foundNumber].value("kind").toString(), QStringLiteral("As found"));
    EXPECT_EQ(byNumber[foundNumber].value("verdict").toString(), QStringLiteral("FAIL"));
    const QJsonObject left = byNumber[leftNumber];
    EXPECT_EQ(left.value("kind").toString(), QStringLiteral("As left"));
    EXPECT_EQ(left.value("verdict").toString(), QStringLiteral("PASS"));
    EXPECT_EQ(left.value("asFound").toObject().value("recordNumber").toString(), foundNumber);
    EXPECT_EQ(left.value("asFound").toObject().value("points"), byNumber[foundNumber].value("points"));
    EXPECT_TRUE(byNumber[otherNumber].value("asFound").isNull());

    const QString page = pdfText(stemOf[leftNumber] + QStringLiteral(".pdf"));
    EXPECT_TRUE(page.contains(QStringLiteral("As found: FAIL (2 points outside)"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("As left: PASS")));
    EXPECT_TRUE(page.contains(QStringLiteral("-0.600*"))) << "the as-found deviation, marked";
    EXPECT_TRUE(pdfText(stemOf[otherNumber] + QStringLiteral(".pdf"))
                    .contains(QStringLiteral("no as-found record of this serial number")));
}

// The dialog for the unit awaiting its as-left record: another serial number typed is another unit
// (as found) unless the kind was chosen; a complaint goes once its field is being mended.
TEST(RecordDialogKind, FollowsTheSerialNumberUntilChosenAndTheComplaintGoesWhenMended)
{
    RecordFields initial;
    initial.serial = QStringLiteral("A-1001");
    initial.kind = RecordKind::AsLeft;
    RecordDialog dialog(initial);
    dialog.show();
    auto* serial = named<QLineEdit>(dialog, "serialEdit");
    auto* kind = named<QComboBox>(dialog, "kindBox");
    auto* problem = named<QLabel>(dialog, "problemLabel");
    const auto retype = [serial](const QString& text) {
        QTest::keyClick(serial, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(serial, text);
    };
    EXPECT_EQ(kind->currentIndex(), 1);
    retype(QStringLiteral("A-1002"));
    EXPECT_EQ(dialog.fields().kind, RecordKind::AsFound);
    retype(QStringLiteral("A-1001"));
    EXPECT_EQ(dialog.fields().kind, RecordKind::AsLeft);

    // OK without a technician: said in the dialog, which stays; typing there takes the complaint away.
    QTest::keyClick(serial, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->text(), QStringLiteral("Technician is required"));
    QTest::keyClicks(named<QLineEdit>(dialog, "technicianEdit"), QStringLiteral("Ann"));
    EXPECT_FALSE(problem->isVisible());

    // Chosen by hand, the kind stays whatever serial number is typed.
    QTest::keyClick(kind, Qt::Key_Up);
    retype(QStringLiteral("A-1003"));
    retype(QStringLiteral("A-1001"));
    EXPECT_EQ(dialog.fields().kind, RecordKind::AsFound);
    QTest::keyClick(serial, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(RecordBoxes, BadInputIsRefusedWithItsBoxAndWritesNothing)
{
    start({1.0, 0.0});
    RealBoxes boxes;

    // Cancel: no record, no folder, nothing remembered.
    named<QAction>(*graph, "saveRecordAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(0));
    EXPECT_EQ(boxes.dialogsSeen, 1);
    EXPECT_FALSE(QFileInfo::exists(recordsDir()));

    // A serial number that cannot go into a record, or no technician: the dialog says which and
    // keeps what was typed; nothing is written and no box opens.
    const QString onlyThese = QStringLiteral("Serial number may hold only letters, digits, \"-\", \"_\" and \".\": ");
    const struct
    {
        QString serial;
        Typed typed;
        QString problem;
    } refused[] = {
        {QString(), Ann, QStringLiteral("Serial number is required")},
        {QStringLiteral("SN 1"), Ann, onlyThese + QStringLiteral("\" \" is not allowed")},
        {QStringLiteral("SN/1"), Ann, onlyThese + QStringLiteral("\"/\" is not allowed")},
        {QStringLiteral("SN-1"), Typed{QString(), Ann.reference, Ann.due, Ann.remarks},
         QStringLiteral("Technician is required")},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(saveRecord(boxes, c.serial, QStringLiteral("SN 1"), c.typed).problem, c.problem)
            << c.serial.toStdString();
        ASSERT_TRUE(boxes.waitForBoxes(0));
    }
    EXPECT_EQ(boxes.dialogsSeen, 5);
    EXPECT_FALSE(QFileInfo::exists(recordsDir()));

    // A file where the records folder belongs: root cannot write there either.
    QFile blocker(paths.dir + QStringLiteral("records"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(saveRecord(boxes, QStringLiteral("SN-1"), QStringLiteral("SN 1"), Ann).problem, QString());
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_EQ(boxes.seen.last().title, QStringLiteral("Error"));
    EXPECT_EQ(boxes.seen.last().text, recordsDir() + QStringLiteral(": Not a directory"));
    EXPECT_FALSE(readFile(paths.dir + "velmira.ini").contains("[record]"));
    EXPECT_EQ(theEventLog().lines().filter(QStringLiteral("Calibration record not written: ") + recordsDir() +
                                           QStringLiteral(": Not a directory")).size(),
              1);
    ASSERT_TRUE(blocker.remove());
    // What was typed is offered again by the next try.
    QStringList offered;
    boxes.onDialog([&offered](QWidget* dialog) {
        for (const char* name : {"serialEdit", "deviceEdit", "technicianEdit", "referenceEdit"})
            offered << named<QLineEdit>(*dialog, name)->text();
        offered << named<QPlainTextEdit>(*dialog, "remarksEdit")->toPlainText();
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
    });
    named<QAction>(*graph, "saveRecordAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_EQ(offered, QStringList({"SN-1", "SN 1", Ann.technician, Ann.reference, Ann.remarks.join('\n')}));

    // A reading the graph cannot read: its error, and no dialog.
    graph->grid().setCell(3, 1, QStringLiteral("1 2 "));
    named<QAction>(*graph, "saveRecordAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(2));
    EXPECT_EQ(boxes.seen.last().text, QStringLiteral("'1 2' is not a valid integer value"));
    EXPECT_EQ(boxes.dialogsSeen, 7);

    // No point left: refused.
    graph->grid().setCell(3, 1, QString());
    for (int col = 3; col <= 5; ++col)
        graph->grid().setCell(col, 6, QString());
    named<QAction>(*graph, "saveRecordAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(3));
    EXPECT_EQ(boxes.seen.last().text,
              QStringLiteral("No calibration points: a record needs a reference current with a reading."));
    EXPECT_EQ(boxes.dialogsSeen, 7);
    EXPECT_FALSE(QFileInfo::exists(recordsDir()));
}

TEST_F(RecordBoxes, AMeterThatDoesNotAnswerLeavesTheDeviceForTypingWithoutABox)
{
    start({1.0, 0.0});
    readRows({0});
    device.stop(); // unplugged with the port still open
    RealBoxes boxes;
    const Opened opened = saveRecord(boxes, QStringLiteral("SN-7"), QStringLiteral("SN 7"), Ann);
    ASSERT_TRUE(boxes.waitForBoxes(0));
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(opened.device, QString());
    EXPECT_TRUE(onlyStem().startsWith(QStringLiteral("SN-7-")));
}

TEST_F(RecordBoxes, TheListShowsRecordsNewestFirstFiltersBySerialOrDeviceAndOpensThem)
{
    start({1.0, 0.0});
    QList<QUrl> opened;
    bool openerWorks = true;
    setUrlOpener([&](const QUrl& url) {
        opened << url;
        return openerWorks;
    });
    const auto restore = qScopeGuard([] { setUrlOpener({}); });

    // The port was never opened: the device is typed. A unit's two records may fall into one
    // second; each keeps its own stem.
    RealBoxes boxes;
    saveRecord(boxes, QStringLiteral("SN-1"), QStringLiteral("Meter A"), Ann);
    saveRecord(boxes, QStringLiteral("SN-1"), QStringLiteral("Meter A"), Ann);
    QTest::qWait(1100);
    saveRecord(boxes, QStringLiteral("B-7"), QStringLiteral("Meter B"), Ann);
    ASSERT_TRUE(boxes.waitForBoxes(0));
    ASSERT_EQ(recordFiles().size(), 9) << recordFiles().join(' ').toStdString();

    QStringList shown, filtered, byDevice;
    QString pdfOfFirst;
    QString numberOfFirst;
    boxes.onDialog([&](QWidget* dialog) {
        auto* list = named<QTreeWidget>(*dialog, "recordList");
        const auto texts = [list](QStringList& into) {
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QStringList columns;
                for (int column = 1; column < list->columnCount(); ++column)
                    columns << list->topLevelItem(i)->text(column);
                into << columns.join('|');
            }
        };
        texts(shown);
        pdfOfFirst = list->topLevelItem(0)->toolTip(3);
        numberOfFirst = list->topLevelItem(0)->toolTip(1);
        QTest::keyClick(list, Qt::Key_Return); // opens the newest
        auto* filter = named<QLineEdit>(*dialog, "deviceFilter");
        QTest::keyClicks(filter, QStringLiteral("sn-"));
        texts(filtered);
        QTest::keyClick(filter, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(filter, QStringLiteral("meter b"));
        texts(byDevice);
        QTest::keyClick(filter, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(filter, QStringLiteral("sn-1"));
        QTest::mouseClick(named<QPushButton>(*dialog, "showFolderButton"), Qt::LeftButton);
        // The box of a failed opening is answered while this action is over; then Escape
        // closes the list.
        QTimer::singleShot(0, dialog, [&openerWorks, dialog] {
            openerWorks = false;
            QTest::mouseClick(named<QPushButton>(*dialog, "openButton"), Qt::LeftButton);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    });
    named<QAction>(*graph, "recordsAction")->trigger();
    ASSERT_TRUE(boxes.waitForBoxes(1));

    // The unit's second record was offered as its as-left one.
    const QStringList sn1{"SN-1|As left|Meter A|Ann Tester|PASS", "SN-1|As found|Meter A|Ann Tester|PASS"};
    EXPECT_EQ(shown, QStringList{"B-7|As found|Meter B|Ann Tester|PASS"} + sn1);
    EXPECT_EQ(filtered, sn1);
    EXPECT_EQ(byDevice, QStringList{"B-7|As found|Meter B|Ann Tester|PASS"});
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    EXPECT_EQ(numberOfFirst, QStringLiteral("Record number B-7-") + today + QStringLiteral("-1"));
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(pdfOfFirst));
    EXPECT_TRUE(pdfOfFirst.startsWith(recordsDir() + QStringLiteral("B-7-"))) << pdfOfFirst.toStdString();
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(recordsDir()));
    EXPECT_TRUE(opened[2].toLocalFile().startsWith(recordsDir() + QStringLiteral("SN-1-")));
    EXPECT_EQ(boxes.seen.last().text, QStringLiteral("Cannot open ") + opened[2].toLocalFile());
}
