#include "ProgramPaths.h"

#include <QDir>

#include <string>

#include <windows.h>

namespace {

QString folderOf(const char* variable)
{
    return QDir::fromNativeSeparators(qEnvironmentVariable(variable));
}

} // namespace

QString runningExecutablePath()
{
    // Long paths (above MAX_PATH) come back cut: the buffer grows until the whole path fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size())
            return QDir::fromNativeSeparators(QString::fromWCharArray(path.data(), int(length)));
        path.resize(path.size() * 2);
    }
}

UserFolders userFoldersFromEnvironment()
{
    QString config = folderOf("APPDATA");
    QString data = folderOf("LOCALAPPDATA");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/AppData/Roaming");
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/AppData/Local");
    return {config, data};
}

bool programFolderWritable(const QString& dir)
{
    // The access bits say nothing of a folder's rights on Windows (Program Files looks writable):
    // a file of our own is created and goes again when it is closed.
    const QString probe = QDir::toNativeSeparators(dir + QStringLiteral("velmira-write-check-%1.tmp")
                                                              .arg(::GetCurrentProcessId()));
    const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(probe.utf16()), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(handle);
    return true;
}
