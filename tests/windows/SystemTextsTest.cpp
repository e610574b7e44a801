// What the Windows build asks of the system: its texts for error codes as the boxes show them, what a
// failed opening of a COM port means for the technician, and where the side files go.
#include "ComApi.h"
#include "PortAdvice.h"
#include "ProgramPaths.h"
#include "SocketCalls.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include <winsock2.h>

#include <windows.h>

namespace {

// Sets a variable for one case and puts the old value back.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : name(name), old(qgetenv(name)), wasSet(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (wasSet)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name;
    QByteArray old;
    bool wasSet;
};

} // namespace

// The system's own message for a code (each version of Windows, and wine, words them its own way),
// without the full stop and line end FormatMessage gives it.
TEST(SystemTexts, AreTheSystemsMessagesTrimmed)
{
    for (const DWORD error : {DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED),
                              DWORD(ERROR_INVALID_HANDLE), DWORD(WSAECONNREFUSED)}) {
        wchar_t raw[512] = {};
        ASSERT_GT(::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                   0, raw, DWORD(std::size(raw)), nullptr),
                  0u)
            << error;
        const QString system = QString::fromWCharArray(raw);
        for (const QString& text :
             {QString::fromStdString(comSystemText(int(error))), socketErrorText(int(error))}) {
            EXPECT_FALSE(text.isEmpty()) << error;
            EXPECT_TRUE(system.startsWith(text)) << error << ": " << text.toStdString();
            EXPECT_FALSE(text.endsWith(QLatin1Char('.')) || text.back().unicode() <= ' ')
                << text.toStdString();
            EXPECT_EQ(system.mid(text.size()).trimmed().remove(QLatin1Char('.')), QString())
                << text.toStdString();
        }
    }
}

// A COM port that is not there, taken by another program, or a name that is no port: the box's
// second text says so in the terms of Windows.
TEST(SystemTexts, AFailedOpeningIsExplainedTheWindowsWay)
{
    const struct
    {
        DWORD error;
        ComErrorKind kind;
        const char* advice;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, ComErrorKind::NoSuchPort,
         "Port COM7 is not there. Device Manager lists the ports present under \"Ports (COM & LPT)\""},
        {ERROR_ACCESS_DENIED, ComErrorKind::Busy, "Port COM7 is in use by another program"},
        {ERROR_SHARING_VIOLATION, ComErrorKind::Busy, "Port COM7 is in use by another program"},
        {ERROR_INVALID_FUNCTION, ComErrorKind::NotSerialPort, "COM7 is not a serial port."},
        {ERROR_FILENAME_EXCED_RANGE, ComErrorKind::NameTooLong, "the name is too long for the system"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(comOpenErrorKind(int(c.error)), c.kind) << c.error;
        PortOpenFailure failure;
        failure.path = QStringLiteral("COM7");
        failure.error = int(c.error);
        failure.settingsFile = QStringLiteral("C:/velmira/velmira.ini");
        const QString advice = portOpenAdvice(failure);
        EXPECT_TRUE(advice.contains(QString::fromUtf8(c.advice))) << advice.toStdString();
        EXPECT_FALSE(advice.contains(QStringLiteral("dialout")) || advice.contains(QStringLiteral("/dev/")))
            << advice.toStdString();
    }
    EXPECT_TRUE(comLineGone(ERROR_OPERATION_ABORTED));
    EXPECT_FALSE(comLineGone(ERROR_FILE_NOT_FOUND));
}

TEST(ProgramFolders, AreTheRoamingAndTheLocalApplicationData)
{
    QTemporaryDir roaming;
    QTemporaryDir local;
    const ScopedVariable appData("APPDATA", QDir::toNativeSeparators(roaming.path()).toLocal8Bit());
    const ScopedVariable localAppData("LOCALAPPDATA", QDir::toNativeSeparators(local.path()).toLocal8Bit());
    const UserFolders folders = userFoldersFromEnvironment();
    EXPECT_EQ(folders.configHome.toStdString(), roaming.path().toStdString());
    EXPECT_EQ(folders.dataHome.toStdString(), local.path().toStdString());

    // A program folder nobody may write to (Program Files for a technician's account; here one
    // that is not there): the settings and the data go to the user's folders.
    const QString program = QStringLiteral("C:/velmira-not-installed/velmira.exe");
    const ProgramPaths paths = locateProgram(program);
    EXPECT_EQ(paths.name.toStdString(), "velmira");
    EXPECT_EQ(paths.settingsFile().toStdString(),
              (roaming.path() + QStringLiteral("/velmira/velmira.ini")).toStdString());
    EXPECT_EQ(paths.dataDir().toStdString(), (local.path() + QStringLiteral("/velmira/")).toStdString());
    EXPECT_EQ(paths.installedSettingsFile().toStdString(), "C:/velmira-not-installed/velmira.ini");

    // A folder the account may write to (a portable copy): everything beside the program.
    QTemporaryDir portable;
    const ProgramPaths beside = locateProgram(portable.filePath(QStringLiteral("velmira.exe")));
    EXPECT_EQ(beside.settingsFile().toStdString(),
              portable.filePath(QStringLiteral("velmira.ini")).toStdString());
    EXPECT_EQ(beside.dataDir().toStdString(), (portable.path() + QLatin1Char('/')).toStdString());
}

TEST(ProgramFolders, TheRunningProgramIsFoundByTheSystem)
{
    const QString path = runningExecutablePath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/windows_tests.exe"))) << path.toStdString();
    EXPECT_FALSE(path.contains(QLatin1Char('\\'))) << path.toStdString();
}
