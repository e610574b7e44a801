#pragma once

#include <QByteArray>
#include <QString>

// The system's text for an errno value, with trailing blanks, control characters and full
// stops removed, as error boxes show it.
QString systemErrorText(int err);

// Writes every byte to fd, retrying interrupted and short writes. False with errno set on failure.
bool writeAllBytes(int fd, const QByteArray& bytes);
