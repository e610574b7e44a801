/*
 * Checks the device protocol without a port or window: command frames are built from values, and
 * reply bytes are decoded into records that become dump lines, captions and colours. Numbers above
 * one byte travel high byte first in commands but low byte first in replies. A current is counted
 * in thirtieths of an ampere, so 375 stands for 12.5 A. The decoders give an empty result for a
 * reply of the wrong length, which is why the tests assert a value before they read fields.
 */
#include "AppError.h"
#include "DeviceCommands.h"
#include "DeviceCurrents.h"
#include "DeviceDisplay.h"
#include "DeviceStatus.h"
#include "ErrorOf.h"
#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Takes int so that values such as 0xFF can stand in the braces; as char they would be a narrowing
// error where char is signed.
QByteArray bytes(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(static_cast<char>(b));
    return out;
}

// Builds a reply from pairs of offset and value and leaves the other bytes zero. Offsets must be
// below size, which defaults to the 23 bytes of a real status.
QByteArray statusReply(std::initializer_list<std::pair<int, int>> bytesAt, int size = 23)
{
    QByteArray reply(size, '\0');
    for (auto [index, value] : bytesAt)
        reply[index] = static_cast<char>(value);
    return reply;
}

} // namespace

// The steps are trim, parse, multiply by 30, round with ties to even, and keep the low ten bits.
// 12.5 gives 375, or 0x0177, and the frame carries it as 01 77.
TEST(DeviceManualCurrent, AmperesBecomeTheTenBitCountInTheFrame)
{
    struct Case
    {
        const char* text;
        int count;
        QByteArray frame; // with the manual value in use
    } cases[] = {
        {"34.1", 1023, bytes({0x06, 0x01, 0x03, 0xFF})},
        {"40", 176, bytes({0x06, 0x01, 0x00, 0xB0})},     // 1200 sent modulo 1024
        {"-1", 994, bytes({0x06, 0x01, 0x03, 0xE2})},     // -30 as its low 10 bits
        {"0.75", 22, bytes({0x06, 0x01, 0x00, 0x16})},    // 22.5: the tie goes down to even
        {"0.25", 8, bytes({0x06, 0x01, 0x00, 0x08})},     // 7.5: the tie goes up to even
        {" 12.5 ", 375, bytes({0x06, 0x01, 0x01, 0x77})}, // blanks around are dropped
        {"\t0\r\n", 0, bytes({0x06, 0x01, 0x00, 0x00})},
        {"1e1", 300, bytes({0x06, 0x01, 0x01, 0x2C})},
        {"71582789", 22, bytes({0x06, 0x01, 0x00, 0x16})},             // 2147483670: past 32 bits, still cut
        {"307445734561825860", 1016, bytes({0x06, 0x01, 0x03, 0xF8})}, // count 2^63 - 8: 64 bits hold it
    };
    for (const Case& c : cases) {
        const int count = manualCurrentCount(QString::fromLatin1(c.text));
        EXPECT_EQ(count, c.count) << c.text;
        EXPECT_EQ(manualCurrentFrame(true, count), c.frame) << c.text;
    }
    // Without the manual value only the second byte changes to 00; the count stays in the frame.
    EXPECT_EQ(manualCurrentFrame(false, 375), bytes({0x06, 0x00, 0x01, 0x77}));
}

// There are two kinds of failure: text that is not accepted as a number is quoted in the message,
// while a number whose count does not fit a signed 64-bit integer gets the general message. The
// last case is one above the largest value accepted in the test before.
TEST(DeviceManualCurrent, TextsThatAreNoCountRaiseTheirMessage)
{
    struct Case
    {
        const char* text;
        std::string message;
    } cases[] = {
        {"12,5", "'12,5' is not a valid floating point value"},
        {"?", "'?' is not a valid floating point value"},
        {"", "'' is not a valid floating point value"},
        {"  12 A ", "'12 A' is not a valid floating point value"}, // shown as it was read, trimmed
        {"1e300", "Invalid floating point operation"},
        {"-1e300", "Invalid floating point operation"},
        {"inf", "'inf' is not a valid floating point value"},
        {"-inf", "'-inf' is not a valid floating point value"},
        {"+Infinity", "'+Infinity' is not a valid floating point value"},
        {"nan", "'nan' is not a valid floating point value"},
        {"-NAN", "'-NAN' is not a valid floating point value"},
        {"1e5000", "Invalid floating point operation"},             // beyond even long double
        {"307445734561825861", "Invalid floating point operation"}, // count 2^63 + 22: no integer
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { manualCurrentCount(QString::fromLatin1(c.text)); }), c.message) << c.text;
}

// The builders return only the leading bytes and no padding. Relay off is therefore the single
// byte 03, while relay on needs a second byte.
TEST(DeviceFrames, CarryTheCodeAndTheControlsValues)
{
    struct Case
    {
        const char* name;
        QByteArray frame;
        QByteArray expected;
    } cases[] = {
        {"status", statusFrame(), bytes({0x05})},
        {"current", currentFrame(), bytes({0x04})},
        {"info", infoFrame(), bytes({0x01})},
        {"restart", restartFrame(), bytes({0x02})},
        {"relay on", relayFrame(true), bytes({0x03, 0x01})},
        {"relay off", relayFrame(false), bytes({0x03})},
        {"control: Min, manual limit", manualControlFrame(false, 1, true), bytes({0x07, 0x00, 0x01, 0x01})},
        {"control: manual relay, Max", manualControlFrame(true, 0, false), bytes({0x07, 0x01, 0x00, 0x00})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.frame.toHex(' '), c.expected.toHex(' ')) << c.name;
}

// With distinct values a field read from a neighbouring offset cannot pass. The record starts with
// Port C, B, A, and the 16-bit words begin at offset 11.
TEST(DeviceStatusRecord, FieldsComeFromTheirOffsets)
{
    QByteArray reply(23, '\0');
    std::iota(reply.begin(), reply.end(), char{1}); // every byte tells its own offset + 1
    const auto s = decodeStatus(reply);
    ASSERT_TRUE(s.has_value());
    const std::array<int, 11> bytes{s->PortC,  s->PortB,   s->PortA, s->Flags, s->Tflags, s->zofscur,
                                    s->CurInt, s->CurFrac, s->L1,    s->L2,    s->L3};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(bytes[i], i + 1) << "byte " << i;
    // Low byte first: offset 11 holds 12, offset 12 holds 13.
    EXPECT_EQ(s->ADC0m, 13 * 256 + 12);
    // Offsets 13 and 14 hold 14 and 15; with the high byte second that is 15 * 256 + 14 = 3854.
    EXPECT_EQ(s->ADC0, 15 * 256 + 14);
    EXPECT_EQ(s->ADC1, 17 * 256 + 16);
    EXPECT_EQ(s->ADC2, 19 * 256 + 18);
    EXPECT_EQ(s->ADC3, 21 * 256 + 20);
}

TEST(DeviceStatusRecord, RelayAndModeBits)
{
    // Offset 1 is Port B with relay bit 0x40, offset 3 the flags, and FF 03 at offset 13 is the
    // word 0x03FF, or 1023.
    const auto s = decodeStatus(statusReply({{1, 0x40}, {3, 0x19}, {13, 0xFF}, {14, 0x03}}));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->ADC0, 1023);
    EXPECT_TRUE(s->relayOn());
    EXPECT_TRUE(s->has(UseManual));
    EXPECT_TRUE(s->has(UseMinCurr));
    EXPECT_TRUE(s->has(UseManADC));
    EXPECT_FALSE(s->has(UseManLimit));
    EXPECT_FALSE(s->has(UseAvgc));
    EXPECT_FALSE(s->has(UseCorrTbl));

    // 0xBF has all bits set except 0x40, so the relay must read as off whatever the other port
    // bits say.
    const auto off = decodeStatus(statusReply({{1, 0xBF}, {3, 0x20}}));
    ASSERT_TRUE(off.has_value());
    EXPECT_FALSE(off->relayOn());
    EXPECT_TRUE(off->has(UseManLimit));
    EXPECT_FALSE(off->has(UseManual));
}

// A status has 23 bytes and a current record 12. Each decoder is also given the other's length, so
// a reply to the wrong command is not mistaken for its own.
TEST(DeviceRecords, OnlyTheExactLengthIsDecoded)
{
    for (int size : {0, 2, 12, 22, 24, 10000})
        EXPECT_FALSE(decodeStatus(QByteArray(size, '\x01')).has_value()) << size;
    for (int size : {0, 2, 11, 13, 23})
        EXPECT_FALSE(decodeCurrent(QByteArray(size, '\x01')).has_value()) << size;
    EXPECT_TRUE(decodeStatus(QByteArray(23, '\x01')).has_value());
    EXPECT_TRUE(decodeCurrent(QByteArray(12, '\x01')).has_value());
}

// Fixes the order and the zero padding. The ports are listed A, B, C although the record holds
// them the other way round.
TEST(DeviceStatusRecord, DetailedDumpOfAnEmptyRecord)
{
    const QStringList expected{
        "Port A : 00000000",
        "Port B : 00000000",
        "Port C : 00000000",
        "Flags  : 00000000",
        "Tflags : 00000000",
        "zofscur: 0",
        "ADC0m: 0000, Hi: 00, Lo: 00 =  0.000",
        "ADC0 : 0000, Hi: 00, Lo: 00 =  0.000",
        "ADC1 : 0000, Hi: 00, Lo: 00 =  0.000",
        "ADC2 : 0000, Hi: 00, Lo: 00 =  0.000",
        "ADC3 : 0000, Hi: 00, Lo: 00 =  0.000",
    };
    EXPECT_EQ(statusLines(DeviceStatus{}), expected);
}

// Ports and flags appear in binary, zofscur in decimal, and each word in decimal, as two hex bytes
// and in amperes. Four digits are a minimum width: 0xABCD prints as 43981 and, divided by 30, as
// 1466.033.
TEST(DeviceStatusRecord, DetailedDumpShowsEachFieldInItsFormat)
{
    DeviceStatus s;
    s.PortA = 0x01;
    s.PortB = 0x40;
    s.PortC = 0x80;
    s.Flags = 0x19;
    s.Tflags = 0xFF;
    s.zofscur = 200;
    s.ADC0m = 5;
    s.ADC0 = 1023;
    s.ADC1 = 375;
    s.ADC2 = 0xABCD; // a word beyond 10 bits is shown as it came
    s.ADC3 = 30;
    const QStringList expected{
        "Port A : 00000001",
        "Port B : 01000000",
        "Port C : 10000000",
        "Flags  : 00011001",
        "Tflags : 11111111",
        "zofscur: 200",
        "ADC0m: 0005, Hi: 00, Lo: 05 =  0.167",
        "ADC0 : 1023, Hi: 03, Lo: FF = 34.100",
        "ADC1 : 0375, Hi: 01, Lo: 77 = 12.500",
        "ADC2 : 43981, Hi: AB, Lo: CD = 1466.033",
        "ADC3 : 0030, Hi: 00, Lo: 1E =  1.000",
    };
    EXPECT_EQ(statusLines(s), expected);
}

TEST(DeviceCurrentRecord, DecodesAndShowsTheWordsInHex)
{
    // Five words, low byte first, then two bytes that reach no line of the dump; 0x99 would be
    // noticed if they did.
    const auto c =
        decodeCurrent(bytes({0x05, 0x00, 0xFF, 0x03, 0x77, 0x01, 0xCD, 0xAB, 0x1E, 0x00, 0x99, 0x99}));
    ASSERT_TRUE(c.has_value());
    const QStringList expected{
        "ADC0m: 0005, Hi: 00, Lo: 05 =  0.167", "ADC0 : 03FF, Hi: 03, Lo: FF = 34.100",
        "ADC1 : 0177, Hi: 01, Lo: 77 = 12.500", "ADC2 : ABCD, Hi: AB, Lo: CD = 1466.033",
        "ADC3 : 001E, Hi: 00, Lo: 1E =  1.000",
    };
    EXPECT_EQ(currentLines(*c), expected);
}

// The two current bytes are joined by a dot with no scaling, so 3 and 25 give "3.25" and 255 and
// 255 give "255.255". 0xBF and 0xF7 leave out just the relay bit 0x40 and the minimum bit 0x08,
// which shows that the other bits have no influence.
TEST(DeviceDisplay, ValueTextsRelayAndLimitDirection)
{
    struct Case
    {
        int curInt, curFrac, portB, flags;
        const char* current;
        const char* relay;
        DisplayColour relayColour;
        int limitIndex;
    } cases[] = {
        {12, 5, 0x40, 0x00, "12.5", "Relay On", DisplayColour::Purple, 0},
        {3, 25, 0xBF, 0x08, "3.25", "Relay Off", DisplayColour::Green, 1},
        {255, 255, 0xFF, 0xF7, "255.255", "Relay On", DisplayColour::Purple, 0},
        {0, 0, 0x00, 0xFF, "0.0", "Relay Off", DisplayColour::Green, 1},
    };
    for (const Case& c : cases) {
        DeviceStatus s;
        s.CurInt = static_cast<std::uint8_t>(c.curInt);
        s.CurFrac = static_cast<std::uint8_t>(c.curFrac);
        s.PortB = static_cast<std::uint8_t>(c.portB);
        s.Flags = static_cast<std::uint8_t>(c.flags);
        EXPECT_EQ(currentText(s), QString::fromLatin1(c.current));
        EXPECT_EQ(relayCaption(s), QString::fromLatin1(c.relay)) << c.portB;
        EXPECT_EQ(relayColour(s), c.relayColour) << c.portB;
        EXPECT_EQ(limitIndexOf(s), c.limitIndex) << c.flags;
    }
}

// Green needs all three phases strictly below ADC0 for Max, or strictly above it for Min; a single
// equal value already makes it Purple. With no manual limit the colour is Neutral whatever the
// words are. The last case fails if the words are compared as signed 16-bit numbers, where 0x8000
// would be -32768.
TEST(DeviceDisplay, LimitColourTestsAllThreePhasesAgainstAdc0)
{
    struct Case
    {
        const char* name;
        bool manualLimit;
        bool minimum;
        int adc0, adc1, adc2, adc3;
        DisplayColour colour;
    } cases[] = {
        {"no manual limit", false, false, 500, 100, 900, 100, DisplayColour::Neutral},
        {"no manual limit, Min", false, true, 500, 100, 100, 100, DisplayColour::Neutral},
        {"Max, all below", true, false, 500, 499, 0, 300, DisplayColour::Green},
        {"Max, one equal", true, false, 500, 100, 100, 500, DisplayColour::Purple},
        {"Max, only ADC2 above", true, false, 500, 100, 501, 100, DisplayColour::Purple},
        {"Max, ADC1 above", true, false, 500, 1023, 100, 100, DisplayColour::Purple},
        {"Min, all above", true, true, 500, 501, 1023, 600, DisplayColour::Green},
        {"Min, one equal", true, true, 500, 500, 600, 600, DisplayColour::Purple},
        {"Min, only ADC3 below", true, true, 500, 600, 600, 499, DisplayColour::Purple},
        {"Max, unsigned words", true, false, 0x8000, 0x7FFF, 0, 1, DisplayColour::Green},
    };
    for (const Case& c : cases) {
        DeviceStatus s;
        // UseManLimit is left out of the flags on purpose: the colour has to follow the
        // manualLimit argument.
        s.Flags = c.minimum ? UseMinCurr : 0;
        s.ADC0 = static_cast<std::uint16_t>(c.adc0);
        s.ADC1 = static_cast<std::uint16_t>(c.adc1);
        s.ADC2 = static_cast<std::uint16_t>(c.adc2);
        s.ADC3 = static_cast<std::uint16_t>(c.adc3);
        EXPECT_EQ(limitColour(s, c.manualLimit), c.colour) << c.name;
    }
}
