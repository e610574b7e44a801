#include "Guard.h"

#include "MessageBoxes.h"

#include <QCoreApplication>
#include <QMetaObject>

void ReportException(const std::exception& error)
{
    ErrorBox(QString::fromLocal8Bit(error.what()));
}

void ReportExceptionLater(const std::exception& error)
{
    const QString text = QString::fromLocal8Bit(error.what());
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        ErrorBox(text);
        return;
    }
    // Queued reports keep their order, so the boxes come as the errors came.
    QMetaObject::invokeMethod(
        application, [text] { ErrorBox(text); }, Qt::QueuedConnection);
}
