/*
 * Checks how IniFile reads and changes settings files, and how Settings builds the start values
 * from them. A test puts exact bytes at the fixture's path, lets IniFile or Settings work on them,
 * and compares the values or the raw bytes left on disk. The later fixture adds a Settings object
 * and a log of its own; its tests call readStart for the general values and readPort for the port
 * name and speed. The last test layers two files, the technician's own over the installed one.
 */
#include "IniFile.h"
#include "AppError.h"
#include "EventLog.h"
#include "NonRegularFiles.h"
#include "Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class IniFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Built from dir, so it has to be declared after it.
    QString path = dir.filePath(QStringLiteral("velmira.ini"));

    // The file is closed, and its bytes flushed, when f goes out of scope, so the caller can read
    // it at once.
    void write(const QByteArray& content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QByteArray content() const
    {
        QFile f(path);
        // The marker tells a file that is not there from an empty one in a failed comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The value goes into the file untouched, so blanks and quotes reach the reader. No row of the
    // table below holds a real 5, so a result of 5 there means that the default was used.
    int readInt(const QByteArray& value, int def = 5)
    {
        write("[init]\r\nTimer=" + value + "\r\n");
        return IniFile(path).readInteger(QStringLiteral("init"), QStringLiteral("Timer"), def);
    }
};

} // namespace

TEST_F(IniFixture, IntegerForms)
{
    // The last rows: a surrounding pair of quotes is dropped before the number is read; an
    // unpaired quote stays and spoils it.
    struct Case
    {
        // Both "$20" and "0x20" are hexadecimal and give 32. A number has to fill the whole value:
        // "12abc" is not read as 12. One too large for an int gives the default instead of being
        // clamped. With doubled quotes one pair goes, the other stays around the 7, and the
        // default results.
        const char* value;
        int expected;
    } cases[] = {
        {"12", 12},   {" 12", 12}, {"-3", -3},        {"$20", 32},  {"0x20", 32}, {"0", 0},
        {"", 5},      {"true", 5}, {"false", 5},      {"12abc", 5}, {"1.5", 5},   {"99999999999", 5},
        {"\"7\"", 7}, {"'7'", 7},  {"\" 0x20\"", 32}, {"'-3'", -3}, {"\"7'", 5},  {"'7\"", 5},
        {"\"", 5},    {"\"\"", 5}, {"\"\"7\"\"", 5},  {"7\"", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readInt(c.value), c.expected) << c.value;
}

TEST_F(IniFixture, BooleansAreIntegers)
{
    // The default is true, so text that is no number gives true, even "false" and "off". Only the
    // number 0 gives false, also inside a matching pair of quotes; with the unpaired quotes of the
    // last row it is no number any more.
    struct Case
    {
        const char* value;
        bool expected;
    } cases[] = {{"0", false},    {"1", true},      {"-1", true},  {"no", true},
                 {"false", true}, {"off", true},    {"", true},    {"\"0\"", false},
                 {"'0'", false},  {"\"no\"", true}, {"\"0'", true}};
    for (const Case& c : cases) {
        write("[init]\r\nAutoOpen=" + QByteArray(c.value) + "\r\n");
        EXPECT_EQ(IniFile(path).readBool(QStringLiteral("init"), QStringLiteral("AutoOpen"), true),
                  c.expected)
            << c.value;
    }
}

TEST_F(IniFixture, NamesMatchWithoutCaseAndTheFirstMatchWins)
{
    // The port in [Other] is passed over, [INIT] matches init, and its PORT comes before the two
    // later candidates. The blanks around the equals sign and at the end of the line are dropped.
    write("[Other]\nport=wrong\n[INIT]\nPORT = \\\\.\\com3 \nport=second\n[init]\nport=third");
    EXPECT_EQ(IniFile(path).readString(QStringLiteral("init"), QStringLiteral("port"), QStringLiteral("d")),
              QStringLiteral("\\\\.\\com3"));
}

TEST_F(IniFixture, TextValuesLoseOnePairOfSurroundingQuotes)
{
    // The default "d" is not expected in any row, so a pair of quotes with nothing between them
    // has to give an empty text, not the default. A single quote character cannot be both ends of
    // a pair and stays.
    struct Case
    {
        const char* value;
        const char* expected;
    } cases[] = {
        {"\"/dev/ttyUSB0\"", "/dev/ttyUSB0"},
        {"'/dev/ttyUSB0'", "/dev/ttyUSB0"},
        {"  \"\\\\.\\com3\"  ", "\\\\.\\com3"}, // blanks outside the quotes go first
        {"\" spaced \"", " spaced "},           // blanks inside them stay
        {"\"\"", ""},
        {"''", ""},
        {"\"a\"b\"", "a\"b"},
        {"\"'x'\"", "'x'"}, // only one pair
        {"\"", "\""},
        {"'", "'"},
        {"\"open", "\"open"},
        {"shut'", "shut'"},
        {"\"mixed'", "\"mixed'"},
        {"in\"side\"", "in\"side\""},
    };
    for (const Case& c : cases) {
        write("[init]\r\nport=" + QByteArray(c.value) + "\r\n");
        EXPECT_EQ(
            IniFile(path).readString(QStringLiteral("init"), QStringLiteral("port"), QStringLiteral("d")),
            QString::fromLatin1(c.expected))
            << c.value;
    }
}

TEST_F(IniFixture, GarbageGivesTheDefaults)
{
    // The length is passed because the first byte is zero; read as a C string, the text would end
    // there.
    QByteArray garbage("\x00\xff\x01[init\nTimer\n=7\n", 17);
    garbage += QByteArray(100000, 'x') + "\n[init]\nLogLines=\x01\x02\nGridLines=20";
    write(garbage);
    const IniFile ini(path);
    // No usable Timer entry exists: its name stands on a line without an equals sign. LogLines is
    // found but holds no number. GridLines is still read after the very long line, although no
    // line break follows it.
    EXPECT_EQ(ini.readInteger(QStringLiteral("init"), QStringLiteral("Timer"), 5), 5);
    EXPECT_EQ(ini.readInteger(QStringLiteral("init"), QStringLiteral("LogLines"), 100), 100);
    EXPECT_EQ(ini.readInteger(QStringLiteral("init"), QStringLiteral("GridLines"), 15), 20);
}

TEST_F(IniFixture, LongValuesAreCutTo2047Characters)
{
    // A value that is too long is shortened, neither refused nor replaced by the default, which is
    // empty here.
    write("[init]\r\nport=" + QByteArray(5000, 'p') + "\r\n");
    EXPECT_EQ(IniFile(path).readString(QStringLiteral("init"), QStringLiteral("port"), QString()).size(),
              IniFile::MaxValueLength);
}

TEST_F(IniFixture, MissingFileGivesDefaultsAndIsNotCreated)
{
    // The fixture creates only the folder, so nothing exists at the path until write is called.
    EXPECT_EQ(IniFile(path).readInteger(QStringLiteral("init"), QStringLiteral("Timer"), 5), 5);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(IniFixture, WritingReplacesTheKeyInPlace)
{
    write("; comment\r\n[init]\r\nport=COM2\r\nTimer=5\r\nbaud=9600\r\n[other]\r\nTimer=1\r\n");
    // The key is found without regard to case but written in the caller's spelling, so Timer=5
    // becomes timer=10. The comment, the neighbouring keys and the Timer of [other] keep their
    // bytes.
    IniFile(path).writeInteger(QStringLiteral("init"), QStringLiteral("timer"), 10);
    EXPECT_EQ(
        content(),
        QByteArray("; comment\r\n[init]\r\nport=COM2\r\ntimer=10\r\nbaud=9600\r\n[other]\r\nTimer=1\r\n"));
    EXPECT_EQ(IniFile(path).readInteger(QStringLiteral("init"), QStringLiteral("Timer"), 5), 10);
}

TEST_F(IniFixture, WritingAddsTheKeyTheSectionAndTheFile)
{
    IniFile(path).writeInteger(QStringLiteral("init"), QStringLiteral("timer"), 7);
    EXPECT_EQ(content(), QByteArray("[init]\r\ntimer=7\r\n"));

    // The new key goes behind the last key of its section, before the blank line that separates it
    // from the next one.
    write("[init]\r\nport=COM2\r\n\r\n[other]\r\nx=1");
    IniFile(path).writeInteger(QStringLiteral("init"), QStringLiteral("timer"), 8);
    EXPECT_EQ(content(), QByteArray("[init]\r\nport=COM2\r\ntimer=8\r\n\r\n[other]\r\nx=1"));

    // The last line has no line break, so one is added before the new section. Added lines end in
    // CR LF, while the existing LF stays as it is.
    write("[other]\nx=1");
    IniFile(path).writeInteger(QStringLiteral("init"), QStringLiteral("timer"), 9);
    EXPECT_EQ(content(), QByteArray("[other]\nx=1\r\n[init]\r\ntimer=9\r\n"));
}

TEST_F(IniFixture, AFailedWriteNamesTheFile)
{
    // The folder in this path does not exist, so the file cannot be created.
    const QString unwritable = dir.filePath(QStringLiteral("missing/velmira.ini"));
    try {
        IniFile(unwritable).writeInteger(QStringLiteral("init"), QStringLiteral("timer"), 3);
        FAIL() << "no error raised";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unable to write to ") + unwritable);
    }
}

// A pipe or a device node where the settings file should be must not hold up start-up: it reads as no
// file, and writing the interval is refused instead of replacing it.
TEST_F(IniFixture, APipeOrATerminalReadsAsNoFile)
{
    NonRegularFiles files(dir.path());
    ASSERT_TRUE(files.isValid());
    for (const QString& name : {files.pipe, files.terminal}) {
        WaitRescue rescue(files);
        EXPECT_EQ(IniFile(name).readInteger(QStringLiteral("init"), QStringLiteral("Timer"), 5), 5);
        EXPECT_TRUE(rescue.dismiss()) << "reading waited on " << name.toStdString();
        // The write has a rescue of its own, so that a failure tells which of the two waited.
        WaitRescue writeRescue(files);
        try {
            IniFile(name).writeInteger(QStringLiteral("init"), QStringLiteral("Timer"), 3);
            ADD_FAILURE() << "no error raised for " << name.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Unable to write to ") + name);
        }
        EXPECT_TRUE(writeRescue.dismiss()) << "writing waited on " << name.toStdString();
        EXPECT_FALSE(QFileInfo(name).isFile()) << name.toStdString() << " was replaced";
    }
}

// Settings with a log of its own, so that the line limit read from the file does not change the
// shared log. No file exists until a test writes one.
class StartSettings : public IniFixture
{
protected:
    void SetUp() override { settings.fileName = path; }

    Settings settings;
    EventLog log;
};

TEST_F(StartSettings, DefaultsWithoutAFile)
{
    settings.readStart(log);
    EXPECT_TRUE(settings.autoOpen);
    EXPECT_EQ(log.lineLimit(), 100);
    EXPECT_EQ(settings.gridLines, 15);
    EXPECT_EQ(settings.timerInterval, 5);
    const PortSettings port = settings.readPort();
    EXPECT_EQ(port.port, QByteArray("\\\\.\\COM1"));
    EXPECT_EQ(port.baud, 19200);
}

TEST_F(StartSettings, ValuesFromTheFile)
{
    // LogLines and baud are hexadecimal: 0x20 is 32 and $2580 is 9600. The negative Timer is
    // raised to 1, not replaced by the default of 5, and the port name comes back in upper case.
    write("[init]\r\nAutoOpen=0\r\nLogLines=0x20\r\nGridLines=3\r\nTimer=-4\r\nport=\\\\.\\com3\r\nbaud=$"
          "2580\r\n");
    settings.readStart(log);
    EXPECT_FALSE(settings.autoOpen);
    EXPECT_EQ(log.lineLimit(), 32);
    EXPECT_EQ(settings.gridLines, 3);
    EXPECT_EQ(settings.timerInterval, 1);
    const PortSettings port = settings.readPort();
    EXPECT_EQ(port.port, QByteArray("\\\\.\\COM3"));
    EXPECT_EQ(port.baud, 9600);
}

TEST_F(StartSettings, QuotedValuesOfEveryKey)
{
    write("[init]\r\nAutoOpen=\"0\"\r\nLogLines='0x20'\r\nGridLines=\"3\"\r\nTimer=\"7\"\r\n"
          "port=\"/dev/ttyUSB0\"\r\nbaud='9600'\r\n");
    settings.readStart(log);
    EXPECT_FALSE(settings.autoOpen);
    EXPECT_EQ(log.lineLimit(), 32);
    EXPECT_EQ(settings.gridLines, 3);
    EXPECT_EQ(settings.timerInterval, 7);
    const PortSettings port = settings.readPort();
    // Device paths are put in upper case just like COM names.
    EXPECT_EQ(port.port, QByteArray("/DEV/TTYUSB0"));
    EXPECT_EQ(port.baud, 9600);
}

TEST_F(StartSettings, APortForThisRunWinsOverTheFileAndIsNeverWritten)
{
    const QByteArray file = "[init]\r\nport=/dev/ttyUSB0\r\nbaud=9600\r\nTimer=5\r\n";
    write(file);
    // Replaces the port name alone; the speed still comes from the file. The byte comparison at
    // the end shows that neither readStart nor readPort writes the name back.
    settings.portForThisRun = QStringLiteral("/dev/pts/7");
    settings.readStart(log);
    const PortSettings port = settings.readPort();
    EXPECT_EQ(port.port, QByteArray("/DEV/PTS/7"));
    EXPECT_EQ(port.baud, 9600);
    QFile written(settings.fileName);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), file);
}

TEST_F(StartSettings, TimerOfZeroOrEmpty)
{
    write("[init]\r\nTimer=0\r\n");
    settings.readStart(log);
    EXPECT_EQ(settings.timerInterval, 1);
    // Clears the 1 left by the first read, so that the empty value is judged from the state of a
    // fresh start. Zero is a number and is raised to 1; an empty value is none and gives 5.
    settings.timerInterval = DefaultTimerInterval;
    write("[init]\r\nTimer=\r\n");
    settings.readStart(log);
    EXPECT_EQ(settings.timerInterval, 5);
}

TEST_F(StartSettings, TheWrittenIntervalIsReadBackAtTheNextStart)
{
    write("[init]\r\nTimer=5\r\n");
    settings.writeTimerInterval(10);
    settings.readStart(log);
    EXPECT_EQ(settings.timerInterval, 10);
}

// The two keys of reading the meter into the calibration grid: a value the read cannot use gives
// the default and a log line, so a calibration is never read with a surprising sample count.
TEST_F(StartSettings, SamplesAndMaxSpreadWithinTheirBoundsOrTheDefaultAndALogLine)
{
    struct Case
    {
        const char* lines;
        int samples;
        int maxSpread;
        QStringList log;
    };
    // Both ends of the Samples range, 1 and 100, are accepted, as is a MaxSpread of 0. Values
    // outside are not clamped, unlike Timer: 101 gives 8, not 100. A missing or empty value gives
    // the default without a log line. In the last row each bad key gets its own line, Samples
    // first.
    const Case cases[] = {
        {"", 8, 3, {}},
        {"Samples=\r\nMaxSpread=\r\n", 8, 3, {}},
        {"Samples=1\r\nMaxSpread=0\r\n", 1, 0, {}},
        {"samples=100\r\nmaxspread=$10\r\n", 100, 16, {}},
        {"Samples=0\r\n", 8, 3, {"Samples=0 is not a number from 1 to 100, using 8"}},
        {"Samples=101\r\n", 8, 3, {"Samples=101 is not a number from 1 to 100, using 8"}},
        {"Samples=eight\r\nMaxSpread=-1\r\n",
         8,
         3,
         {"Samples=eight is not a number from 1 to 100, using 8",
          "MaxSpread=-1 is not a number from 0 to 1023, using 3"}},
    };
    for (const Case& c : cases) {
        write(QByteArray("[init]\r\n") + c.lines);
        // A new log and new settings for each row, so that no line or value of an earlier row is
        // counted.
        EventLog caseLog;
        Settings read;
        read.fileName = path;
        read.readStart(caseLog);
        EXPECT_EQ(read.samples, c.samples) << c.lines;
        EXPECT_EQ(read.maxSpread, c.maxSpread) << c.lines;
        QStringList lines = caseLog.lines();
        std::reverse(lines.begin(), lines.end()); // the newest line is on top
        EXPECT_EQ(lines, c.log) << c.lines;
    }
}

// A read-only install: the file beside the program, set up by whoever installed the tool, is read
// first and the technician's own file over it, key by key; what the tool writes goes to the own file.
TEST_F(StartSettings, TheOwnFileIsReadOverTheInstalledOneKeyByKey)
{
    const QString installed = dir.filePath(QStringLiteral("installed.ini"));
    struct Case
    {
        const char* what;
        QByteArray installedLines; // empty: no installed file
        QByteArray ownLines;       // empty: no own file
        bool autoOpen;
        int gridLines;
        int timer;
        QByteArray port;
        int baud;
    };
    // Each key is looked up by itself: own file, then installed file, then built-in default. In
    // the third row Timer 12 and the port come from the own file, AutoOpen and GridLines from the
    // installed one, and baud stays 19200 because neither names it. In the fourth row x is no
    // number, so GridLines falls through to the installed 7.
    const Case cases[] = {
        {"installed only", "AutoOpen=0\r\nGridLines=7\r\nport=/dev/ttyUSB3\r\nbaud=9600\r\n", "", false, 7, 5,
         "/DEV/TTYUSB3", 9600},
        {"own only", "", "GridLines=9\r\nport=/dev/ttyACM0\r\n", true, 9, 5, "/DEV/TTYACM0", 19200},
        {"own keys win, the others stay", "AutoOpen=0\r\nGridLines=7\r\nport=/dev/ttyUSB3\r\nTimer=8\r\n",
         "Timer=12\r\nport=/dev/ttyUSB4\r\n", false, 7, 12, "/DEV/TTYUSB4", 19200},
        {"an own value that is no number gives the installed one", "GridLines=7\r\n", "GridLines=x\r\n", true,
         7, 5, "\\\\.\\COM1", 19200},
        {"neither", "", "", true, 15, 5, "\\\\.\\COM1", 19200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files left by the row before would turn an empty column into an old file.
        QFile::remove(installed);
        QFile::remove(path);
        if (!c.installedLines.isEmpty()) {
            // Local to this block, so that it is closed before readStart opens the same file.
            QFile file(installed);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[init]\r\n" + c.installedLines);
        }
        if (!c.ownLines.isEmpty())
            write("[init]\r\n" + c.ownLines);
        Settings read;
        read.fileName = path;
        read.installedFileName = installed;
        EventLog caseLog;
        read.readStart(caseLog);
        EXPECT_EQ(read.autoOpen, c.autoOpen);
        EXPECT_EQ(read.gridLines, c.gridLines);
        EXPECT_EQ(read.timerInterval, c.timer);
        EXPECT_EQ(read.readPort().port, c.port);
        EXPECT_EQ(read.readPort().baud, c.baud);
        // A port other than the default must be marked as set; rows that end with COM1 pass either
        // way.
        EXPECT_TRUE(read.readPort().portSet || c.port == "\\\\.\\COM1");
    }

    // The interval the technician sets goes to the own file; the installed one is left as it was.
    QFile file(installed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[init]\r\nTimer=8\r\n");
    // Puts the bytes on disk before the settings are read, and frees the object to be opened again
    // below.
    file.close();
    settings.installedFileName = installed;
    // The last row removed the own file, so this creates it. Its 10 then wins over the installed
    // 8.
    settings.writeTimerInterval(10);
    settings.readStart(log);
    EXPECT_EQ(settings.timerInterval, 10);
    EXPECT_TRUE(content().contains("timer=10"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[init]\r\nTimer=8\r\n"));
}
