/*
 * Checks the computation of one channel's correction row from its sorted points: the entries, the
 * two text lines and the count of clipped entries. Hand-computed examples are compared whole;
 * small point sets then probe one rule each, namely the rounding of halves, clipping at 127 and
 * floating-point faults raised as errors.
 */
#include "CorrectionRow.h"
#include "AppError.h"
#include "CorrectionExamples.h"
#include "ErrorOf.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<int> entries(const CorrectionRow& row)
{
    return std::vector<int>(row.entries.begin(), row.entries.end());
}

class CorrectionRowExamples : public ::testing::TestWithParam<CorrectionExample>
{
};

TEST_P(CorrectionRowExamples, EntriesAndLinesByteForByte)
{
    const CorrectionExample& c = GetParam();
    const CorrectionRow row = computeCorrectionRow(c.points);
    EXPECT_EQ(entries(row), c.entries);
    EXPECT_EQ(row.amperesLine.toStdString(), AmperesLine);
    EXPECT_EQ(row.correctionsLine.toStdString(), c.correctionsLine);
    EXPECT_EQ(row.saturations, c.saturations);
}

INSTANTIATE_TEST_SUITE_P(Correction, CorrectionRowExamples,
                         ::testing::Values(ThreePoints, SkippedPoint, Saturating),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CorrectionRow, TiesGoToTheEvenNeighbour)
{
    // Points (0 A, 0) and (2 A, r): entry 1 is 30 - r + (r / 2), a half for every odd r.
    struct Case
    {
        double reading;
        int entry1;
        const char* field;
    } cases[] = {
        {61, 0, "  0 "},  // -0.5: no minus sign on the zero
        {59, 0, "  0 "},  // 0.5
        {57, 2, "  2 "},  // 1.5
        {65, -2, " -2 "}, // -2.5
        {67, -4, " -4 "}, // -3.5
    };
    // For r = 57 the line reads 28.5 at 1 A, and 30 - 28.5 = 1.5 goes to 2; for r = 65 it is 30 -
    // 32.5 = -2.5, which goes to -2.
    for (const Case& c : cases) {
        const CorrectionRow row = computeCorrectionRow({{0, 0}, {2, c.reading}});
        EXPECT_EQ(row.entries[1], c.entry1) << c.reading;
        // Fields here are four characters wide, so entry 1 starts at offset 4.
        EXPECT_EQ(row.correctionsLine.mid(4, 4).toStdString(), c.field) << c.reading;
    }
}

TEST(CorrectionRow, ClipsBeyond127AndCountsEveryClip)
{
    // Points (0 A, r) and (34 A, 1020): entries fall from -r at 0 A to 0 at 34 A, so only
    // entry 0 reaches the limit unless r is far beyond it.
    struct Case
    {
        double reading;
        int entry0;
        int saturations;
    } cases[] = {
        {127, -127, 0},
        {128, -127, 1},
        {-127, 127, 0},
        {-128, 127, 1},
        // Beyond a 32-bit integer: clipped like any other, never converted.
        {3e9, -127, 34},
        {-3e9, 127, 34},
    };
    // For r = 128 entry 0 is -128 and clipped, while entry 1 is about -124 and kept. For 3e9 even
    // entry 33 is near -88 million, so entries 0 to 33 clip, 34 in all.
    for (const Case& c : cases) {
        const CorrectionRow row = computeCorrectionRow({{0, c.reading}, {34, 1020}});
        EXPECT_EQ(row.entries[0], c.entry0) << c.reading;
        EXPECT_EQ(row.entries[34], 0) << c.reading;
        EXPECT_EQ(row.saturations, c.saturations) << c.reading;
    }
}

TEST(CorrectionRow, FloatingPointFaultsRaiseTheFpuMessages)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        tiarray points;
        const char* message;
    } cases[] = {
        {"two readings at 0 A", {{0, 5}, {0, 7}, {1, 30}}, "Floating point division by zero"},
        {"one reading twice at 0 A", {{0, 5}, {0, 5}, {1, 30}}, "Invalid floating point operation"},
        {"a current of infinity", {{0, 0}, {inf, 10}}, "Invalid floating point operation"},
        {"a slope beyond the 64-bit range", {{0, 0}, {1e-320, 1000}}, "Floating point overflow"},
    };
    // As slopes, 2 / 0 divides by zero, 0 / 0 is invalid, and 1000 / 1e-320 is about 1e323, past
    // the largest double of about 1.8e308.
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { computeCorrectionRow(c.points); }), c.message) << c.name;
}

} // namespace
