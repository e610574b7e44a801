#include "Guard.h"

#include "Unitx.h"

void ReportException(const std::exception& error)
{
    ErrorBox(QString::fromLocal8Bit(error.what()));
}
