#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

// A child of this process by its name (as the kernel shortens it to 15 characters): its process id
// and the fields of /proc/<pid>/stat after the name (state, parent, group, session, ...).
struct ChildProcess
{
    pid_t pid = 0;
    QList<QByteArray> fields;
};

inline QList<ChildProcess> childrenNamed(const QByteArray& name)
{
    QList<ChildProcess> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (text.contains('(' + name.left(15) + ')') && fields.value(1).toInt() == int(::getpid()))
            children.append({pid_t(entry.toInt()), fields});
    }
    return children;
}
