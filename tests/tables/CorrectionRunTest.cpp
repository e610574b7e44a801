/*
 * Runs the whole correction calculation for three channels in a temporary folder and checks what
 * it leaves behind: the boxes shown, the grid columns asked for, the table rows and the include
 * and listing files. The fixture feeds points through a callback, and its recording interface
 * answers questions without a user. Parametrised suites cover complete runs and runs ended by an
 * error; the single tests cover row order, overwriting and files that cannot be written.
 */
#include "AppError.h"
#include "CorrTables.h"
#include "CorrectionExamples.h"
#include "FileContent.h"
#include "FileHelpers.h"
#include "MessageBoxes.h"
#include "ProgramPaths.h"
#include "RecordingUserInterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using Channels = std::array<tiarray, CorrChannels>;

QByteArray referenceInclude()
{
    return fileContent(QStringLiteral(TABLES_TEST_DATA "/corrtable1_three_points.inc"));
}

// Channels count from 1, rows in the table from 0. The default count takes the whole row,
// including the zeros after the computed amperes.
std::vector<int> Row(const CorrectionTables& tables, int n, int count = CorrTableEntries)
{
    return std::vector<int>(tables[n - 1].begin(), tables[n - 1].begin() + count);
}

// The whole file: two lines joined by CR LF, with no line break at the end.
QByteArray listing(const CorrectionExample& example)
{
    return QByteArray(AmperesLine) + "\r\n" + example.correctionsLine;
}

// Every run starts in an empty program folder; "<dir>" in an expected box stands for it.
class CorrectionRun : public ::testing::Test
{
protected:
    void run(const Channels& channels)
    {
        tables = calcCorrectionTables(paths, [this, channels](int column) {
            columnsAsked.push_back(column);
            // Channels sit in columns 3, 4 and 5, so column 4 gives 4 - 3 = 1, the second
            // channel's points.
            return channels[column - channelColumn(1)];
        });
    }

    std::vector<std::string> shownBoxes() const
    {
        std::vector<std::string> boxes;
        for (const auto& box : ui.boxes) {
            const char* kind = box.kind == BoxKind::Info ? "I " : box.kind == BoxKind::Error ? "E " : "Q ";
            // paths.dir ends in a slash, hence the slash in the replacement. It must still be the
            // folder of the run whose boxes are read.
            boxes.push_back(kind +
                            QString(box.text).replace(paths.dir, QStringLiteral("<dir>/")).toStdString());
        }
        return boxes;
    }

    QTemporaryDir dir;
    ProgramPaths paths{QStringLiteral("velmira"), dir.path() + QLatin1Char('/')};
    RecordingUserInterface ui;
    std::vector<int> columnsAsked;
    // The rows of the last run.
    CorrectionTables tables{};
};

struct RunCase
{
    const char* name;
    Channels channels; // points in grid row order
    std::vector<std::string> boxes;
    std::array<const CorrectionExample*, CorrChannels> written; // nullptr: skipped, row stays 0
};

void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

class CorrectionRuns : public CorrectionRun, public ::testing::WithParamInterface<RunCase>
{
};

TEST_P(CorrectionRuns, MessagesFilesAndTables)
{
    const RunCase& c = GetParam();
    run(c.channels);
    EXPECT_EQ(shownBoxes(), c.boxes);
    // Each channel's column is read once and in order, even when the channel has nothing to do.
    EXPECT_EQ(columnsAsked, (std::vector<int>{3, 4, 5}));
    for (int n = 1; n <= CorrChannels; ++n) {
        const CorrectionExample* example = c.written[n - 1];
        // The examples list 35 entries; the rest of the row must stay 0, as must the whole row of
        // a skipped channel.
        std::vector<int> expected(CorrTableEntries, 0);
        if (example)
            std::copy(example->entries.begin(), example->entries.end(), expected.begin());
        EXPECT_EQ(Row(tables, n), expected) << "channel " << n;
        EXPECT_EQ(QFile::exists(corrTableIncFileName(paths, n)), example != nullptr) << "channel " << n;
        EXPECT_EQ(fileContent(corrListingFileName(paths, n)),
                  example ? listing(*example) : QByteArray("<missing>"))
            << "channel " << n;
    }
    // The reference file holds this example as channel 1's table, so it fits only there. Comparing
    // addresses is enough, since the cases point at the shared example objects.
    if (c.written[0] == &ThreePoints) {
        EXPECT_EQ(fileContent(corrTableIncFileName(paths, 1)), referenceInclude());
    }
}

// The first case gives channel 1 its points out of order. In the second, a lone reading at 34.1 A
// counts as nothing to do, just like an empty channel, while points without one at 0 A give an
// error box. In the third, the totals go 22, 22 + 0 = 22 and 22 + 22 = 44.
INSTANTIATE_TEST_SUITE_P(
    Correction, CorrectionRuns,
    ::testing::Values(
        RunCase{"EveryChannelWritten",
                {tiarray{{4, 118}, {0, 2}, {2, 61}}, SkippedPoint.points, Saturating.points},
                {"I File <dir>/corrtable1.inc created!", "I File <dir>/corrtable2.inc created!",
                 "E Correction exceeded max value 127! (22x)", "I File <dir>/corrtable3.inc created!"},
                {&ThreePoints, &SkippedPoint, &Saturating}},
        RunCase{"ChannelsSkipped",
                {tiarray{{34.1, 1023}}, tiarray{}, tiarray{{2, 60}, {1, 30}}},
                {"I Nothing to do for ADC1", "I Nothing to do for ADC2", "E Missing ADC3 value for 0 A!"},
                {nullptr, nullptr, nullptr}},
        // The count is the run's running total: repeated after a channel that adds nothing.
        RunCase{"SaturationTotalRepeated",
                {Saturating.points, ThreePoints.points, Saturating.points},
                {"E Correction exceeded max value 127! (22x)", "I File <dir>/corrtable1.inc created!",
                 "E Correction exceeded max value 127! (22x)", "I File <dir>/corrtable2.inc created!",
                 "E Correction exceeded max value 127! (44x)", "I File <dir>/corrtable3.inc created!"},
                {&Saturating, &ThreePoints, &Saturating}}),
    [](const auto& info) { return std::string(info.param.name); });

// collect supplies channel 2: it returns points whose computation fails, or throws itself.
struct FailingChannel
{
    const char* name;
    std::function<tiarray()> collect;
    const char* message;
};

void PrintTo(const FailingChannel& c, std::ostream* os)
{
    *os << c.name;
}

class CorrectionRunEnds : public CorrectionRun, public ::testing::WithParamInterface<FailingChannel>
{
};

TEST_P(CorrectionRunEnds, AtTheFailingChannelKeepingEarlierFiles)
{
    const FailingChannel& c = GetParam();
    std::string message = "no error";
    try {
        // Called directly because run() takes ready points and could not throw from the callback.
        // Channel 3 gets good points, so a run that wrongly went on would leave its files.
        calcCorrectionTables(paths, [&](int column) {
            columnsAsked.push_back(column);
            return column == channelColumn(1)   ? ThreePoints.points
                   : column == channelColumn(2) ? c.collect()
                                                : Saturating.points;
        });
    } catch (const AppError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, c.message);
    // The failure arrives as the exception alone, with no box of its own, and column 5 is not
    // asked for.
    EXPECT_EQ(shownBoxes(), (std::vector<std::string>{"I File <dir>/corrtable1.inc created!"}));
    EXPECT_EQ(columnsAsked, (std::vector<int>{3, 4}));
    EXPECT_EQ(fileContent(corrTableIncFileName(paths, 1)), referenceInclude());
    EXPECT_EQ(fileContent(corrListingFileName(paths, 1)), listing(ThreePoints));
    EXPECT_EQ(Row(tables, 2), std::vector<int>(CorrTableEntries, 0));
    for (int n = 2; n <= CorrChannels; ++n) {
        EXPECT_FALSE(QFile::exists(corrTableIncFileName(paths, n))) << n;
        EXPECT_FALSE(QFile::exists(corrListingFileName(paths, n))) << n;
    }
}

// The two readings at 0 A become neighbours once sorted: 5 and 7 give 2 / 0, a division by zero,
// while 5 and 5 give 0 / 0, an invalid operation. The third case throws while the points are
// collected, and that error must come through unchanged.
INSTANTIATE_TEST_SUITE_P(Correction, CorrectionRunEnds,
                         ::testing::Values(FailingChannel{"TwoReadingsAt0A",
                                                          [] {
                                                              return tiarray{{1, 30}, {0, 5}, {0, 7}};
                                                          },
                                                          "Floating point division by zero"},
                                           FailingChannel{"SameReadingTwiceAt0A",
                                                          [] {
                                                              return tiarray{{0, 5}, {1, 30}, {0, 5}};
                                                          },
                                                          "Invalid floating point operation"},
                                           FailingChannel{"UnreadableCell",
                                                          []() -> tiarray {
                                                              throw AppError::invalidInteger(
                                                                  QStringLiteral("1 2"));
                                                          },
                                                          "'1 2' is not a valid integer value"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorrectionRun, AnyRowOrderGivesTheSameTable)
{
    tiarray rows = SkippedPoint.points;
    // Starts in ascending order, which next_permutation needs to visit all 4! = 24 orders before
    // it returns false.
    std::vector<int> order{0, 1, 2, 3};
    do {
        Channels channels;
        for (int i : order)
            channels[0].push_back(rows[i]);
        // From the second pass on corrtable1.inc exists, and the unscripted overwrite question
        // gets a refusal; the table row is computed all the same.
        run(channels);
        // Entry 1 shows which points count: the line from (0.5, 14) to (2, 60) reads 29.33 at 1 A,
        // and 30 - 29.33 rounds to 1. A line from (0.8, 25) would read 30.83 and give -1.
        EXPECT_EQ(Row(tables, 1, CorrectedAmperes), SkippedPoint.entries);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(CorrectionRun, EqualCurrentsKeepTheirRowOrder)
{
    // Two readings at 2 A: the one in the upper row is the first at or above 1 A and 2 A.
    struct Case
    {
        tiarray rows;
        int entry1, entry2;
    } cases[] = {
        {{{2, 70}, {0, 0}, {2, 50}}, -5, -10},
        {{{2, 50}, {2, 70}, {0, 0}}, 5, 10},
    };
    // With 70 in the upper row the line from (0, 0) reads 35 at 1 A, so the entries are 30 - 35 =
    // -5 and 60 - 70 = -10. With 50 they are 30 - 25 = 5 and 60 - 50 = 10. An unstable sort could
    // swap the two readings.
    for (const Case& c : cases) {
        run({c.rows, {}, {}});
        EXPECT_EQ(tables[0][1], c.entry1) << c.rows[0].ADC;
        EXPECT_EQ(tables[0][2], c.entry2) << c.rows[0].ADC;
    }
}

TEST_F(CorrectionRun, OverwriteQuestionGuardsOnlyTheInclude)
{
    struct Case
    {
        int answer;
        bool includeReplaced;
    } cases[] = {{IDNO, false}, {IDYES, true}};
    for (const Case& c : cases) {
        ui.boxes.clear();
        ui.answers = {c.answer};
        writeNewFile("old include", corrTableIncFileName(paths, 1));
        writeNewFile("old listing", corrListingFileName(paths, 1));
        run({ThreePoints.points, SkippedPoint.points, {}});

        std::vector<std::string> boxes{"Q Overwrite file <dir>/corrtable1.inc?"};
        if (c.includeReplaced)
            boxes.push_back("I File <dir>/corrtable1.inc created!");
        boxes.push_back("I File <dir>/corrtable2.inc created!");
        boxes.push_back("I Nothing to do for ADC3");
        EXPECT_EQ(shownBoxes(), boxes);
        // The listing is replaced without a question, whatever the answer about the include.
        EXPECT_EQ(fileContent(corrListingFileName(paths, 1)), listing(ThreePoints));
        EXPECT_EQ(fileContent(corrTableIncFileName(paths, 1)),
                  c.includeReplaced ? referenceInclude() : QByteArray("old include"));
        // Left in place, it would raise a second question in the next case.
        QFile::remove(corrTableIncFileName(paths, 2));
    }
}

TEST_F(CorrectionRun, UnwritableFileIsReportedAndTheRunGoesOn)
{
    // A folder in the file's place: it can be neither deleted as a file nor written.
    struct Case
    {
        const char* occupied;
        std::function<QString(const ProgramPaths&, int)> blockedName;
        std::function<QString(const ProgramPaths&, int)> writtenName;
        QByteArray written;
        std::vector<std::string> boxes;
    } cases[] = {
        {"listing",
         corrListingFileName,
         corrTableIncFileName,
         referenceInclude(),
         {"I File <dir>/corrtable1.inc created!", "I File <dir>/corrtable2.inc created!"}},
        {"include",
         corrTableIncFileName,
         corrListingFileName,
         listing(ThreePoints),
         {"I File <dir>/corrtable2.inc created!"}},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        // A folder of its own for each case, so that no file of the first raises a question in the
        // second.
        paths.dir = dir.filePath(QLatin1String(c.occupied)) + QLatin1Char('/');
        // The inner folder keeps the blocking one from being empty, so even a plain folder removal
        // would fail; its survival is checked below.
        QDir().mkpath(c.blockedName(paths, 1) + QStringLiteral("/kept"));

        run({ThreePoints.points, ThreePoints.points, {}});

        // The box names the file that failed.
        std::vector<std::string> boxes{
            "E <dir>/" + QFileInfo(c.blockedName(paths, 1)).fileName().toStdString() + ": Is a directory"};
        // The failure comes first in both cases: the listing is written before the include, and a
        // listing that succeeds shows no box.
        boxes.insert(boxes.end(), c.boxes.begin(), c.boxes.end());
        boxes.push_back("I Nothing to do for ADC3");
        EXPECT_EQ(shownBoxes(), boxes) << c.occupied;
        EXPECT_TRUE(QDir(c.blockedName(paths, 1) + QStringLiteral("/kept")).exists()) << c.occupied;
        EXPECT_EQ(fileContent(c.writtenName(paths, 1)), c.written) << c.occupied;
        // Channel 2 has nothing in its way; its listing shows that the run went past the failure.
        EXPECT_EQ(fileContent(corrListingFileName(paths, 2)), listing(ThreePoints)) << c.occupied;
    }
}

// A program folder that is not there: every file of the run fails, and each box must say which.
TEST_F(CorrectionRun, EveryFailedFileIsNamedInItsBox)
{
    paths.dir = dir.filePath(QStringLiteral("gone")) + QLatin1Char('/');
    run({ThreePoints.points, ThreePoints.points, ThreePoints.points});

    const std::string missing = ": No such file or directory";
    std::vector<std::string> boxes;
    // Two boxes per channel, listing before include: for channel 1 they name velmira1.inc and
    // corrtable1.inc.
    for (const std::string n : {"1", "2", "3"}) {
        boxes.push_back("E <dir>/" + paths.name.toStdString() + n + ".inc" + missing);
        boxes.push_back("E <dir>/corrtable" + n + ".inc" + missing);
    }
    EXPECT_EQ(shownBoxes(), boxes);
}

} // namespace
