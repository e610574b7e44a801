#pragma once

#include <QString>

class QFile;

// Files the tool reads by name (a ".sav" the technician picks, the settings file) must be plain files.
// A named pipe without a writer makes open() wait, and a terminal or other device node makes read()
// wait, until another program acts: the windows would freeze with unsaved data in the grid.

// The error of openRegularFileForReading for a pipe, a device node or a socket.
inline constexpr int NotRegularFile = -1;

// Opens fileName for reading without ever waiting. Returns the descriptor of a regular file (blocking
// reads, closed on exec); otherwise -1 and error holds errno of the failed open, EISDIR for a folder or
// NotRegularFile.
int openRegularFileForReading(const QString& fileName, int& error);

// The same, opened into file (which then owns the descriptor); false when it is no regular file or
// cannot be read.
bool openRegularFile(QFile& file, const QString& fileName);

// "<fileName>: <the system's text>", or "<fileName>: not a regular file" for NotRegularFile.
QString fileErrorText(const QString& fileName, int error);
