#pragma once

#include <QByteArray>
#include <QFile>

#include <malloc.h>

// The process's resident set in kB, as the system monitor shows it.
inline long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Freed heap is handed back first, so that only memory still held counts.
inline long trimmedResidentKb()
{
    malloc_trim(0);
    return residentKb();
}
