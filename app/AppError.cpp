/*
 * Builds the errors for bad numbers, failed arithmetic and failed writes; each maker only fills in
 * its text and returns the error, so the caller has to throw it.
 */
#include "AppError.h"

// The text is stored as bytes in the local 8-bit encoding, which message() decodes again; a
// character that encoding lacks does not survive.
AppError::AppError(const QString& message) : std::runtime_error(message.toLocal8Bit().toStdString()) {}

AppError AppError::invalidFloat(const QString& text)
{
    return AppError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

AppError AppError::invalidInteger(const QString& text)
{
    return AppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

AppError AppError::divisionByZero()
{
    return AppError(QStringLiteral("Floating point division by zero"));
}

AppError AppError::invalidOperation()
{
    return AppError(QStringLiteral("Invalid floating point operation"));
}

AppError AppError::overflow()
{
    return AppError(QStringLiteral("Floating point overflow"));
}

AppError AppError::unableToWrite(const QString& fileName)
{
    return AppError(QStringLiteral("Unable to write to %1").arg(fileName));
}
