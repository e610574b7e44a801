// The deferred top-level error report: one event, at most one box, and no second box of a text
// that an open box already shows.
#include "../calibration/QtPrinters.h"
#include "AppError.h"
#include "Guard.h"
#include "RecordingUserInterface.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

const QString BadReading = QStringLiteral("'1 2' is not a valid integer value");
const QString OtherReading = QStringLiteral("'7 7' is not a valid integer value");

void FailLater(const QString& text)
{
    GuardedInsideWidget([&] { throw AppError(text); });
}

} // namespace

TEST(DeferredErrorReport, OneEventShowsOnlyItsFirstError)
{
    RecordingUserInterface ui;
    FailLater(BadReading);
    FailLater(OtherReading);
    FailLater(BadReading);
    EXPECT_TRUE(ui.boxes.isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(ui.Texts(BoxKind::Error), QStringList{BadReading});

    // The next event reports again.
    FailLater(OtherReading);
    QApplication::processEvents();
    EXPECT_EQ(ui.Texts(BoxKind::Error), QStringList({BadReading, OtherReading}));
}

TEST(DeferredErrorReport, NoSecondBoxOfATextAnOpenBoxShows)
{
    RecordingUserInterface ui;
    int nested = 0;
    ui.onBox = [&nested](const RecordingUserInterface::Box&) {
        if (nested++ > 0)
            return;
        // Events handled while the box is open: the same failure again, then another one.
        FailLater(BadReading);
        QApplication::processEvents();
        FailLater(OtherReading);
        QApplication::processEvents();
    };
    FailLater(BadReading);
    QApplication::processEvents();
    EXPECT_EQ(ui.Texts(BoxKind::Error), QStringList({BadReading, OtherReading}));

    // Once it is closed, the same failure has a box of its own again.
    FailLater(BadReading);
    QApplication::processEvents();
    EXPECT_EQ(ui.Texts(BoxKind::Error), QStringList({BadReading, OtherReading, BadReading}));
}

TEST(DeferredErrorReport, ABoxOfTheImmediateReportCountsAsOpen)
{
    RecordingUserInterface ui;
    int nested = 0;
    ui.onBox = [&nested](const RecordingUserInterface::Box&) {
        if (nested++ > 0)
            return;
        FailLater(BadReading);
        QApplication::processEvents();
    };
    Guarded([] { throw AppError(BadReading); });
    QApplication::processEvents();
    EXPECT_EQ(ui.Texts(BoxKind::Error), QStringList{BadReading});
}
