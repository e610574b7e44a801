// One unit of a batch: its serial number, its record number, its own correction tables beside
// its record, and the as-left record that carries the as-found one it follows.
#include "CalibrationRecord.h"
#include "GenerateOnGrid.h"
#include "FileContent.h"
#include "GridPoints.h"
#include "GridRows.h"
#include "HostTool.h"
#include "ProgramPaths.h"
#include "QtPrinters.h"
#include "RecordFiles.h"
#include "RecordJson.h"
#include "RecordList.h"
#include "RecordPdf.h"
#include "RecordingUserInterface.h"
#include "UnitTables.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList entries(const QString& folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Puts the names into the same plain order as the expected lists, whatever order QDir chose.
    names.sort();
    return names;
}

// A 35-point calibration, 0 to 34 A; ADC1 reads gain times the ideal counts plus offset.
CalGrid thirtyFivePoints(double gain, int offset)
{
    CalGrid grid(35);
    // Rows count from 1 and the current from 0, so row 35 is the point at 34 A.
    for (int row = 1; row <= 35; ++row) {
        const int amps = row - 1;
        grid.setCell(2, row, QString::number(amps));
        // 30 counts per ampere is the ideal. At 34 A a gain of 0.97 gives 989.4, rounded to 989; a
        // gain of 1 with an offset of 1 gives 1021. The bounds keep the result within 0 to 1023.
        grid.setCell(3, row, QString::number(qBound(0, qRound(30 * amps * gain) + offset, 1023)));
        // ADC2 reads one count high throughout and ADC3, in the next line, reads the ideal, so in
        // the tests only ADC1 decides between PASS and FAIL.
        grid.setCell(4, row, QString::number(qMin(1023, 30 * amps + 1)));
        grid.setCell(5, row, QString::number(qMin(1023, 30 * amps)));
    }
    return grid;
}

// A record with each field set to a fixed value, since the tests look for these texts in the PDF
// and the JSON. Only the readings, the kind, the number and the time that follows from the kind
// differ between records.
CalibrationRecord unitRecord(CalGrid grid, RecordKind kind, const QString& number)
{
    CalibrationRecord record = makeRecord(grid, {});
    record.fields.serial = QStringLiteral("A-1001");
    record.fields.kind = kind;
    record.fields.device = QStringLiteral("VELMIRA PIC v1.0");
    record.fields.technician = QStringLiteral("Ann Tester");
    record.fields.referenceInstrument = QStringLiteral("VSRC-1 #7");
    record.fields.referenceDue = QStringLiteral("2027-06-30");
    record.recordNumber = number;
    record.plan = QStringLiteral("Rows 1-35: 0.000 A to 34.000 A, 35 points");
    // The as-left record is taken 40 minutes after the as-found one, so the two can be told apart
    // by their times. The fixed offset keeps the printed times independent of the machine's time
    // zone.
    record.taken = QDateTime(QDate(2027, 1, 4), kind == RecordKind::AsFound ? QTime(9, 0, 0) : QTime(9, 40, 0),
                             Qt::OffsetFromUTC, 3600);
    record.programName = QStringLiteral("velmira");
    record.programVersion = QStringLiteral("1.0");
    record.samples = 8;
    record.maxSpread = 3;
    record.settleMs = 500;
    return record;
}

// The file lives as long as the caller's dir, which must outlast each use of the name returned.
QString writtenPdf(const QTemporaryDir& dir, const QByteArray& pdf)
{
    const QString name = dir.filePath(QStringLiteral("record.pdf"));
    QFile file(name);
    // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    return name;
}

// Returns the text of the PDF as pdftotext lays it out, columns kept side by side, so a row of a
// table can be matched as one line. Both tools must be available to the test.
QString pdfPage(const QByteArray& pdf, QString* info = nullptr)
{
    QTemporaryDir dir;
    const QString name = writtenPdf(dir, pdf);
    // pdfinfo runs only for a caller that wants the page count; the string receives the tool's
    // output, which is shown if the tool fails.
    if (info) {
        EXPECT_TRUE(runHostTool(QStringLiteral("pdfinfo"), {hostPath(name)}, *info)) << info->toStdString();
    }
    QString page;
    EXPECT_TRUE(runHostTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), hostPath(name), QStringLiteral("-")},
                            page))
        << page.toStdString();
    return page;
}

} // namespace

TEST(UnitRecord, SerialNumberHoldsOnlyWhatAFileNameKeeps)
{
    // An empty problem means the serial is accepted. The characters are checked before the leading
    // dot: "../A" is refused for its slash and ".1001" for its dot. Exactly 64 characters still
    // pass, 65 do not.
    const struct
    {
        QString serial;
        QString problem;
    } cases[] = {
        {QStringLiteral("A-1001"), QString()},
        {QStringLiteral("sn_7.b-C9"), QString()},
        {QString(), QStringLiteral("Serial number is required")},
        {QStringLiteral("A 1001"), QStringLiteral("Serial number may hold only letters, digits, \"-\", \"_\" and "
                                                  "\".\": \" \" is not allowed")},
        {QStringLiteral("../A"), QStringLiteral("Serial number may hold only letters, digits, \"-\", \"_\" and "
                                                "\".\": \"/\" is not allowed")},
        {QStringLiteral("Z\u00E4hler"), QStringLiteral("Serial number may hold only letters, digits, \"-\", \"_\" "
                                                       "and \".\": \"\u00E4\" is not allowed")},
        // Its files would be hidden ones, missing from the list of records.
        {QStringLiteral(".1001"), QStringLiteral("Serial number may not start with \".\"")},
        {QString(65, QLatin1Char('7')), QStringLiteral("Serial number is longer than 64 characters")},
        {QString(64, QLatin1Char('7')), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serialNumberProblem(c.serial), c.problem) << c.serial.toStdString();
}

TEST(UnitRecord, RecordNumberCountsOnFromTheSerialsRecordsOfThatDay)
{
    // Builds a list of records with nothing but their numbers, the one field of the list that the
    // count goes by.
    const auto filed = [](std::initializer_list<const char*> numbers) {
        std::vector<RecordSummary> records;
        for (const char* number : numbers) {
            RecordSummary summary;
            summary.recordNumber = QString::fromLatin1(number);
            records.push_back(summary);
        }
        return records;
    };
    const QDate day(2027, 1, 4);
    // The next number is one past the highest, not the number of records: with 1 and 3 filed it is
    // 4, and an ending that is no number, such as "x", is passed over.
    const struct
    {
        std::vector<RecordSummary> records;
        const char* serial;
        const char* next;
    } cases[] = {
        {filed({}), "A", "A-20270104-1"},
        // An older record without a number, another day, another serial that begins alike.
        {filed({"", "A-20270103-7", "A-1-20270104-9", "AB-20270104-5"}), "A", "A-20270104-1"},
        {filed({"A-20270104-1", "A-20270104-3", "A-20270104-x"}), "A", "A-20270104-4"},
        // A serial that looks like another's number with its date.
        {filed({"A-20270104-20270104-2"}), "A", "A-20270104-1"},
        {filed({"A-20270104-20270104-2"}), "A-20270104", "A-20270104-20270104-3"},
    };
    QTemporaryDir dir;
    // A folder that does not exist, so in these cases the number comes from the list alone.
    const QString empty = dir.filePath(QStringLiteral("none/"));
    for (const auto& c : cases)
        EXPECT_EQ(nextRecordNumber(c.records, empty, QString::fromLatin1(c.serial), day), QString::fromLatin1(c.next))
            << c.serial;

    // A record whose JSON was damaged is left out of the list, yet its number was given: the count
    // of the serial's files of that day goes past it. Another serial's files and another day's
    // do not count.
    const QString folder = dir.path() + QLatin1Char('/');
    // Two of the five count for serial A on that day: "090000" and its "-2". The third belongs to
    // the serial "A-20270104", the fourth to the day before, and the PDF does not count because
    // only JSON files do.
    for (const char* name : {"A-20270104-090000.json", "A-20270104-090000-2.json", "A-20270104-20270104-090000.json",
                             "A-20270103-090000.json", "A-20270104-090000.pdf"}) {
        QFile file(folder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Cut short on purpose, so none of these files could appear in a list of records.
        file.write("{\"dateTime\": ");
    }
    // The list alone would give 2, but two files of that day are there, so the number goes past
    // both and becomes 3.
    EXPECT_EQ(nextRecordNumber(filed({"A-20270104-1"}), folder, QStringLiteral("A"), day),
              QStringLiteral("A-20270104-3"));
    // The other way round: the list already reaches 5 and the two files do not raise that. The
    // higher of the two decides.
    EXPECT_EQ(nextRecordNumber(filed({"A-20270104-5"}), folder, QStringLiteral("A"), day),
              QStringLiteral("A-20270104-6"));
}

TEST(UnitRecord, TheUnitsTablesAreGeneratesBytesInTheRecordsOwnFolder)
{
    // Only ADC1 of this grid gets tables, hence the two files expected below.
    CalGrid grid = oneChannelGrid();
    QTemporaryDir dir;
    const ProgramPaths paths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')};
    // Has to exist before the tables are generated, because generating shows boxes and they need
    // an answer.
    RecordingUserInterface boxes;
    boxes.defaultAnswer = IDYES;
    // Writes the tables into the data folder, the pattern that those made from the record are held
    // against.
    generateOnGrid(paths, grid);
    CalibrationRecord record = makeRecord(grid, {});
    const std::vector<RecordFile> tables = unitTableFiles(record, paths.name);
    // ASSERT, since the next lines index both tables.
    ASSERT_EQ(tables.size(), 2u);
    // The suffix begins with a slash: added to the stem it names a file in a folder called after
    // the record.
    EXPECT_EQ(tables[0].suffix, QStringLiteral("/velmira1.inc"));
    EXPECT_EQ(tables[1].suffix, QStringLiteral("/corrtable1.inc"));
    // Byte for byte the same, so the tables filed with a record are the ones the unit would get
    // from Generate.
    EXPECT_EQ(tables[0].bytes, fileContent(paths.dataDir() + QStringLiteral("velmira1.inc")));
    EXPECT_EQ(tables[1].bytes, fileContent(paths.dataDir() + QStringLiteral("corrtable1.inc")));

    std::vector<RecordFile> files = tables;
    files.push_back({QStringLiteral(".csv"), "csv"});
    files.push_back({QStringLiteral(".json"), "json"});
    const QString folder = recordsFolder(paths.dataDir());
    const QString stem = QStringLiteral("A-1001-20270104-090000");
    EXPECT_EQ(writeRecordFiles(folder, stem, files), folder + stem);
    // Only the tables go into the folder; the CSV and the JSON stand beside it under the same
    // stem.
    EXPECT_EQ(entries(folder + stem), QStringList({"corrtable1.inc", "velmira1.inc"}));
    EXPECT_EQ(fileContent(folder + stem + QStringLiteral("/corrtable1.inc")), tables[1].bytes);

    // The same second again: its own stem and folder. An older record's files of the next stem
    // (from before records had folders) and a folder alone both move the record on.
    QFile older(folder + stem + QStringLiteral("-3.json"));
    // An empty file is enough: what counts is that a name of the stem is taken.
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.close();
    ASSERT_TRUE(QDir().mkdir(folder + stem + QStringLiteral("-4")));
    // "-2" is still free and comes first. The call after it finds "-3" taken by a file and "-4" by
    // a folder and ends at "-5".
    EXPECT_EQ(writeRecordFiles(folder, stem, files), folder + stem + QStringLiteral("-2"));
    EXPECT_EQ(writeRecordFiles(folder, stem, files), folder + stem + QStringLiteral("-5"));
    EXPECT_EQ(entries(folder + stem + QStringLiteral("-5")), QStringList({"corrtable1.inc", "velmira1.inc"}));
    // The folder that was already there must not receive tables of a record filed under another
    // stem.
    EXPECT_TRUE(entries(folder + stem + QStringLiteral("-4")).isEmpty());
    QStringList expected;
    // Three entries for each record written: the folder, the CSV and the JSON. With the two
    // obstacles this makes eleven.
    for (const QString& s : {stem, stem + "-2", stem + "-5"})
        expected << s << s + ".csv" << s + ".json";
    expected << stem + "-3.json" << stem + "-4";
    expected.sort();
    EXPECT_EQ(entries(folder), expected) << "no temporary file left behind";
}

TEST(UnitRecord, AnAsLeftRecordCarriesTheAsFoundOneAndBothReadBack)
{
    // As found ADC1 reads 3 % low (outside above about 17 A); as left it is within.
    const CalibrationRecord found = unitRecord(thirtyFivePoints(0.97, 0), RecordKind::AsFound,
                                               QStringLiteral("A-1001-20270104-1"));
    // Makes sure the example does what the test needs: it has to fail, so that its verdict differs
    // from the as-left one further down.
    ASSERT_FALSE(found.passed());
    const QByteArray foundJson = recordJson(found);
    const std::optional<CalibrationRecord> readBack = recordFromJson(foundJson);
    ASSERT_TRUE(readBack.has_value());
    EXPECT_EQ(readBack->fields.serial, found.fields.serial);
    EXPECT_EQ(readBack->fields.kind, RecordKind::AsFound);
    EXPECT_EQ(readBack->recordNumber, found.recordNumber);
    EXPECT_EQ(readBack->plan, found.plan);
    EXPECT_EQ(readBack->taken, found.taken);
    EXPECT_EQ(readBack->settleMs, found.settleMs);
    ASSERT_EQ(readBack->points.size(), found.points.size());
    // The values are compared exactly, so a number must not lose digits on its way through the
    // JSON.
    for (std::size_t i = 0; i < found.points.size(); ++i) {
        EXPECT_EQ(readBack->points[i].reading, found.points[i].reading) << i;
        EXPECT_EQ(readBack->points[i].deviation, found.points[i].deviation) << i;
        EXPECT_EQ(readBack->points[i].within, found.points[i].within) << i;
    }
    EXPECT_EQ(verdictText(*readBack), verdictText(found));
    EXPECT_EQ(readBack->channels[0].corrections, found.channels[0].corrections);
    // Writing the record again must give the same bytes. This also covers fields not compared
    // above: one that is written but not read back would change the text.
    EXPECT_EQ(recordJson(*readBack), foundJson) << "read back whole";
    // Sound JSON in both cases, but an object with only a time and an array are no records, so
    // nothing is returned.
    EXPECT_FALSE(recordFromJson("{\"dateTime\": \"2027-01-04T09:00:00+01:00\"}").has_value());
    EXPECT_FALSE(recordFromJson("[]").has_value());

    // One count above the ideal at each point, 1021 instead of 1020 at 34 A, a deviation of 0.033
    // A.
    CalibrationRecord left =
        unitRecord(thirtyFivePoints(1.0, 1), RecordKind::AsLeft, QStringLiteral("A-1001-20270104-2"));
    ASSERT_TRUE(left.passed());
    QJsonObject json = QJsonDocument::fromJson(recordJson(left)).object();
    // Key present but null: the record says outright that no as-found record exists, and the PDF
    // says the same in words.
    EXPECT_TRUE(json.contains(QStringLiteral("asFound")));
    EXPECT_TRUE(json.value(QStringLiteral("asFound")).isNull()) << "no as-found record of the serial";
    EXPECT_TRUE(pdfPage(recordPdf(left)).contains(
        QStringLiteral("no as-found record of this serial number: this record stands alone")));

    // Attaches the record that was read from JSON, as happens when the as-found one comes from a
    // file, so the PDF below also shows that nothing it prints was lost.
    left.asFound = std::make_shared<const CalibrationRecord>(*readBack);
    json = QJsonDocument::fromJson(recordJson(left)).object();
    EXPECT_EQ(json.value(QStringLiteral("kind")).toString(), QStringLiteral("As left"));
    // The verdict at the top is that of the as-left readings; the failed one stays inside asFound.
    EXPECT_EQ(json.value(QStringLiteral("verdict")).toString(), QStringLiteral("PASS"));
    const QJsonObject asFound = json.value(QStringLiteral("asFound")).toObject();
    EXPECT_EQ(asFound.value(QStringLiteral("recordNumber")).toString(), found.recordNumber);
    EXPECT_EQ(asFound.value(QStringLiteral("verdict")).toString(), QStringLiteral("FAIL"));
    EXPECT_EQ(asFound.value(QStringLiteral("points")).toArray().size(), 35);
    // Undefined is what a missing key gives, as opposed to the null of an as-left record without
    // an as-found one.
    EXPECT_EQ(QJsonDocument::fromJson(recordJson(found)).object().value(QStringLiteral("asFound")),
              QJsonValue(QJsonValue::Undefined))
        << "an as-found record has no such key";

    // Both sets on one page, each with its readings, deviations and verdict; the overall verdict
    // is the as-left one's.
    QString info;
    const QString page = pdfPage(recordPdf(left), &info);
    // The line feed in the pattern ends the number, so 10 or more pages do not match.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("As found: ") + verdictText(found))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("As left: PASS")));
    EXPECT_TRUE(page.contains(QStringLiteral("A-1001-20270104-1 of 2027-01-04 09:00:00, ") + verdictText(found)));
    EXPECT_TRUE(page.contains(QStringLiteral("Record A-1001-20270104-2, page 1 of 1")));
    // The procedure is wrapped within the margin.
    EXPECT_TRUE(page.simplified().contains(
        QStringLiteral("run through the plan Rows 1-35: 0.000 A to 34.000 A, 35 points; Samples 8, MaxSpread 3 "
                       "counts, Settle 500 ms")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("VSRC-1 #7 (calibration due 2027-06-30)")));
    // Row 35 (34 A): as found ADC1 989 counts, 1.033 A low, marked; as left 1021, 0.033 A high.
    const QRegularExpression lastRow(
        QStringLiteral("^\\s*35\\s+34\\s+989\\s+1021\\s+1020\\s+-1\\.033\\*\\s+0\\.033\\s+0\\.000\\s+"
                       "35\\s+34\\s+1021\\s+1021\\s+1020\\s+0\\.033\\s+0\\.033\\s+0\\.000"),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(page.contains(lastRow)) << page.toStdString();
    // The overall verdict stands on the title's line, before the first table's.
    const qsizetype title = page.indexOf(QStringLiteral("Calibration record"));
    // The first PASS on the page. The one in the as-left heading comes further down, so this must
    // be the overall verdict, ahead of "Record number".
    const qsizetype verdict = page.indexOf(QStringLiteral("PASS"));
    EXPECT_LE(title, verdict);
    EXPECT_LT(verdict, page.indexOf(QStringLiteral("Record number"))) << page.toStdString();
}

// The longest serial number, an instrument's name without spaces and more remarks than the page
// has room for: nothing runs off the page or into the foot.
TEST(UnitRecord, LongFieldsStayOnThePage)
{
    // The serial has the full 64 characters that serialNumberProblem accepts, and the record
    // number is longer still by its date and count.
    CalibrationRecord left =
        unitRecord(thirtyFivePoints(1.0, 1), RecordKind::AsLeft, QString(64, QLatin1Char('L')) + "-20270104-1");
    left.fields.serial = QString(64, QLatin1Char('L'));
    // 80 wide letters without a space give no place to wrap at, so the name has to be broken
    // inside the word.
    left.fields.referenceInstrument = QString(80, QLatin1Char('W'));
    // Twelve lines; trimmed() takes off the last line feed, which would otherwise add an empty
    // one.
    left.fields.remarks = QStringLiteral("a long remark that fills most of the line on its own, again and again\n")
                              .repeated(12)
                              .trimmed();
    left.asFound = std::make_shared<const CalibrationRecord>(
        unitRecord(thirtyFivePoints(0.97, 0), RecordKind::AsFound, QStringLiteral("L-20270104-1")));

    QTemporaryDir dir;
    const QString name = writtenPdf(dir, recordPdf(left));
    QString words;
    // With -bbox pdftotext gives each word with the corners of its box, in points measured from
    // the top left of the page.
    ASSERT_TRUE(runHostTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), hostPath(name), QStringLiteral("-")},
                            words))
        << words.toStdString();
    // Captures 1 to 4 are the left, top, right and bottom edges, capture 5 is the word.
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    // A4 in points of 1/72 inch: 210 mm / 25.4 * 72 = 595.28, and 297 mm gives 841.89.
    constexpr double A4Width = 595.28;
    constexpr double A4Height = 841.89;
    int seen = 0;
    int ws = 0;
    QStringList foot;
    for (auto match = word.globalMatch(words); match.hasNext();) {
        const QRegularExpressionMatch w = match.next();
        ++seen;
        EXPECT_LE(w.captured(3).toDouble(), A4Width) << w.captured(5).toStdString();
        EXPECT_LE(w.captured(4).toDouble(), A4Height) << w.captured(5).toStdString();
        // Adds up the pieces of the broken name, each of which begins with W. A letter cut off at
        // the margin would leave the sum below 80.
        if (w.captured(5).startsWith(QLatin1Char('W')))
            ws += int(w.captured(5).size());
        // Words that begin in the lowest 50 points, from 791.89 down, belong to the foot. Remarks
        // running that far would be gathered here too.
        if (w.captured(2).toDouble() > A4Height - 50)
            foot << w.captured(5);
    }
    // Guards the checks in the loop: if the pattern matched nothing, they would pass without
    // having looked at a single word.
    EXPECT_GT(seen, 500);
    EXPECT_EQ(ws, 80) << "the instrument's name whole, wrapped";
    // The foot's words apart: the page count is not run into the date.
    EXPECT_TRUE(foot.join(' ').endsWith(QStringLiteral("page 1 of 1 2027-01-04T09:40:00+01:00")))
        << foot.join(' ').toStdString();
}

