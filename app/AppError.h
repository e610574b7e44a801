#pragma once

#include <QString>
#include <stdexcept>

// An error that ends the running handler and reaches the technician through the
// application's top-level error report (an error box with what()).
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString& message);

    QString Message() const { return QString::fromLocal8Bit(what()); }

    static AppError InvalidFloat(const QString& text);
    static AppError InvalidInteger(const QString& text);
    static AppError DivisionByZero();
    static AppError InvalidOperation();
    static AppError Overflow();
    static AppError UnableToWrite(const QString& fileName);
};
