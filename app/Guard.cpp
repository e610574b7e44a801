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

ErrorReports& Reports()
{
    static ErrorReports reports;
    return reports;
}

void ShowErrorBox(const QString& text)
{
    Reports().open.append(text);
    const auto closed = qScopeGuard([&text] { Reports().open.removeOne(text); });
    ErrorBox(text);
}

void ShowWaitingReport()
{
    std::optional<QString> text = std::exchange(Reports().waiting, std::nullopt);
    if (text)
        ShowErrorBox(*text);
}

void ReportLater(const QString& text)
{
    ErrorReports& reports = Reports();
    // A box of the same text already open says it all: a drag of the window's corner fails the
    // same way at every step while the first step's box is up.
    if (reports.waiting || reports.open.contains(text))
        return;
    reports.waiting = text;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &ShowWaitingReport, Qt::QueuedConnection);
}

} // namespace

void ReportException(const std::exception& error)
{
    ShowErrorBox(QString::fromLocal8Bit(error.what()));
}

void ReportExceptionLater(const std::exception& error)
{
    const QString text = QString::fromLocal8Bit(error.what());
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        ErrorBox(text);
        return;
    }
    if (QThread::currentThread() != application->thread()) {
        QMetaObject::invokeMethod(
            application, [text] { ReportLater(text); }, Qt::QueuedConnection);
        return;
    }
    ReportLater(text);
}
