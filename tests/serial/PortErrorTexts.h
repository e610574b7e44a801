#pragma once

#include "ComApi.h"

#include <QDir>
#include <QString>

#include <cstdint>
#include <string>

// What the system says to the calls the link makes on a port that does not open, asked the same way
// the link asks: the texts are the system's own (the C library's, or Windows' FormatMessage).
inline QString openingErrorText(const std::string& port)
{
    const PortHandle handle = comCreateFile(port);
    if (handle != InvalidPortHandle) {
        comClose(handle);
        return QStringLiteral("(%1 opened)").arg(QString::fromStdString(port));
    }
    return QString::fromLocal8Bit(comSystemText(comLastError()));
}

// A command written to the port that never opened.
inline QString unopenedWriteErrorText()
{
    std::uint32_t written = 0;
    comWrite(InvalidPortHandle, "\x05", 1, written);
    return QString::fromLocal8Bit(comSystemText(comLastError()));
}

// The first box of a command whose port would not open (the real box shows "\r" as a new line): the
// port missing from a folder that exists.
inline QString noPortBox()
{
    return QStringLiteral("CreateFile INVALID_HANDLE_VALUE\n") +
           openingErrorText(QDir::temp().filePath(QStringLiteral("velmira-no-port")).toStdString());
}
