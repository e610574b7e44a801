#pragma once

#include <QByteArray>
#include <QString>

// Appends Text to FileName, creating the file when it is missing. Failures are silent
// apart from a beep on a failed write or close.
void appendToFile(const QByteArray& text, const QString& fileName);
// Deletes FileName and starts it afresh with Text; when the delete fails nothing is written.
void writeNewFile(const QByteArray& text, const QString& fileName);
