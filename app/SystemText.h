#pragma once

#include <QByteArray>
#include <QString>

// The system's text for an errno value, with trailing blanks, control characters and full
// stops removed, as error boxes show it.
QString systemErrorText(int err);
// The same for one of the system's own error codes: errno here; on Windows its error and Winsock
// numbers, in the words of FormatMessageW.
QString systemCodeText(long code);

// Writes every byte to fd, retrying interrupted and short writes. False with errno set on failure.
bool writeAllBytes(int fd, const QByteArray& bytes);
