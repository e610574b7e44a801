/*
 * Pins down the conversions between numbers and text: which texts read as numbers and the exact
 * message the others raise, how halves are rounded, and what the formatting, trimming and bit
 * helpers print. Most tests run a table of cases through one function, with errorOf turning a
 * raised error into text to compare. Two tests work under a decimal-comma locale set by
 * NumericLocale, which is process-wide state and is put back when the object goes out of scope.
 */
#include "Convert.h"
#include "AppError.h"
#include "ErrorOf.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Restores the numeric locale a test switched to.
class NumericLocale
{
public:
    // The first of the names the C library knows (each system names its locales its own way).
    explicit NumericLocale(std::initializer_list<const char*> names) : previous_(std::setlocale(LC_NUMERIC, nullptr))
    {
        // setlocale returns null for a name it does not know and leaves the locale as it was, so
        // the loop goes on to the next name. If none is known, available_ stays false and the test
        // must stop.
        for (const char* name : names)
            if ((available_ = std::setlocale(LC_NUMERIC, name) != nullptr))
                break;
    }
    // Runs on an early return from a failed ASSERT too, so the comma does not leak into later
    // tests.
    ~NumericLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
    bool available() const { return available_; }

private:
    // A copy, because a later setlocale call may overwrite the string the pointer refers to.
    std::string previous_;
    bool available_ = false;
};

// A decimal comma: Linux's name, then the Windows C library's.
const std::initializer_list<const char*> GermanLocale = {"de_DE.UTF-8", "de-DE", "German_Germany.1252", "German"};

} // namespace

TEST(Convert, FloatsUseThePointWhateverTheLocale)
{
    // Must live through all the checks: a reader that followed this locale would stop at the point
    // and take 12.5 for 12.
    NumericLocale german(GermanLocale);
    ASSERT_TRUE(german.available()) << "the de_DE.UTF-8 locale is installed by scripts/install-deps.sh";
    struct Case
    {
        const char* text;
        long double value;
    } cases[] = {
        {"12.5", 12.5L},  {"  12.5  ", 12.5L}, {"-1", -1.0L}, {"0.75", 0.75L},
        {"1e3", 1000.0L}, {".5", 0.5L},        {"5.", 5.0L},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strToFloat(QString::fromLatin1(c.text)), c.value) << c.text;
    // Beyond even long double the number reads as infinity; its users raise their own error.
    EXPECT_TRUE(std::isinf(strToFloat(QStringLiteral("1e5000"))));
}

TEST(Convert, NonNumbersRaiseTheFloatMessage)
{
    // The C library's own strtold accepts 0x10 and the inf and nan spellings, and reads the
    // leading part of 12.5A or 1e; all of them have to be refused here. The message repeats the
    // text unchanged, so an empty one leaves two bare quotes.
    for (const char* text : {"12,5", "?", "", "1 2", "1e", "0x10", "12.5A", ".", "inf", "-inf", "+INF",
                             "Infinity", "-infinity", "nan", "NaN", "-nan", "nan(1)", "infinite"}) {
        EXPECT_EQ(errorOf([&] { strToFloat(QString::fromLatin1(text)); }),
                  std::string("'") + text + "' is not a valid floating point value")
            << text;
    }
}

TEST(Convert, LongAndOddFloatTextsReadAsBefore)
{
    // Past the reader's short buffer, and characters a Latin-1 copy would spoil.
    EXPECT_EQ(strToFloat(QString(70, QLatin1Char('0')) + QStringLiteral("12.5")), 12.5L);
    // Both sides go through strToFloat: this checks that the blanks around a long text change
    // nothing, not what its value is.
    EXPECT_EQ(strToFloat(QStringLiteral("  ") + QString(100, QLatin1Char('1')) + QStringLiteral(".5 ")),
              strToFloat(QString(100, QLatin1Char('1')) + QStringLiteral(".5")));
    long double value = 0;
    EXPECT_FALSE(tryStrToFloat(QStringLiteral("1\u20AC"), value));
    // The length 4 is given because the text holds a NUL between 12 and 5. A reader stopping there
    // would accept 12.
    EXPECT_FALSE(tryStrToFloat(QString::fromUtf16(u"12\u00005", 4), value));
    EXPECT_FALSE(tryStrToFloat(QString(70, QLatin1Char('0')) + QStringLiteral("1x"), value));
}

// Column 1 of a full grid is written without printf; its text must be printf's to the digit.
TEST(Convert, OneDecimalTextIsPrintfsText)
{
    std::vector<long double> values;
    // 0 to 40 A in steps of 0.01 A, at 1023 counts for 34.1 A, or 30 for each ampere: 1250
    // hundredths are 12.5 A and 375 counts. The negated value at zero also brings in a negative
    // zero.
    for (int hundredths = 0; hundredths <= 4000; ++hundredths) {
        const long double amps = hundredths / 100.0L;
        values.push_back(amps * 1023 / 34.1L);
        values.push_back(-amps * 1023 / 34.1L);
    }
    // Around every half-tenth up to 2000, where rounding the product could tip the digit.
    for (int halves = 1; halves < 40000; halves += 2) {
        // Odd numerators only: 3 gives 0.15, midway between 0.1 and 0.2, while 4 would give the
        // plain tenth 0.2. The two nextafter calls add the closest values on either side.
        const long double tie = halves / 20.0L;
        values.push_back(std::nextafter(tie, 0.0L));
        values.push_back(tie);
        values.push_back(std::nextafter(tie, 1e30L));
    }
    // 999999999.96 rounds up to 1000000000.0 and so gains a digit, while 999999999.94 does not.
    for (const long double v : {0.0L, -0.0L, 0.04999L, 0.05L, 999999999.94L, 999999999.96L, 1e9L, 1e12L,
                                -1e20L, 1e300L, 1e4000L, -1e4000L, std::nanl("")})
        values.push_back(v);
    // ASSERT ends the test at the first mismatch; EXPECT could print a message for each of some
    // 68000 values.
    for (const long double v : values)
        ASSERT_EQ(formatOneDecimal(v), format("%.1Lf", v)) << static_cast<double>(v);
}

TEST(Convert, IntegersInDecimalAndHex)
{
    // Hex is read as a 32-bit pattern, so $FFFFFFFF is -1, while decimal must lie within the
    // signed range. The lowest int is written as a difference because 2147483648 by itself does
    // not fit an int.
    struct Case
    {
        const char* text;
        int value;
    } cases[] = {
        {"12", 12},
        {" 12", 12},
        {"-7", -7},
        {"+7", 7},
        {"$20", 32},
        {"0x20", 32},
        {"0X1f", 31},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strToInt(QString::fromLatin1(c.text)), c.value) << c.text;

    // A blank is allowed in front but not behind, and the two long numbers lie one past each end
    // of the int range.
    for (const char* text :
         {"", " ", "12 ", "1 2", "12a", "true", "2147483648", "-2147483649", "$", "0x", "1.5"}) {
        EXPECT_EQ(errorOf([&] { strToInt(QString::fromLatin1(text)); }),
                  std::string("'") + text + "' is not a valid integer value")
            << text;
    }
    // Digits of other scripts and characters beyond Latin-1 are no digits; a tab leads like a blank.
    EXPECT_EQ(strToInt(QStringLiteral("\t12")), 12);
    // U+0100 cut to its low byte would be a NUL, so a narrowing reader could take the last text
    // for a plain $1. The superscript two lies within Latin-1 and is still no digit.
    for (const QString& text : {QStringLiteral("\uFF11\uFF12"), QStringLiteral("1\u00B2"), QStringLiteral("\u0661"),
                                QStringLiteral("$1\u0100")}) {
        int value = 0;
        EXPECT_FALSE(tryStrToInt(text, value)) << text.toStdString();
    }
}

TEST(Convert, RoundingGoesToTheEvenNeighbour)
{
    // The ties at the ends of the range are accepted when the even neighbour fits: -2147483648.5
    // goes to -2147483648. The last case catches adding a half in double precision and cutting
    // off, which would give 1.
    struct Case
    {
        long double value;
        int rounded;
    } cases[] = {{0.5L, 0},  {1.5L, 2},   {2.5L, 2},   {3.5L, 4},
                 {-0.5L, 0}, {-1.5L, -2}, {22.5L, 22}, {0.51L, 1},
                 {2147483646.5L, 2147483646}, {-2147483648.5L, -2147483647 - 1},
                 {-2147483647.5L, -2147483647 - 1}, {0.49999999999999999L, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(roundToInt(c.value), c.rounded) << static_cast<double>(c.value);
}

TEST(Convert, UnrepresentableCountsAreInvalidOperations)
{
    // 2147483647.5 is refused because its even neighbour, 2147483648, is one too many for an int.
    // 4294967296.5 rounds to 2 to the power 32, whose low 32 bits are all zero, so a mere cut to
    // int would pass it off as 0.
    for (long double v :
         {1e300L, -1e300L, 3e9L, 2147483647.5L, -2147483649.5L, 4294967296.5L, static_cast<long double>(INFINITY),
         static_cast<long double>(NAN)})
        EXPECT_EQ(errorOf([&] { roundToInt(v); }), "Invalid floating point operation");
}

TEST(Convert, FormatsOfTheLogAndTheFiles)
{
    // The comma locale is in force here as well: the fractions below must still be printed with a
    // point.
    NumericLocale german(GermanLocale);
    ASSERT_TRUE(german.available());
    EXPECT_EQ(format("%0.4d", 5), QStringLiteral("0005"));
    EXPECT_EQ(format("%0.2X", 0xf), QStringLiteral("0F"));
    EXPECT_EQ(format("%0.4X", 1023), QStringLiteral("03FF"));
    EXPECT_EQ(format("%6.3f", 5 / 30.0), QStringLiteral(" 0.167"));
    EXPECT_EQ(format("%.2f", -0.0336), QStringLiteral("-0.03"));
    EXPECT_EQ(format("%2d", 7), QStringLiteral(" 7"));
    EXPECT_EQ(format("%3d ", -2), QStringLiteral(" -2 "));
    EXPECT_EQ(format("Port A : %s", QStringLiteral("10100101")), QStringLiteral("Port A : 10100101"));
}

TEST(Convert, TrimmingDropsControlCharactersAndBlanks)
{
    EXPECT_EQ(trimBlanks(QStringLiteral(" \t12.5\r\n")), QStringLiteral("12.5"));
    EXPECT_EQ(trimRightBlanks(QStringLiteral("  R: 05 1A FF \r\n")), QStringLiteral("  R: 05 1A FF"));
    // A null and an empty QString compare equal, so either result passes.
    EXPECT_EQ(trimRightBlanks(QStringLiteral("   ")), QString());
}

TEST(Convert, ByteToBitsPutsBitSevenFirst)
{
    EXPECT_EQ(byteToBits(0xA5), QStringLiteral("10100101"));
    EXPECT_EQ(byteToBits(0), QStringLiteral("00000000"));
    EXPECT_EQ(byteToBits(255), QStringLiteral("11111111"));
    // This case pins the bit order: 10100101, 00000000 and 11111111 read the same from both ends
    // and would pass reversed.
    EXPECT_EQ(byteToBits(0x01), QStringLiteral("00000001"));
}
