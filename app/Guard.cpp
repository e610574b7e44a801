#include "Guard.h"

#include "MessageBoxes.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QScopeGuard>
#include <QStringList>
#include <QThread>

#include <optional>
#include <utility>

namespace {

// The error boxes of the top-level report, on the main thread only.
struct ErrorReports
{
    // A report waiting for the running event to end; while it waits, whatever else that event
    // raises is left out: one action, at most one box, and the first error is the one shown.
    std::optional<QString> waiting;
    // Texts of the error boxes open now (nested when a later action failed under an open box).
    QStringList open;
};

ErrorReports& errorReports()
{
    static ErrorReports instance;
    return instance;
}

void showErrorBox(const QString& text)
{
    errorReports().open.append(text);
    const auto closed = qScopeGuard([&text] { errorReports().open.removeOne(text); });
    errorBox(text);
}

void showWaitingReport()
{
    std::optional<QString> text = std::exchange(errorReports().waiting, std::nullopt);
    if (text)
        showErrorBox(*text);
}

void reportLater(const QString& text)
{
    ErrorReports& reports = errorReports();
    // A box of the same text already open says it all: a drag of the window's corner fails the
    // same way at every step while the first step's box is up.
    if (reports.waiting || reports.open.contains(text))
        return;
    reports.waiting = text;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &showWaitingReport, Qt::QueuedConnection);
}

} // namespace

void reportException(const std::exception& error)
{
    showErrorBox(QString::fromLocal8Bit(error.what()));
}

void reportExceptionLater(const std::exception& error)
{
    const QString text = QString::fromLocal8Bit(error.what());
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        errorBox(text);
        return;
    }
    if (QThread::currentThread() != application->thread()) {
        QMetaObject::invokeMethod(
            application, [text] { reportLater(text); }, Qt::QueuedConnection);
        return;
    }
    reportLater(text);
}
