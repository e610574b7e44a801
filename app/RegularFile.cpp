/*
 * Words the reason for a failed open; NotRegularFile is no system error, so it has its own text.
 */
#include "RegularFile.h"

#include "SystemText.h"

QString fileErrorText(const QString& fileName, int error)
{
    const QString reason =
        error == NotRegularFile ? QStringLiteral("not a regular file") : systemErrorText(error);
    return fileName + QStringLiteral(": ") + reason;
}
