/*
 * Checks the simulated meter's command handling by passing five-byte frames straight to answer()
 * and looking at the reply and at state(), with no port in between. A frame is a command code and
 * four argument bytes. Setting commands change the state that later frames act on, so the order of
 * calls within a test matters.
 */
#include "DeviceModel.h"

#include <gtest/gtest.h>

using namespace meter;

namespace {

TEST(DeviceModelTest, AnswersWithTheLengthTheToolWaitsFor)
{
    struct Case
    {
        std::uint8_t code;
        std::size_t length;
    } cases[] = {
        {CmdInfo, 16},
        {CmdRestart, 2},
        {CmdRelay, 2},
        {CmdCurrent, 12},
        {CmdStatus, 23},
        {CmdSetManualCurrent, 2},
        {CmdSetManualControl, 2},
        {0x00, 0},
        {0x08, 0},
    };
    for (const auto& c : cases) {
        // A fresh model for each code keeps one command from affecting the next. The last two
        // codes are unknown and get an empty reply.
        DeviceModel model;
        EXPECT_EQ(model.answer({c.code, 0, 0, 0, 0}).size(), c.length) << int(c.code);
    }
}

TEST(DeviceModelTest, StatusRecordCarriesTheStateInItsLayout)
{
    DeviceState state;
    state.PortC = 0xC1;
    state.PortB = 0x40;
    state.PortA = 0xA1;
    state.Flags = 0x19;
    state.Tflags = 0x7F;
    state.zofscur = 200;
    state.CurInt = 12;
    state.CurFrac = 5;
    state.L1 = 1;
    state.L2 = 2;
    state.L3 = 3;
    state.Adc = {0x0102, 1023, 0x0304, 0, 0x00FF};
    DeviceModel model(state);
    // Eleven single bytes come first, then the five ADC words with the low byte first (0x0102 as
    // 02 01, 1023 as FF 03), then two zeros: 23 bytes. The reply to CmdCurrent is the same tail of
    // 12.
    const std::vector<std::uint8_t> expected = {0xC1, 0x40, 0xA1, 0x19, 0x7F, 200, 12, 5,    1, 2, 3, 0x02,
                                                0x01, 0xFF, 0x03, 0x04, 0x03, 0,   0,  0xFF, 0, 0, 0};
    EXPECT_EQ(model.answer({CmdStatus, 0, 0, 0, 0}), expected);
    EXPECT_EQ(model.answer({CmdCurrent, 0, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x02, 0x01, 0xFF, 0x03, 0x04, 0x03, 0, 0, 0xFF, 0, 0, 0}));
}

TEST(DeviceModelTest, RelaySwitchesOnlyUnderManualControl)
{
    DeviceModel model;
    // The command is answered but has no effect until manual control is on.
    model.answer({CmdRelay, 1, 0, 0, 0});
    EXPECT_FALSE(model.state().PortB & RelayBit);

    model.answer({CmdSetManualControl, 1, 0, 0, 0});
    model.answer({CmdRelay, 1, 0, 0, 0});
    EXPECT_TRUE(model.state().PortB & RelayBit);
    model.answer({CmdRelay, 0, 0, 0, 0});
    EXPECT_FALSE(model.state().PortB & RelayBit);
}

TEST(DeviceModelTest, ManualControlSetsItsThreeFlagsAndKeepsTheOthers)
{
    DeviceState state;
    state.Flags = 0x56; // UseAvgc, UseCorrTbl, UseManADC and bit 6 set
    DeviceModel model(state);
    model.answer({CmdSetManualControl, 1, 1, 1, 0});
    EXPECT_EQ(model.state().Flags, 0x56 | FlagUseManual | FlagUseMinCurr | FlagUseManLimit);
    model.answer({CmdSetManualControl, 0, 0, 0, 0});
    // Switching off clears just the three flags set above, so the starting value returns exactly.
    EXPECT_EQ(model.state().Flags, 0x56);
}

TEST(DeviceModelTest, ManualCurrentTakesTheTenBitCount)
{
    DeviceModel model;
    // Here the high byte comes first, unlike in the replies: 0x01 and 0x77 make 0x177, which is
    // 375.
    model.answer({CmdSetManualCurrent, 1, 0x01, 0x77, 0}); // 375 counts = 12.5 A
    EXPECT_TRUE(model.state().Flags & FlagUseManADC);
    EXPECT_EQ(model.state().ManualCount, 375);
    EXPECT_EQ(model.state().CurInt, 12);
    EXPECT_EQ(model.state().CurFrac, 5);

    // 0xFFFF is cut to 0x3FF, or 1023. The count is stored even though the first argument switches
    // its use off.
    model.answer({CmdSetManualCurrent, 0, 0xFF, 0xFF, 0}); // only bits 9-8 of h count
    EXPECT_FALSE(model.state().Flags & FlagUseManADC);
    EXPECT_EQ(model.state().ManualCount, 1023);
}

TEST(DeviceModelTest, DriftKeepsReadingsInTheAdcRange)
{
    DeviceState state;
    // Values at and next to both ends, so drift in either direction soon meets a limit.
    state.Adc = {0, 1, 512, 1022, 1023};
    DeviceModel model(state);
    model.setDrift(5);
    bool moved = false;
    for (int i = 0; i < 200; ++i) {
        model.answer({CmdCurrent, 0, 0, 0, 0});
        for (auto word : model.state().Adc)
            ASSERT_LE(word, AdcMax);
        // Without this, a drift that did nothing would pass the range check.
        moved = moved || model.state().Adc != state.Adc;
    }
    EXPECT_TRUE(moved);
}

} // namespace
