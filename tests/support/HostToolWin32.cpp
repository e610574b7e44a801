#include "HostTool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <string>

#include <windows.h>

namespace {

// The Bourne shell's quoting: the argument whole, in single quotes.
QString shellQuoted(const QString& argument)
{
    QString quoted = argument;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString hostPath(const QString& path)
{
    // Wine's own call gives the Unix name of a Windows path.
    using UnixName = char*(CDECL*)(LPCWSTR);
    static const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return path;
    const std::wstring native = QDir::toNativeSeparators(QDir(path).absolutePath()).toStdWString();
    char* name = unixName(native.c_str());
    if (!name)
        return path;
    const QString result = QString::fromLocal8Bit(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

bool runHostTool(const QString& program, const QStringList& arguments, QString& output)
{
    QTemporaryDir scratch;
    const QString done = scratch.filePath(QStringLiteral("output.txt"));
    // Written under another name and renamed when the program has ended: the file's name appearing
    // tells that it is whole.
    QString script = QStringLiteral("cd /tmp && ") + shellQuoted(program);
    for (const QString& argument : arguments)
        script += QLatin1Char(' ') + shellQuoted(argument);
    script += QStringLiteral(" > %1.part 2>&1; mv %1.part %1").arg(shellQuoted(hostPath(done)));
    std::wstring commandLine = QStringLiteral("/bin/sh -c \"%1\"")
                                   .arg(QString(script).replace(QLatin1Char('"'), QStringLiteral("\\\"")))
                                   .toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(L"Z:\\bin\\sh", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &started)) {
        output = program + QStringLiteral(" did not start (error %1)").arg(::GetLastError());
        return false;
    }
    // Wine gives no handles for a program of this machine (and may leave junk in them).
    if (started.hProcess) {
        ::CloseHandle(started.hThread);
        ::CloseHandle(started.hProcess);
    }
    const QDeadlineTimer deadline(30000);
    while (!QFile::exists(done)) {
        if (deadline.hasExpired()) {
            output = program + QStringLiteral(" did not end within 30 s");
            return false;
        }
        QThread::msleep(10);
    }
    QFile file(done);
    if (!file.open(QIODevice::ReadOnly)) {
        output = program + QStringLiteral(": its output cannot be read");
        return false;
    }
    output = QString::fromUtf8(file.readAll());
    return true;
}
