// Where records go: stems, whole files that never replace another record, and the remembered
// fields in the settings file. The list of records has tests of its own.
#include "RecordFiles.h"
#include "AppError.h"
#include "FileContent.h"
#include "QtPrinters.h"
#include "RecordSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE leaves only this helper when the open fails; the calling test runs on and fails at
// its next check. The bytes reach the disk when the QFile goes out of scope, so a reader called
// afterwards sees them whole.
void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(bytes);
}

// Every entry of the folder, hidden ones too: a temporary file left behind shows here.
QStringList entries(const QString& folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // QDir sorts by its own rules, so the names are put into plain QString order, the same order
    // the expected lists get from sort().
    names.sort();
    return names;
}

const std::vector<RecordFile> Files = {
    {QStringLiteral(".csv"), "csv"}, {QStringLiteral(".pdf"), "pdf"}, {QStringLiteral(".json"), "json"}};

} // namespace

TEST(RecordStem, DeviceTextIsReducedToAPlainFileName)
{
    // Each character a file name should not carry becomes one underscore, and runs are not merged:
    // the question mark and the quote in the fourth device text give two. A leading dot goes too,
    // while later dots stay, so ".." begins the name as "_.".
    const struct
    {
        const char* device;
        const char* name;
    } cases[] = {
        {"VELMIRA PIC v1.0", "VELMIRA_PIC_v1.0"}, {"SN-4711_b", "SN-4711_b"},     {"", "device"},
        {"../etc/passwd", "_._etc_passwd"},       {"a\\b:c*d?\"e", "a_b_c_d__e"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deviceFileName(QString::fromLatin1(c.device)), QString::fromLatin1(c.name)) << c.device;
    // Kept out of the table because its texts are read as Latin-1. The umlaut and the space each
    // give one underscore.
    EXPECT_EQ(deviceFileName(QStringLiteral("Z\u00E4hler 7")), QStringLiteral("Z_hler_7"));
    // The time goes down to whole seconds, so two records of one device within a second get the
    // same stem, the case the next test covers.
    EXPECT_EQ(recordStem(QStringLiteral("SN 1"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
              QStringLiteral("SN_1-20260102-030405"));
}

TEST(RecordFiles, RecordsOfTheSameSecondGetTheirOwnStemsAndNoneIsReplaced)
{
    QTemporaryDir dir;
    const QString folder = recordsFolder(dir.path() + QLatin1Char('/'));
    const QString stem = QStringLiteral("SN_1-20260102-030405");
    EXPECT_EQ(writeRecordFiles(folder, stem, Files), folder + stem);
    // The first record holds the plain stem, so this one is moved on to "-2". Its bytes differ
    // from those of Files, which lets the checks below tell the two records apart.
    EXPECT_EQ(writeRecordFiles(folder, stem, {{".csv", "second"}, {".pdf", "second"}, {".json", "second"}}),
              folder + stem + QStringLiteral("-2"));
    // A stray file of a stem moves the whole record on, so its files keep one stem.
    writeFile(folder + stem + QStringLiteral("-3.pdf"), "stray");
    // "-2" is taken whole and "-3" by its PDF alone, so the next stem with none of its files
    // present is "-4".
    EXPECT_EQ(writeRecordFiles(folder, stem, Files), folder + stem + QStringLiteral("-4"));

    EXPECT_EQ(fileContent(folder + stem + QStringLiteral(".json")), "json");
    EXPECT_EQ(fileContent(folder + stem + QStringLiteral("-2.json")), "second");
    EXPECT_EQ(fileContent(folder + stem + QStringLiteral("-3.pdf")), "stray");
    QStringList expected{stem + ".csv",    stem + ".json",  stem + ".pdf",   stem + "-2.csv",
                         stem + "-2.json", stem + "-2.pdf", stem + "-3.pdf", stem + "-4.csv",
                         stem + "-4.json", stem + "-4.pdf"};
    // Needed because "-" sorts before ".": "-2.csv" comes ahead of the plain ".csv".
    expected.sort();
    EXPECT_EQ(entries(folder), expected);
}

TEST(RecordFiles, AFolderThatCannotBeMadeWritesNothing)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QLatin1Char('/');
    // A file where the folder belongs stops root as well as anyone else.
    writeFile(data + QStringLiteral("records"), "not a folder");
    try {
        writeRecordFiles(recordsFolder(data), QStringLiteral("SN_1-20260102-030405"), Files);
        // Reached only when the call above did not throw; without it the test would pass with no
        // error raised.
        ADD_FAILURE() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), recordsFolder(data) + QStringLiteral(": Not a directory"));
    }
    // Neither a record file nor a temporary one may be left beside the file in the way.
    EXPECT_EQ(entries(data), QStringList({"records"}));
    EXPECT_EQ(fileContent(data + QStringLiteral("records")), "not a folder");
}

TEST(RecordSettings, RememberedFieldsGoIntoTheirOwnSectionLeavingTheRestAsItWas)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("velmira.ini"));
    writeFile(ini, "[init]\r\nport=/dev/pts/3\r\nTimer=5\r\n");
    // The file has no [record] section yet, so the fields read as empty rather than raising an
    // error.
    const RecordSettings before = RecordSettings::read(ini);
    EXPECT_TRUE(before.technician.isEmpty());

    RecordSettings chosen{QStringLiteral("Ann Tester"), QStringLiteral("Fluke 8846A #12"),
                          QStringLiteral("2027-03-01")};
    // The second argument holds the values read earlier; write compares against them to tell what
    // changed.
    chosen.write(ini, before);
    // The bytes are compared whole, so the CRLF line ends, the [init] section and the order of the
    // new keys are all fixed here.
    EXPECT_EQ(fileContent(ini),
              "[init]\r\nport=/dev/pts/3\r\nTimer=5\r\n[record]\r\nTechnician=Ann Tester\r\n"
              "ReferenceInstrument=Fluke 8846A #12\r\nReferenceDue=2027-03-01\r\n");
    const RecordSettings after = RecordSettings::read(ini);
    EXPECT_EQ(after.technician, chosen.technician);
    EXPECT_EQ(after.referenceInstrument, chosen.referenceInstrument);
    EXPECT_EQ(after.referenceDue, chosen.referenceDue);

    // Only what changed is written; a settings file that cannot be written says so.
    RecordSettings changed = after;
    changed.technician = QStringLiteral("Bob");
    // A folder under the file's name cannot be opened for writing, whatever rights the user has.
    const QString folderInstead = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folderInstead));
    // Both sets of values are equal, so nothing is written and the unusable path raises no error.
    // With the technician changed, the same path must throw.
    EXPECT_NO_THROW(after.write(folderInstead, after));
    try {
        changed.write(folderInstead, after);
        ADD_FAILURE() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unable to write to ") + folderInstead);
    }
}
