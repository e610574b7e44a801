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

void failLater(const QString& text)
{
    guardedInsideWidget([&] { throw AppError(text); });
}

} // namespace

TEST(DeferredErrorReport, OneEventShowsOnlyItsFirstError)
{
    RecordingUserInterface ui;
    failLater(BadReading);
    failLater(OtherReading);
    failLater(BadReading);
    EXPECT_TRUE(ui.boxes.isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(ui.texts(BoxKind::Error), QStringList{BadReading});

    // The next event reports again.
    failLater(OtherReading);
    QApplication::processEvents();
    EXPECT_EQ(ui.texts(BoxKind::Error), QStringList({BadReading, OtherReading}));
}

TEST(DeferredErrorReport, NoSecondBoxOfATextAnOpenBoxShows)
{
    RecordingUserInterface ui;
    int nested = 0;
    ui.onBox = [&nested](const RecordingUserInterface::Box&) {
        if (nested++ > 0)
            return;
        // Events handled while the box is open: the same failure again, then another one.
        failLater(BadReading);
        QApplication::processEvents();
        failLater(OtherReading);
        QApplication::processEvents();
    };
    failLater(BadReading);
    QApplication::processEvents();
    EXPECT_EQ(ui.texts(BoxKind::Error), QStringList({BadReading, OtherReading}));

    // Once it is closed, the same failure has a box of its own again.
    failLater(BadReading);
    QApplication::processEvents();
    EXPECT_EQ(ui.texts(BoxKind::Error), QStringList({BadReading, OtherReading, BadReading}));
}

TEST(DeferredErrorReport, ABoxOfTheImmediateReportCountsAsOpen)
{
    RecordingUserInterface ui;
    int nested = 0;
    ui.onBox = [&nested](const RecordingUserInterface::Box&) {
        if (nested++ > 0)
            return;
        failLater(BadReading);
        QApplication::processEvents();
    };
    guarded([] { throw AppError(BadReading); });
    QApplication::processEvents();
    EXPECT_EQ(ui.texts(BoxKind::Error), QStringList{BadReading});
}
