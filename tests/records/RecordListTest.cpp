// The list of calibration records: newest first, the serial number shown and filtered, and the
// folder's index that spares reading every record, which must never show a record other than
// the folder holds nor touch a record's files.
#include "RecordList.h"
#include "CalibrationRecord.h"
#include "FileContent.h"
#include "GridRows.h"
#include "QtPrinters.h"
#include "RecordFiles.h"
#include "RecordJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Records filed long before the list is opened, as most are.
constexpr int FiledSecondsAgo = 3600;

// Replaces the file's content and gives it a new modification time, so a test that relies on the
// old time has to set it again afterwards.
void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(bytes);
}

void setModified(const QString& name, const QDateTime& time)
{
    // ReadWrite, because setting the time needs an open file and WriteOnly would empty it.
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime))
        << name.toStdString();
}

QDateTime modified(const QString& name)
{
    return QFileInfo(name).fileTime(QFileDevice::FileModificationTime);
}

// What a test says about one record; recordObjectOf turns it into the JSON and file() puts it into
// a folder.
struct Filed
{
    const char* device;
    const char* serial; // nullptr: a record of a version before serial numbers
    // Not used when serial is nullptr, since such a record gets no kind either.
    const char* kind;
    QDateTime taken;
    // One point at 0 A with no deviation, which gives the verdict PASS unless a test sets other
    // rows.
    std::vector<Row> rows{{"0.0", "0", "0", "0"}};
};

// Builds the object through makeRecord and recordJsonObject, so verdict and points are the
// program's own, then sets the keys that tell newer records from older ones by hand.
QJsonObject recordObjectOf(const Filed& filed)
{
    CalGrid grid = gridOf(filed.rows);
    CalibrationRecord record = makeRecord(grid, {});
    record.fields.device = QString::fromLatin1(filed.device);
    record.fields.technician = QStringLiteral("Ann");
    record.taken = filed.taken;
    QJsonObject object = recordJsonObject(record);
    // Taken out first for every record: without a serial the object then looks like one of an
    // older version, and asFound is there only if a test inserts it.
    for (const char* key : {"serial", "recordNumber", "kind", "asFound"})
        object.remove(QLatin1String(key));
    if (filed.serial) {
        const QString serial = QString::fromLatin1(filed.serial);
        object.insert(QStringLiteral("serial"), serial);
        // The count is fixed at 1, so two records of one serial and day share a number, as the two
        // of A-1001 in the RecordIndex fixture do. A-2 taken on 2 January 2026 gives
        // "A-2-20260102-1".
        object.insert(QStringLiteral("recordNumber"),
                      serial + filed.taken.toString(QStringLiteral("-yyyyMMdd-")) + QStringLiteral("1"));
        object.insert(QStringLiteral("kind"), QString::fromLatin1(filed.kind));
    }
    return object;
}

QByteArray recordJsonOf(const Filed& filed)
{
    return QJsonDocument(recordObjectOf(filed)).toJson();
}

// A record as the tool files it: its three files and the folder of the unit's tables.
QString file(const QString& folder, const Filed& filed)
{
    // The stem is taken from the result, not from recordStem, because a second record of the same
    // second is moved on to "-2" and its table folder must follow it.
    const QString stem = writeRecordFiles(folder, recordStem(QString::fromLatin1(filed.device), filed.taken),
                                          {{".csv", "csv"}, {".pdf", "pdf"}, {".json", recordJsonOf(filed)}});
    QDir().mkpath(stem);
    writeFile(stem + QStringLiteral("/CORRTAB1.INC"), "table");
    return stem;
}

// Every field the dialog shows, one line a record, in the list's order.
QStringList shown(const std::vector<RecordSummary>& records)
{
    QStringList lines;
    // Only the file name of the stem goes into the line, so lists made from two folders with the
    // same records compare equal.
    for (const RecordSummary& r : records)
        lines << QStringList{QFileInfo(r.stem).fileName(),
                             r.taken.toString(Qt::ISODate),
                             r.serial,
                             r.kind,
                             r.recordNumber,
                             r.device,
                             r.technician,
                             r.verdict}
                     .join(QLatin1Char('|'));
    return lines;
}

QStringList entries(const QString& folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Brings the names into the order that sort() gives the expected lists.
    names.sort();
    return names;
}

// A fixed offset of one hour instead of local time, so the stems and dates the tests spell out do
// not depend on the machine's time zone.
const QDateTime Monday(QDate(2027, 1, 4), QTime(9, 0, 0), QTimeZone(3600));

// A folder with three records, taken at 09:00, 09:10 and 09:20, for the tests of the index. No
// index exists after SetUp; the first listRecords of a test writes it.
class RecordIndex : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Made from dir, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    QString folder = recordsFolder(dir.path() + QLatin1Char('/'));

    // Also called by a test itself to refill the folder after removing it, so it may rely on
    // nothing but dir and folder.
    void SetUp() override
    {
        file(folder, {"VELMIRA PIC v1.0", "A-1001", "As found", Monday});
        file(folder, {"VELMIRA PIC v1.0", "A-1001", "As left", Monday.addSecs(600)});
        file(folder, {"Meter B", "B-7", "As found", Monday.addSecs(1200)});
        fileAllBack();
    }

    // Gives the JSON files a time well before any index written during the test. A record about as
    // new as the index is read again in any case, which would hide whether the index was used. It
    // has to run after the last change to a file, since writing sets a new time.
    void fileAllBack()
    {
        const QDateTime back = QDateTime::currentDateTime().addSecs(-FiledSecondsAgo);
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files))
            setModified(folder + name, back);
    }

    // What the records' own files say, without the index.
    QStringList fromTheFiles()
    {
        // The copy holds only the JSON files and no index, so listRecords has to read each of
        // them. It is what the tests compare the indexed list with.
        QTemporaryDir copy;
        const QString other = copy.path() + QLatin1Char('/');
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files))
            QFile::copy(folder + name, other + name);
        return shown(listRecords(other));
    }
};

} // namespace

TEST(RecordList, NewestFirstSkippingFilesAndFoldersThatAreNoRecords)
{
    QTemporaryDir dir;
    const QString folder = recordsFolder(dir.path() + QLatin1Char('/'));
    // 10:00 at an offset of one hour is 09:00 UTC, so this record belongs after the next one,
    // although its own figures are later.
    file(folder, {"SN 1", "A-1", "As found", QDateTime(QDate(2026, 1, 2), QTime(10, 0, 0), QTimeZone(3600))});
    // Earlier in local figures, yet later in time: 09:30 UTC against 09:00 UTC.
    file(folder, {"VELMIRA PIC v1.0",
                  "A-2",
                  "As left",
                  QDateTime(QDate(2026, 1, 2), QTime(9, 30, 0), Qt::UTC),
                  {{"0.0", "16", "0", "0"}, {"10.0", "280", "300", "300"}}});
    file(folder,
         {"sn 2", nullptr, nullptr, QDateTime(QDate(2025, 12, 31), QTime(23, 0, 0), QTimeZone(3600))});
    // Two files that are no records in different ways: one stops in the middle of its JSON, the
    // other is sound JSON but lacks the rest of a record's keys.
    writeFile(folder + QStringLiteral("broken.json"), "{\"device\": ");
    writeFile(folder + QStringLiteral("other.json"), "{\"device\": \"x\"}");
    QDir().mkpath(folder + QStringLiteral("folder.json"));
#ifndef Q_OS_WIN
    // Opening a pipe that nobody writes to would block, so a list that tried to read it would hang
    // here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("pipe.json")).constData(), 0600), 0);
#endif

    for (int pass = 0; pass < 2; ++pass) { // without the index, then with it
        const std::vector<RecordSummary> records = listRecords(folder);
        // ASSERT, because the lines below index the first three records.
        ASSERT_EQ(records.size(), 3u) << pass;
        EXPECT_EQ(records[0].device, QStringLiteral("VELMIRA PIC v1.0"));
        // ADC1 is 16 counts too high at 0 A and 20 too low at 10 A, so both points count as
        // outside.
        EXPECT_EQ(records[0].verdict, QStringLiteral("FAIL (2 points outside)"));
        EXPECT_EQ(records[0].serial, QStringLiteral("A-2"));
        EXPECT_EQ(records[0].kind, QStringLiteral("As left"));
        EXPECT_EQ(records[0].recordNumber, QStringLiteral("A-2-20260102-1"));
        // The name carries the time in the record's own offset, here UTC: 09:30:00 gives "093000".
        EXPECT_EQ(records[0].pdfFile(), folder + QStringLiteral("VELMIRA_PIC_v1.0-20260102-093000.pdf"));
        EXPECT_EQ(records[1].device, QStringLiteral("SN 1"));
        EXPECT_EQ(records[1].verdict, QStringLiteral("PASS"));
        EXPECT_EQ(records[1].technician, QStringLiteral("Ann"));
        // The offset has to survive the index too: in the second pass a time stored as a bare
        // instant would come back without it.
        EXPECT_EQ(records[1].taken.offsetFromUtc(), 3600);
        EXPECT_EQ(records[2].device, QStringLiteral("sn 2"));
    }
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(listRecords(dir.filePath(QStringLiteral("missing/"))).empty());
}

// Only the summary is read of a record, the rest passed over by its brackets: an as-left record
// holds its as-found record with keys of the same names, and texts may hold brackets and quotes.
TEST(RecordList, TheSummaryIsTheRecordsOwnAndAFileCutShortAnywhereIsNoRecord)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString name = folder + QStringLiteral("record.json");
    // Quotes and brackets inside a text must not count as structure. The backslash at the end is
    // written as two, so a reader that takes the second one for an escape would miss the closing
    // quote.
    const QString device = QStringLiteral("Meter \"X\" {1} [a], \u00e9 C:\\");
    QJsonObject asLeft = recordObjectOf({"Meter", "A-1001", "As left", Monday.addSecs(60)});
    // Inserted after the object is built, because Filed takes its texts as Latin-1 and hands the
    // device on unchanged.
    asLeft.insert(QStringLiteral("device"), device);
    asLeft.insert(QStringLiteral("remarks"), QStringLiteral("}]\\\"{[ \\"));
    // Differs from the outer record in device, serial, kind, time and verdict, so a value picked
    // up from the inner record shows in the checks below.
    QJsonObject asFound = recordObjectOf({"Older device",
                                          "A-0999",
                                          "As found",
                                          Monday.addDays(-3),
                                          {{"0.0", "16", "0", "0"}, {"10.0", "280", "300", "300"}}});
    // One level deeper still, with a dateTime that is no date: reading it as the record's own
    // would make the record unusable.
    asFound.insert(QStringLiteral("asFound"), QJsonObject{{QStringLiteral("dateTime"), QStringLiteral("x")}});
    asLeft.insert(QStringLiteral("asFound"), asFound);
    // The keys of another order: "zzz" after everything, the nested record last.
    asLeft.insert(QStringLiteral("zzz"),
                  QJsonArray{QJsonObject{{QStringLiteral("verdict"), QStringLiteral("FAIL")}}});

    // Indented and compact output differ in the white space between the marks, and the reader has
    // to pass over both.
    for (const QJsonDocument::JsonFormat format : {QJsonDocument::Indented, QJsonDocument::Compact}) {
        const QByteArray whole = QJsonDocument(asLeft).toJson(format);
        writeFile(name, whole);
        const std::vector<RecordSummary> records = listRecords(folder);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].device, device);
        EXPECT_EQ(records[0].serial, QStringLiteral("A-1001"));
        EXPECT_EQ(records[0].kind, QStringLiteral("As left"));
        EXPECT_EQ(records[0].taken, Monday.addSecs(60));
        EXPECT_EQ(records[0].verdict, QStringLiteral("PASS"));

        // A copy that stopped anywhere before the closing brace.
        const qsizetype closing = whole.lastIndexOf('}');
        for (qsizetype size = 0; size < closing; ++size) {
            // Each cut goes over the same name, so the index written for the file before it must
            // not answer for this one either.
            writeFile(name, whole.left(size));
            // ASSERT, so that one faulty cut does not report a failure for each of the many sizes
            // after it.
            ASSERT_TRUE(listRecords(folder).empty()) << "cut at " << size;
        }
        // The record itself is complete here; what follows it makes the file as a whole invalid
        // JSON.
        writeFile(name, whole + "{}");
        EXPECT_TRUE(listRecords(folder).empty()) << "more after the record";
    }
    // A stranger's file with the keys only inside.
    writeFile(name, QJsonDocument(QJsonObject{{QStringLiteral("inner"),
                                               recordObjectOf({"SN 1", "A-1", "As found", Monday})}})
                        .toJson());
    // The keys count only at the top level, so a complete record nested under another key does not
    // make the file a record.
    EXPECT_TRUE(listRecords(folder).empty());
}

TEST(RecordList, RecordsOfOlderVersionsAreListedWithoutSerialAndLeftAsTheyWere)
{
    QTemporaryDir dir;
    const QString folder = recordsFolder(dir.path() + QLatin1Char('/'));
    // The stem of the first record, without "-2", kept for the check of the order below.
    const QString first = file(folder, {"SN 1", nullptr, nullptr, Monday});
    file(folder, {"SN 1", nullptr, nullptr, Monday}); // the same second: "-2"
    // Content and modification time by name, taken before the first list, to prove afterwards that
    // listing touched neither.
    std::map<QString, std::pair<QByteArray, QDateTime>> before;
    for (const QString& name : entries(folder))
        before[name] = {fileContent(folder + name), modified(folder + name)};

    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<RecordSummary> records = listRecords(folder);
        ASSERT_EQ(records.size(), 2u);
        // Both records were taken in the same second, so the time cannot order them; the one filed
        // later, with "-2", comes first.
        EXPECT_EQ(records[0].stem, first + QStringLiteral("-2"));
        EXPECT_EQ(records[1].stem, first);
        for (const RecordSummary& record : records) {
            // The empty fields have to come out the same from the files in the first pass and from
            // the index in the second.
            EXPECT_TRUE(record.serial.isEmpty());
            EXPECT_TRUE(record.recordNumber.isEmpty());
            EXPECT_TRUE(record.kind.isEmpty());
            EXPECT_EQ(record.verdict, QStringLiteral("PASS"));
        }
    }
    QStringList names;
    for (const auto& entry : before)
        names << entry.first;
    // The first list writes its index into the folder, the one entry that may be new.
    names << recordIndexFileName();
    names.sort();
    EXPECT_EQ(entries(folder), names) << "only the index is added";
    for (const auto& [name, content] : before) {
        EXPECT_EQ(fileContent(folder + name), content.first) << name.toStdString();
        EXPECT_EQ(modified(folder + name), content.second) << name.toStdString();
    }
}

TEST_F(RecordIndex, SummariesComeFromTheIndexWhileTheFileKeepsItsSizeAndTime)
{
    // This first call reads the three records and writes the index that the rest of the test
    // depends on.
    const QStringList first = shown(listRecords(folder));
    ASSERT_EQ(first.size(), 3);
    ASSERT_TRUE(QFileInfo::exists(folder + recordIndexFileName()));
    // Back, yet after the records: a rewrite would show as a new time.
    const QDateTime indexWritten = QDateTime::currentDateTime().addSecs(-FiledSecondsAgo / 2);
    // Half an hour back, while the records are an hour back: the index stays later than its
    // records, so their entries still count, and a rewrite would move its time by 1800 seconds.
    setModified(folder + recordIndexFileName(), indexWritten);

    // Same size, same time, another device: only the index can still say "Meter B".
    const QString meterB =
        folder + QFileInfo(listRecords(folder)[0].stem).fileName() + QStringLiteral(".json");
    const QDateTime time = modified(meterB);
    QByteArray json = fileContent(meterB);
    // The names are equally long, so the size stays the same.
    json.replace("Meter B", "Meter C");
    writeFile(meterB, json);
    // Writing gave the file a new time; the old one is put back so that neither size nor time
    // gives the change away.
    setModified(meterB, time);
    // The list still shows "Meter B", which proves that the file was not opened. This is the price
    // of the index: a change that keeps both size and time goes unseen once the record is older
    // than the index.
    EXPECT_EQ(shown(listRecords(folder)), first);
    EXPECT_EQ(modified(folder + recordIndexFileName()), indexWritten)
        << "an index that agrees is not rewritten";

    // Its time moved on: the file is read again.
    setModified(meterB, time.addSecs(1));
    const std::vector<RecordSummary> records = listRecords(folder);
    EXPECT_EQ(records[0].device, QStringLiteral("Meter C"));
    EXPECT_EQ(shown(records), fromTheFiles());
}

// Each case starts from a folder whose index is up to date, changes the records behind its back
// and compares the next list with one made without an index.
TEST_F(RecordIndex, AListAfterRecordsWereAddedRemovedOrChangedAgreesWithTheFolder)
{
    const struct
    {
        const char* what;
        std::function<void(const QString& folder)> change;
        // How many records the list must hold after the change.
        int records;
    } cases[] = {
        {"added",
         [](const QString& f) {
             file(f, {"Meter D", "D-1", "As found", Monday.addDays(1)});
         },
         4},
        {"removed",
         [](const QString& f) {
             // The third record of SetUp, taken 1200 seconds after 09:00.
             const QString stem = f + QStringLiteral("Meter_B-20270104-092000");
             for (const char* suffix : {".csv", ".pdf", ".json"})
                 QFile::remove(stem + QLatin1String(suffix));
             QDir(stem).removeRecursively();
         },
         2},
        {"one removed, another added",
         [](const QString& f) {
             // One goes and one comes, so the number of records stays 3 and cannot give the change
             // away. Only the JSON is removed: without it the PDF and the CSV left behind do not
             // make a record.
             QFile::remove(f + QStringLiteral("Meter_B-20270104-092000.json"));
             file(f, {"Meter D", "D-1", "As found", Monday.addDays(-1)});
         },
         3},
        {"changed",
         [](const QString& f) {
             const QString name = f + QStringLiteral("Meter_B-20270104-092000.json");
             QByteArray json = fileContent(name);
             // The quotes on both sides limit the change to the serial itself; in the record
             // number "B-7" is followed by a dash. The file grows by one byte.
             json.replace("\"B-7\"", "\"B-70\"");
             writeFile(name, json);
         },
         3},
        {"made no record",
         [](const QString& f) { writeFile(f + QStringLiteral("Meter_B-20270104-092000.json"), "{"); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the index of the case before as well, so no case profits from what an earlier
        // one left.
        QDir(folder).removeRecursively();
        SetUp();
        // Also writes the index that c.change is about to make stale.
        ASSERT_EQ(listRecords(folder).size(), 3u);
        c.change(folder);
        // Sets the new and changed files an hour back as well, so that their being recent is not
        // what gets them read.
        fileAllBack();
        const QStringList listed = shown(listRecords(folder));
        EXPECT_EQ(listed.size(), c.records);
        // The count alone would not show a stale entry; the fields have to match those in the
        // files.
        EXPECT_EQ(listed, fromTheFiles());
        // Now from the index that list wrote.
        EXPECT_EQ(shown(listRecords(folder)), listed);
    }
}

TEST_F(RecordIndex, ARecordChangedInTheSecondTheIndexWasWrittenIsReadAgain)
{
    // A file system that keeps times in whole seconds or coarser shows a record rewritten right
    // after the list with the size and time it had.
    const QString name = folder + QStringLiteral("Meter_B-20270104-092000.json");
    const QDateTime now = QDateTime::currentDateTime();
    // Sets the record's time right before the index is written, so the two are as good as equally
    // old.
    setModified(name, now);
    ASSERT_EQ(listRecords(folder)[0].device, QStringLiteral("Meter B"));
    QByteArray json = fileContent(name);
    json.replace("Meter B", "Meter C");
    writeFile(name, json);
    // Size and time are now exactly those the index noted. Only the record's time, too close to
    // that of the index to be relied on, can make the list read the file again.
    setModified(name, now);
    EXPECT_EQ(listRecords(folder)[0].device, QStringLiteral("Meter C"));
}

// The index is only a shortcut: whatever its bytes are, the list must be the one the files give,
// and a sound index must take its place.
TEST_F(RecordIndex, ADamagedIndexOrOneOfAnotherVersionIsListedPast)
{
    const QStringList expected = shown(listRecords(folder));
    const QString index = folder + recordIndexFileName();
    const QByteArray good = fileContent(index);
    // With more than 16 bytes the middle one is at position 8 or later, so the last case does not
    // change the same byte as the version case.
    ASSERT_GT(good.size(), 16);
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"garbage", "not an index at all"},
        {"cut short", good.left(good.size() / 2)},
        {"longer", good + "x"},
        {"another version",
         [&] {
             QByteArray b = good;
             // Adding one keeps the length and the other bytes, so this byte alone has to turn the
             // index away.
             b[7] = static_cast<char>(b[7] + 1);
             return b;
         }()},
        {"a byte changed inside",
         [&] {
             QByteArray b = good;
             // Flipping one bit is sure to give a different byte, whatever stood there, and leaves
             // the length as it was.
             b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x01);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(index, c.bytes);
        EXPECT_EQ(shown(listRecords(folder)), expected);
        // Compared byte for byte, so the index may hold nothing that differs from one writing to
        // the next, such as the time it was written.
        EXPECT_EQ(fileContent(index), good) << "written anew from the files";
    }
    // A folder in the index's place can be neither read nor replaced.
    QFile::remove(index);
    ASSERT_TRUE(QDir().mkpath(index));
    // Failing to write the index must not cost the user the list.
    EXPECT_EQ(shown(listRecords(folder)), expected);
    EXPECT_TRUE(QFileInfo(index).isDir());
    QStringList names = entries(folder);
    EXPECT_EQ(names.filter(QStringLiteral(".tmp")), QStringList()) << "no temporary file left";
}

TEST_F(RecordIndex, AFolderThatCannotBeWrittenIsListedFromTheFiles)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a read-only attribute does not keep files out of a Windows folder";
#else
    // Permissions do not stop root, so the folder would not be read-only for the test.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    // Called for its side effect: it writes an index of three records, which the one filed next
    // makes stale.
    listRecords(folder);
    // A record added while the index is stale, then the folder made read-only (a share).
    file(folder, {"Meter D", "D-1", "As found", Monday.addDays(1)});
    const QByteArray staleIndex = fileContent(folder + recordIndexFileName());
    const QStringList before = entries(folder);
    // 0555 allows listing and reading but no creating, renaming or deleting in the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // Gives the right to write back however the test ends, a failed ASSERT included; otherwise
    // QTemporaryDir could not remove the folder.
    const auto writable = qScopeGuard([this] { ::chmod(QFile::encodeName(folder).constData(), 0755); });
    // The index cannot be brought up to date, so the second pass finds it as stale as the first
    // did and must still show the fourth record.
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<RecordSummary> records = listRecords(folder);
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[0].serial, QStringLiteral("D-1"));
    }
    EXPECT_EQ(entries(folder), before);
    EXPECT_EQ(fileContent(folder + recordIndexFileName()), staleIndex);

    // Without any index either.
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // Deleting a file needs the right to write to its folder, hence the change of mode before and
    // after.
    QFile::remove(folder + recordIndexFileName());
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    EXPECT_EQ(listRecords(folder).size(), 4u);
    EXPECT_FALSE(QFileInfo::exists(folder + recordIndexFileName()));
#endif
}

TEST(RecordList, TheFilterFindsSerialNumbersAndDeviceTextsIgnoringCase)
{
    // Only the fields the filter looks at are set; the others stay empty.
    std::vector<RecordSummary> records(4);
    records[0].serial = QStringLiteral("A-1001");
    records[0].device = QStringLiteral("VELMIRA PIC v1.0");
    records[1].serial = QStringLiteral("B-7");
    records[1].device = QStringLiteral("Meter SN a-100");
    records[2].device = QStringLiteral("sn 2"); // an older record: no serial
    records[3].serial = QStringLiteral("X.9_b");
    // The filter is trimmed and found anywhere in the serial or the device text: " a-100 " matches
    // the serial "A-1001" of record 0 and the device "Meter SN a-100" of record 1. White space
    // alone filters nothing.
    const struct
    {
        const char* filter;
        std::vector<int> shown;
    } cases[] = {
        {"", {0, 1, 2, 3}}, {"  ", {0, 1, 2, 3}}, {" a-100 ", {0, 1}},  {"A-1001", {0}}, {"b", {1, 3}},
        {"x.9_B", {3}},     {"sn", {1, 2}},       {"velmira pic", {0}}, {"C-1", {}},
    };
    for (const auto& c : cases) {
        std::vector<int> found;
        for (const RecordSummary& record : recordsMatching(records, QString::fromLatin1(c.filter))) {
            for (int i = 0; i < 4; ++i) {
                // Turns a record found back into its position by serial and device, so no two
                // records of the table may share both.
                if (record.serial == records[i].serial && record.device == records[i].device)
                    found.push_back(i);
            }
        }
        // Compares the order too: filtering must keep the order of the list.
        EXPECT_EQ(found, c.shown) << '"' << c.filter << '"';
    }
}

TEST(RecordList, TheNewestRecordOfASerialNumberAndKind)
{
    // Sets the stem as a mere label that tells which record was found; the time stays unset, since
    // newestRecord goes by the order of the list.
    const auto summary = [](const char* serial, const char* kind, const char* stem) {
        RecordSummary record;
        record.serial = QString::fromLatin1(serial);
        record.kind = QString::fromLatin1(kind);
        record.stem = QString::fromLatin1(stem);
        return record;
    };
    // In the list's order: newest first.
    const std::vector<RecordSummary> records = {
        summary("A-1001", "As left", "left-2"),   summary("A-1001", "As found", "found-2"),
        summary("a-1001", "As found", "lower"),   summary("A-1001", "As found", "found-1"),
        summary("A-10011", "As found", "longer"), summary("", "", "older"),
    };
    // Unlike the filter, this search wants the serial whole and in the same case: "A-100" does not
    // find "A-1001", and "a-1001" has no as-left record although "A-1001" has one.
    const struct
    {
        const char* serial;
        const char* kind;
        const char* stem; // nullptr: none
    } cases[] = {
        {"A-1001", "As found", "found-2"}, {"A-1001", "As left", "left-2"}, {"a-1001", "As found", "lower"},
        {"A-100", "As found", nullptr},    {"B-7", "As found", nullptr},    {"a-1001", "As left", nullptr},
    };
    for (const auto& c : cases) {
        const auto found = newestRecord(records, QString::fromLatin1(c.serial), QString::fromLatin1(c.kind));
        // ASSERT for both directions: a record found where none is expected fails as well as a
        // missing one.
        ASSERT_EQ(found.has_value(), c.stem != nullptr) << c.serial << ' ' << c.kind;
        if (found) {
            EXPECT_EQ(found->stem, QString::fromLatin1(c.stem)) << c.serial << ' ' << c.kind;
        }
    }
    // An empty list gives no record rather than an error.
    EXPECT_FALSE(newestRecord({}, QStringLiteral("A-1001"), QStringLiteral("As found")));
}
