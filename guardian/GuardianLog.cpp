/*
 * Names the guardian's log and reads it out; a log that cannot be opened gives an empty list.
 */
#include "GuardianLog.h"

#include <QFile>

QString guardianLogFile(const ProgramPaths& paths)
{
    return paths.dataDir() + paths.name + QStringLiteral("-guardian.log");
}

QStringList takeGuardianLog(const ProgramPaths& paths)
{
    const QString name = guardianLogFile(paths);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            lines << QString::fromLocal8Bit(line.trimmed());
    file.close();
    const QString shown = name + QStringLiteral(".shown");
    // QFile::rename does not overwrite, so the older copy goes first.
    QFile::remove(shown);
    // If renaming fails, deleting the log still keeps its lines from showing twice.
    if (!QFile::rename(name, shown))
        QFile::remove(name);
    return lines;
}
