// What a calibration record says about the grid: its points, deviations and verdict, the CSV and
// JSON written from it, the correction entries beside Generate's, and its page.
#include "CalibrationRecord.h"
#include "AppError.h"
#include "GenerateOnGrid.h"
#include "DeviceInfoText.h"
#include "Deviation.h"
#include "GridPoints.h"
#include "GridRows.h"
#include "HostTool.h"
#include "ProgramPaths.h"
#include "QtPrinters.h"
#include "RecordCsv.h"
#include "RecordJson.h"
#include "RecordPdf.h"
#include "RecordingUserInterface.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Typed rows and one row read from the meter; a row without current, one without readings, one
// with a single channel; ADC1 exactly on the limit at 0 A and ADC2 just beyond it at 10 A.
CalGrid fixtureGrid()
{
    // Cell text keeps its padding, as "15  " here, and the expected CSV shows it read as 15. The
    // scale behind the expected deviations is 30 counts per ampere: 316 counts stand for 10.533 A,
    // which is 0.533 A too high at 10 A. The last row is the top of the scale, 1023 / 30 = 34.1 A,
    // so it deviates by nothing.
    return gridOf({{"0.0", "15  ", "0   ", "5   "},
                   {"10.0", "300 ", "316 ", "299 "},
                   {"  .  ", "12  ", "", ""},
                   {"20.0", "", "", ""},
                   {"30.0", "", "900 ", ""},
                   {"34.1", "1023", "1023", "1023"}});
}

// Keyed by grid row, counted from 1. The averages repeat the numbers in that row's cells, so the
// row differs from the typed ones only in having spreads. The three spreads differ from each other
// so that swapped channels would show.
QMap<int, PhaseReadings> fixtureReadings()
{
    PhaseReadings row2{};
    row2[0].average = 300;
    row2[0].spread = 1;
    row2[1].average = 316;
    row2[1].spread = 2;
    row2[2].average = 299;
    row2[2].spread = 3;
    return {{2, row2}};
}

// makeRecord derives the points and verdicts from the grid and readings; the rest is filled in by
// hand afterwards. Kind and settle time are left at their defaults, which the exports show as "As
// found" and as no Settle key.
CalibrationRecord fixtureRecord()
{
    CalGrid grid = fixtureGrid();
    CalibrationRecord record = makeRecord(grid, fixtureReadings());
    record.fields.serial = QStringLiteral("SN-4711");
    record.fields.device = QStringLiteral("SN 4711");
    record.fields.technician = QStringLiteral("Ann Tester");
    record.fields.referenceInstrument = QStringLiteral("Fluke 8846A #12");
    record.fields.referenceDue = QStringLiteral("2027-03-01");
    record.fields.remarks = QStringLiteral("first line\nsecond line");
    record.recordNumber = QStringLiteral("SN-4711-20261216-1");
    // A fixed offset of one hour, not local time, so that the expected "+01:00" is the same on
    // every machine.
    record.taken = QDateTime(QDate(2026, 12, 16), QTime(3, 4, 5), Qt::OffsetFromUTC, 3600);
    record.programName = QStringLiteral("velmira");
    record.programVersion = QStringLiteral("1.0");
    record.samples = 8;
    record.maxSpread = 3;
    return record;
}

} // namespace

TEST(CalibrationRecord, CsvHoldsOneLinePerPointWithSpreadsOnlyForRowsReadFromTheMeter)
{
    const CalibrationRecord record = fixtureRecord();
    // The whole text is compared, so column order, CRLF line ends and number formats are all
    // pinned. Rows 3 and 4 give no line, yet the later rows keep their grid numbers 5 and 6. A
    // missing reading leaves its deviation and verdict empty too, and a typed row has empty
    // spreads, not zeros.
    EXPECT_EQ(recordCsv(record).toStdString(),
              "Row,I/A,ADC1,ADC2,ADC3,Spread1,Spread2,Spread3,Deviation1/A,Deviation2/A,Deviation3/A,"
              "Within1,Within2,Within3,Serial,Record number,Kind\r\n"
              "1,0,15,0,5,,,,0.500,0.000,0.167,yes,yes,yes,SN-4711,SN-4711-20261216-1,As found\r\n"
              "2,10,300,316,299,1,2,3,0.000,0.533,-0.033,yes,no,yes,SN-4711,SN-4711-20261216-1,As found\r\n"
              "5,30,,900,,,,,,0.000,,,yes,,SN-4711,SN-4711-20261216-1,As found\r\n"
              "6,34.1,1023,1023,1023,,,,0.000,0.000,0.000,yes,yes,yes,SN-4711,SN-4711-20261216-1,As found\r\n");
}

TEST(CalibrationRecord, VerdictCountsThePointsOutsideOverAllChannels)
{
    const CalibrationRecord record = fixtureRecord();
    EXPECT_FALSE(record.passed());
    EXPECT_EQ(verdictText(record), QStringLiteral("FAIL (1 point outside)"));
    // ADC1 has readings in rows 1, 2 and 6; ADC2 has one in row 5 as well, so the channels' point
    // counts differ.
    EXPECT_EQ(record.channels[0].points, 3);
    EXPECT_EQ(record.channels[1].points, 4);
    EXPECT_EQ(record.channels[1].outside, 1);
    // The record keeps the unrounded 316 / 30 - 10 = 0.5333; rounding to three decimals happens
    // only on output.
    EXPECT_NEAR(record.channels[1].largestDeviation, 0.5333, 1e-4);

    // Both ends of the limit: 15 counts at 0 A are 0.5 A too high, and 1008 counts are 33.6 A, 0.5
    // A too low at 34.1 A.
    CalGrid passing = gridOf({{"0.0", "15", "0", "0"}, {"34.1", "1008", "1023", "1023"}});
    const CalibrationRecord passed = makeRecord(passing, {});
    EXPECT_TRUE(passed.passed()) << "15 counts off lies on the limit, not beyond it";
    EXPECT_EQ(verdictText(passed), QStringLiteral("PASS"));

    // One count past the limit is enough: 16 and -16 at 0 A are 0.533 A off either way, 1007 is 16
    // counts low and 1040 is 17 high. Each row has two such readings, so the verdict counts
    // readings, not rows.
    CalGrid failing = gridOf({{"0.0", "16", "-16", "0"}, {"34.1", "1007", "1023", "1040"}});
    EXPECT_EQ(verdictText(makeRecord(failing, {})), QStringLiteral("FAIL (4 points outside)"));
}

// A printed deviation never contradicts its verdict: where three decimals would round across the
// limit, the digits that decide are printed.
TEST(CalibrationRecord, APrintedDeviationAgreesWithItsVerdict)
{
    struct Case
    {
        double deviation;
        const char* printed;
    };
    // 0.5004 would print as 0.500 and look inside, so it gets a fourth digit; 0.49996 may round to
    // 0.500 because that is still inside. 0.5000000004 has to be judged like 0.5, so the limit
    // tolerates a tiny floating-point excess, while 0.500000002 needs all its digits. A tiny
    // negative value prints without a minus sign.
    const Case cases[] = {
        {0.5, "0.500"},           {-0.5, "-0.500"},        {0.5004, "0.5004"},   {-0.50049, "-0.5005"},
        {0.49996, "0.500"},     {0.5000000004, "0.500"}, {0.123456, "0.123"},  {-1e-12, "0.000"},
        {0.500000002, "0.500000002"},
    };
    for (const Case& c : cases) {
        const QString text = deviationText(c.deviation);
        EXPECT_EQ(text, QString::fromLatin1(c.printed)) << c.deviation;
        // The printed text is read back and judged again, which is what someone checking the
        // record from its printed numbers would do.
        EXPECT_EQ(outsideDeviationLimit(text.toDouble()), outsideDeviationLimit(c.deviation)) << c.deviation;
    }
    // 318 counts stand for 10.6 A: at 10.0996 A that is 0.5004 A off, outside.
    CalGrid grid = gridOf({{"10.0996", "318", "318", "318"}});
    const QByteArray csv = recordCsv(makeRecord(grid, {}));
    EXPECT_TRUE(csv.contains(",0.5004,")) << csv.toStdString();
}

TEST(CalibrationRecord, UnreadableCellsEndTheRecordWithTheGraphsErrors)
{
    // The cases cover a bad reading, a bad current in a later row, and cells that are readable but
    // cannot be computed with. In the first, the message quotes the cell without its trailing
    // blank.
    const struct
    {
        std::vector<Row> rows;
        const char* message;
    } cases[] = {
        {{{"0.0", "1 2 ", "0", "0"}}, "'1 2' is not a valid integer value"},
        {{{"0.0", "0", "0", "0"}, {"1x", "30", "30", "30"}}, "'1x' is not a valid floating point value"},
        // Two points at 0 A stop Generate; the record cannot list its entries either.
        {{{"0.0", "0", "0", "0"}, {"0.0", "3", "0", "0"}}, "Floating point division by zero"},
    };
    for (const auto& c : cases) {
        CalGrid grid = gridOf(c.rows);
        try {
            // Reaching the line after this call means that nothing was thrown, which fails the
            // case.
            makeRecord(grid, {});
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const AppError& error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(c.message));
        }
    }
}

TEST(CalibrationRecord, CorrectionEntriesAreThoseGenerateWrites)
{
    CalGrid grid = oneChannelGrid();
    // Taken from the same grid before Generate runs on it, so the two sets of entries are computed
    // separately and then compared.
    const CalibrationRecord record = makeRecord(grid, {});

    QTemporaryDir dir;
    const ProgramPaths paths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')};
    RecordingUserInterface boxes;
    // Generate asks its questions through message boxes; answering yes by default lets it run
    // through without a user.
    boxes.defaultAnswer = IDYES;
    const CorrectionTables tables = generateOnGrid(paths, grid);
    // These messages confirm that Generate had nothing to write for ADC2 and ADC3, which is why
    // the loop below expects entries for ADC1 alone.
    ASSERT_TRUE(boxes.texts().contains(QStringLiteral("Nothing to do for ADC2")));
    ASSERT_TRUE(boxes.texts().contains(QStringLiteral("Missing ADC3 value for 0 A!")));

    const QJsonArray channels = recordJsonObject(record).value(QStringLiteral("channels")).toArray();
    ASSERT_EQ(channels.size(), 3);
    for (int channel = 0; channel < 3; ++channel) {
        const QJsonValue entries = channels[channel].toObject().value(QStringLiteral("corrections"));
        // A channel without corrections is null in the JSON and an empty optional in the record,
        // so it can't be mistaken for one whose corrections are all zero.
        if (channel > 0) {
            EXPECT_TRUE(entries.isNull()) << "ADC" << channel + 1;
            EXPECT_FALSE(record.channels[channel].corrections.has_value());
            continue;
        }
        ASSERT_EQ(entries.toArray().size(), CorrectedAmperes);
        bool anyNonZero = false;
        for (int a = 0; a < CorrectedAmperes; ++a) {
            EXPECT_EQ(entries.toArray()[a].toInt(), tables[channel][a])
                << "ADC" << channel + 1 << " at " << a;
            // Two tables of zeros would also agree; at least one real correction is needed for the
            // comparison to prove anything.
            anyNonZero = anyNonZero || tables[channel][a] != 0;
        }
        EXPECT_TRUE(anyNonZero);
    }
}

TEST(CalibrationRecord, JsonHoldsTheFieldsSettingsPointsAndVerdicts)
{
    CalibrationRecord record = fixtureRecord();
    // Written out and parsed back, so the checks see what a reader of the file gets. Text that
    // isn't valid JSON would give an empty object and fail them.
    QJsonObject json = QJsonDocument::fromJson(recordJson(record)).object();
    EXPECT_EQ(json.value("serial").toString(), QStringLiteral("SN-4711"));
    EXPECT_EQ(json.value("recordNumber").toString(), QStringLiteral("SN-4711-20261216-1"));
    EXPECT_EQ(json.value("kind").toString(), QStringLiteral("As found"));
    EXPECT_EQ(json.value("device").toString(), QStringLiteral("SN 4711"));
    EXPECT_EQ(json.value("technician").toString(), QStringLiteral("Ann Tester"));
    EXPECT_EQ(json.value("referenceInstrument").toString(), QStringLiteral("Fluke 8846A #12"));
    EXPECT_EQ(json.value("referenceDue").toString(), QStringLiteral("2027-03-01"));
    EXPECT_EQ(json.value("remarks").toString(), QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(json.value("dateTime").toString(), QStringLiteral("2026-12-16T03:04:05+01:00"));
    // UTC is written as +00:00, not as Z. For a negative offset the sign covers the minutes too:
    // -5 * 3600 - 1800 seconds is -05:30.
    for (const auto& [offset, text] :
         {std::pair{0, "2026-12-16T03:04:05+00:00"}, {-5 * 3600 - 1800, "2026-12-16T03:04:05-05:30"}})
        EXPECT_EQ(
            isoDateTimeWithOffset(QDateTime(QDate(2026, 12, 16), QTime(3, 4, 5), Qt::OffsetFromUTC, offset)),
            QString::fromLatin1(text));
    EXPECT_EQ(json.value("version").toString(), QStringLiteral("1.0"));
    EXPECT_EQ(json.value("verdict").toString(), QStringLiteral("FAIL"));
    EXPECT_EQ(json.value("pointsOutside").toInt(), 1);
    const QJsonObject settings = json.value("settings").toObject();
    EXPECT_EQ(settings.value("Samples").toInt(), 8);
    EXPECT_EQ(settings.value("MaxSpread").toInt(), 3);
    EXPECT_FALSE(settings.contains("Settle")) << "no reference source was used";

    const QJsonArray points = json.value("points").toArray();
    // Rows 1, 2, 5 and 6 of the grid; index 1 below is therefore row 2 and index 2 is row 5. The
    // check stops the test before those indexes could run past the end.
    ASSERT_EQ(points.size(), 4);
    const QJsonObject second = points[1].toObject();
    EXPECT_EQ(second.value("row").toInt(), 2);
    EXPECT_EQ(second.value("current").toDouble(), 10.0);
    EXPECT_EQ(second.value("adc").toArray(), QJsonArray({300, 316, 299}));
    EXPECT_EQ(second.value("spread").toArray(), QJsonArray({1, 2, 3}));
    // Exact comparison works because the JSON holds the deviations already rounded to three
    // decimals.
    EXPECT_EQ(second.value("deviation").toArray(), QJsonArray({0.0, 0.533, -0.033}));
    EXPECT_EQ(second.value("within").toArray(), QJsonArray({true, false, true}));
    const QJsonObject typedSingle = points[2].toObject();
    // Missing values are null and keep their place, so the position in the array still tells the
    // channel.
    EXPECT_EQ(typedSingle.value("adc").toArray(), QJsonArray({QJsonValue(), 900, QJsonValue()}));
    EXPECT_EQ(typedSingle.value("spread").toArray(), QJsonArray({QJsonValue(), QJsonValue(), QJsonValue()}));

    const QJsonArray channels = json.value("channels").toArray();
    EXPECT_EQ(channels[1].toObject().value("verdict").toString(), QStringLiteral("FAIL"));
    EXPECT_EQ(channels[1].toObject().value("largestDeviation").toDouble(), 0.533);
    EXPECT_EQ(channels[0].toObject().value("verdict").toString(), QStringLiteral("PASS"));

    // Once a settle time is set, the key that was absent above appears.
    record.settleMs = 1500;
    json = QJsonDocument::fromJson(recordJson(record)).object();
    EXPECT_EQ(json.value("settings").toObject().value("Settle").toInt(), 1500);
}

TEST(CalibrationRecord, DeviceTextFromTheInfoReply)
{
    const struct
    {
        // The lengths are given where a reply holds zero bytes, since the text would otherwise end
        // at the first one. The control-character case is split into pieces because a hex escape
        // would swallow a following B, C or D as another digit.
        QByteArray reply;
        const char* text;
    } cases[] = {
        {QByteArray("VELMIRA PIC v1.0"), "VELMIRA PIC v1.0"},
        {QByteArray("  SN 42\r\n\0\0\0\0\0\0\0", 16), "SN 42"},
        {QByteArray("A\x01"
                    "B\x7F"
                    "C\x9B"
                    "D",
                    7),
         "ABCD"},
        {QByteArray(16, '\0'), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deviceTextFromInfo(c.reply), QString::fromLatin1(c.text)) << c.reply.toHex().toStdString();
}

TEST(CalibrationRecord, ThirtyFivePointsFitOneA4PageWhoseTextCanBeSearched)
{
    // Column 2 holds the current and columns 3 to 5 the three channels. Row 1 is 0.5 A and row 35
    // is 34.5 A.
    CalGrid grid(35);
    for (int row = 1; row <= 35; ++row) {
        const int amps = row - 1;
        grid.setCell(2, row, QString::number(amps) + QStringLiteral(".5"));
        // 30 * amps + 15 is the exact count for the half ampere, and ADC2 and ADC3 lie one count
        // to either side. Row 20 gets 605 instead of 585, 0.667 A too high. In row 35 all three
        // are capped at 1023, which is 0.4 A low and still inside, so row 20 stays the only
        // failure.
        grid.setCell(3, row, QString::number(qMin(1023, 30 * amps + 15 + (row == 20 ? 20 : 0))));
        grid.setCell(4, row, QString::number(qMin(1023, 30 * amps + 14)));
        grid.setCell(5, row, QString::number(qMin(1023, 30 * amps + 16)));
    }
    CalibrationRecord record = makeRecord(grid, {});
    record.fields.device = QStringLiteral("SN 4711");
    // More remarks than the page has room for: they must not push the table off the page.
    record.fields.remarks = QStringLiteral("remark line\n").repeated(8).trimmed();
    record.taken = QDateTime(QDate(2026, 12, 16), QTime(3, 4, 5));
    record.programName = QStringLiteral("velmira");
    record.programVersion = QStringLiteral("1.0");
    ASSERT_EQ(record.points.size(), 35u);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("record.pdf"));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(recordPdf(record));
    // Closed before the tools run, so that they find all the bytes on disk.
    file.close();

    QString infoText;
    ASSERT_TRUE(runHostTool(QStringLiteral("pdfinfo"), {hostPath(pdf)}, infoText)) << infoText.toStdString();
    // The line end in the pattern keeps 10 or more pages from passing as 1.
    EXPECT_TRUE(infoText.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
        << infoText.toStdString();
    EXPECT_TRUE(infoText.contains(QStringLiteral("(A4)"))) << infoText.toStdString();

    QString page;
    // The layout option keeps a table row on one text line, which the row patterns below rely on;
    // the final dash sends the text to standard output.
    ASSERT_TRUE(runHostTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), hostPath(pdf), QStringLiteral("-")},
                            page))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Calibration record")));
    EXPECT_TRUE(page.contains(QStringLiteral("SN 4711")));
    // Row 20 (19.5 A) reads 20 counts high on ADC1.
    EXPECT_EQ(verdictText(record), QStringLiteral("FAIL (1 point outside)"));
    EXPECT_TRUE(page.contains(verdictText(record))) << page.toStdString();
    for (int row = 1; row <= 35; ++row) {
        // Looks for the row number followed by its current at the start of a line, for example 20
        // and then 19.5, so a row lost from the page is named in the failure.
        const QRegularExpression line(QStringLiteral("^\\s*%1\\s+%2\\.5\\s").arg(row).arg(row - 1),
                                      QRegularExpression::MultilineOption);
        EXPECT_TRUE(page.contains(line)) << "row " << row;
    }
    EXPECT_TRUE(page.contains(QStringLiteral("0.667*"))) << "an outside value is marked";
    EXPECT_TRUE(page.contains(QStringLiteral("velmira 1.0")));
    // Remarks that are cut short must say so and tell the reader where the rest is.
    EXPECT_TRUE(page.contains(QStringLiteral("(the remarks continue in the record's JSON file)")));
}
