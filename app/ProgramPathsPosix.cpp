#include "ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

QString runningExecutablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

UserFolders userFoldersFromEnvironment()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QDir::homePath();
    return userFoldersFrom(home, qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_DATA_HOME"));
}

bool programFolderWritable(const QString& dir)
{
    // access() answers for the real user and sees read-only mounts; it creates nothing.
    return ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
}
