/*
 * Lists threads from Linux's /proc/self/task, which holds one directory per thread, named by its
 * id.
 */
#include "TestThreads.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

QStringList otherThreads()
{
    QStringList names;
    // The main thread's id equals the process id.
    const QString self = QString::number(::getpid());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task == self)
            continue;
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread that ended since the listing is left out.
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromLocal8Bit(comm.readAll().trimmed()) + QStringLiteral(" (") + task + u')';
    }
    return names;
}
