#pragma once

#include <QString>
#include <stdexcept>

// An error that ends the running handler and reaches the technician through the
// application's top-level error report (an error box with what()).
class AppError : public std::runtime_error
{
public:
    explicit AppError(const QString& message);

    QString message() const { return QString::fromLocal8Bit(what()); }

    static AppError invalidFloat(const QString& text);
    static AppError invalidInteger(const QString& text);
    static AppError divisionByZero();
    static AppError invalidOperation();
    static AppError overflow();
    static AppError unableToWrite(const QString& fileName);
};
