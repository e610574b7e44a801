#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "SystemText.h"

#include <functional>

// File writes whose failures must reach the technician instead of vanishing with a beep.
// Every failure raises AppError with the file's name, ": " and the system's text for the error
// (trailing blanks, control characters and full stops removed), as in
// "/path/corrtable2.inc: Permission denied".

// Deletes fileName when it exists and writes text as a new file, like WriteNewFile, but
// checks every step.
void replaceFileChecked(const QString& fileName, const QByteArray& text);

// Writes text to a new file in the same folder and renames it over fileName only when every
// byte is on disk, so a failure leaves the old file as it was.
void replaceFileSafely(const QString& fileName, const QByteArray& text);

// Hands fileName's bytes to take piece by piece, from the start, until the file ends or take
// returns false, so a caller that needs only the start of a big file does not hold it all.
// Anything but a regular file is refused at once with "<fileName>: not a regular file".
void readFileChecked(const QString& fileName, const std::function<bool(QByteArrayView bytes)>& take);
