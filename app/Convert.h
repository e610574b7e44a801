#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <type_traits>

// Number <-> text conversions of the tool. "." is the decimal separator whatever the
// technician's locale, and every float that becomes an integer rounds half to even.

// Leading and trailing characters of code 0..32 removed.
QString trimBlanks(const QString& text);
// The same, without a copy.
QStringView blanksTrimmed(QStringView text);
// Trailing characters of code 0..32 removed.
QString trimRightBlanks(const QString& text);

// Text to float: optional blanks, sign, digits with an optional "." and exponent. Anything else,
// "inf" and "nan" too, raises "'%s' is not a valid floating point value". A number beyond even
// long double reads as infinity; its users raise their own floating-point error for it.
long double strToFloat(const QString& text);
bool tryStrToFloat(const QString& text, long double& value);

// Text to a 32-bit integer: leading blanks, optional sign, decimal or hexadecimal with
// "$" or "0x". Anything else, or a value out of range, raises "'%s' is not a valid integer value".
int strToInt(QStringView text);
bool tryStrToInt(QStringView text, int& value);

// Nearest integer, ties to even.
long double roundHalfEven(long double value);
// Nearest 32-bit integer, ties to even; NaN, infinity or out of range raises
// "Invalid floating point operation" instead of undefined behaviour.
int32_t roundToInt(long double value);

// The text of format("%.1Lf", value), made without printf where the digits are certain: column 1
// of a full grid is rewritten on every Load of other currents.
QString formatOneDecimal(long double value);

// printf-style formatting in the "C" locale ("." separator); "%X" for upper-case hex.
// QString arguments are passed as Latin-1 text (the side files are 8-bit).
QString formatRaw(const char* format, ...);

namespace convert_detail {
struct Latin1Arg
{
    QByteArray bytes;
    const char* c() const { return bytes.constData(); }
};
inline Latin1Arg pass(const QString& s)
{
    return {s.toLatin1()};
}
inline Latin1Arg pass(const char* s)
{
    return {QByteArray(s)};
}
template <typename T>
requires std::is_arithmetic_v<T>
struct ValueArg
{
    T value;
    T c() const { return value; }
};
template <typename T>
requires std::is_arithmetic_v<T> ValueArg<T> pass(T v)
{
    return {v};
}
} // namespace convert_detail

template <typename... Args> QString format(const char* format, const Args&... args)
{
    // The temporaries made by pass() live until the end of this full expression.
    return formatRaw(format, convert_detail::pass(args).c()...);
}

// Eight characters '0'/'1', bit 7 first.
QString byteToBits(uint8_t b);
