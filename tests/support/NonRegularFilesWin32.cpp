#include "NonRegularFiles.h"

#include <QDir>

#include <atomic>
#include <string>

#include <windows.h>

NonRegularFiles::NonRegularFiles(const QString& folder)
{
    static std::atomic<unsigned> serial{0};
    const QString name =
        QStringLiteral("//./pipe/velmira-test-%1-%2.sav").arg(::GetCurrentProcessId()).arg(serial++);
    const std::wstring native = QDir::toNativeSeparators(name).toStdWString();
    // A pipe whose server never writes: a reader that opens it waits in its first read. Named with
    // ".sav", as the Open dialog would add it.
    const HANDLE server = ::CreateNamedPipeW(native.c_str(), PIPE_ACCESS_OUTBOUND,
                                             PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                             PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    if (server != INVALID_HANDLE_VALUE) {
        master = reinterpret_cast<std::intptr_t>(server);
        pipe = name;
    }
    // The null device stands for the character devices (a console, a COM port) a name can reach;
    // in any folder, with any extension, "CON" names the console.
    terminal = QStringLiteral("//./NUL");
    terminalLink = folder + QStringLiteral("/CON.sav");
}

NonRegularFiles::~NonRegularFiles()
{
    release();
}

void NonRegularFiles::release()
{
    // Closing the server ends a reader's wait with a broken pipe.
    if (master != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(master));
    master = -1;
}

std::vector<QString NonRegularFiles::*> NonRegularFiles::openDialogNames()
{
    return {};
}
