#include "Convert.h"

#include "AppError.h"
#include "CNumbers.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

bool isBlank(QChar c)
{
    return c.unicode() <= 32;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

} // namespace

QString trimBlanks(const QString& text)
{
    const QStringView trimmed = blanksTrimmed(text);
    if (trimmed.size() == text.size())
        return text;
    return trimmed.toString();
}

QStringView blanksTrimmed(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text.at(first)))
        ++first;
    while (last > first && isBlank(text.at(last - 1)))
        --last;
    return text.sliced(first, last - first);
}

QString trimRightBlanks(const QString& text)
{
    qsizetype last = text.size();
    while (last > 0 && isBlank(text.at(last - 1)))
        --last;
    return text.left(last);
}

bool tryStrToFloat(const QString& text, long double& value)
{
    // A current is a few characters: read it from the stack; every redraw reads each row's.
    const QStringView trimmed = blanksTrimmed(text);
    char shortText[64];
    QByteArray longText;
    const char* start = shortText;
    const qsizetype length = trimmed.size();
    if (length < qsizetype(sizeof shortText)) {
        // As in a Latin-1 copy, a character beyond Latin-1 reads as '?'.
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t c = trimmed.at(i).unicode();
            shortText[i] = c <= 0xFF ? static_cast<char>(c) : '?';
        }
        shortText[length] = '\0';
    } else {
        longText = trimmed.toLatin1();
        start = longText.constData();
    }
    const char* p = start;
    if (*p == '+' || *p == '-')
        ++p;
    // Only digits make a number: "inf", "infinity" and "nan" are texts like any other, so they
    // never reach a count or a calibration point.
    int digits = 0;
    while (isDigit(*p)) {
        ++p;
        ++digits;
    }
    if (*p == '.') {
        ++p;
        while (isDigit(*p)) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (!isDigit(*p))
            return false;
        while (isDigit(*p))
            ++p;
    }
    if (*p != '\0' || p != start + length)
        return false;
    value = strToLongDoubleC(start);
    return true;
}

long double strToFloat(const QString& text)
{
    long double value = 0;
    if (!tryStrToFloat(text, value))
        throw AppError::invalidFloat(text);
    return value;
}

bool tryStrToInt(QStringView text, int& value)
{
    // Read in place: every redraw reads each reading of a full grid, and a Latin-1 copy of each
    // would cost more than the reading. Characters beyond Latin-1 read as '?', as in such a copy.
    const auto at = [&text](qsizetype i) {
        const char16_t c = text.at(i).unicode();
        return c <= 0xFF ? static_cast<char>(c) : '?';
    };
    qsizetype p = 0;
    const qsizetype end = text.size();
    while (p < end && (at(p) == ' ' || at(p) == '\t'))
        ++p;
    bool negative = false;
    if (p < end && (at(p) == '+' || at(p) == '-')) {
        negative = at(p) == '-';
        ++p;
    }
    int base = 10;
    if (p < end && at(p) == '$') {
        base = 16;
        ++p;
    } else if (end - p >= 2 && at(p) == '0' && (at(p + 1) == 'x' || at(p + 1) == 'X')) {
        base = 16;
        p += 2;
    }
    if (p == end)
        return false;
    uint64_t magnitude = 0;
    for (; p < end; ++p) {
        const char c = at(p);
        if (base == 10 ? !isDigit(c) : !isHexDigit(c))
            return false;
        magnitude = magnitude * base + hexValue(c);
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    int64_t signedValue;
    if (base == 16) {
        // Hexadecimal spells the 32-bit pattern, so $FFFFFFFF is -1.
        signedValue = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        if (negative)
            signedValue = -signedValue;
    } else {
        signedValue = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    }
    if (signedValue < std::numeric_limits<int32_t>::min() ||
        signedValue > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int>(signedValue);
    return true;
}

int strToInt(QStringView text)
{
    int value = 0;
    if (!tryStrToInt(text, value))
        throw AppError::invalidInteger(text.toString());
    return value;
}

long double roundHalfEven(long double value)
{
    // The default rounding mode is to nearest, ties to even.
    return std::nearbyint(value);
}

int32_t roundToInt(long double value)
{
    if (!std::isfinite(value))
        throw AppError::invalidOperation();
    // The graph rounds two coordinates per point of a full grid at every redraw. llrint rounds in
    // the same mode as nearbyint, without nearbyint's saving and restoring of the exception flags.
    constexpr long double Int32Span = 4294967296.0L;
    if (std::fabs(value) < Int32Span) {
        const long long rounded = std::llrint(value);
        if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max())
            throw AppError::invalidOperation();
        return static_cast<int32_t>(rounded);
    }
    const long double rounded = roundHalfEven(value);
    if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max())
        throw AppError::invalidOperation();
    return static_cast<int32_t>(rounded);
}

QString formatOneDecimal(long double value)
{
    // Ten times the value, rounded, gives the digits, unless the value lies so near a
    // half-tenth that the rounding of the product could decide it; printf rounds the exact
    // binary value, which a binary fraction never puts on a tie itself.
    constexpr long double Largest = 1e9L;
    constexpr long double NearTie = 1e-6L;
    const long double magnitude = std::fabs(value);
    if (!(magnitude < Largest))
        return format("%.1Lf", value);
    const long double tenths = magnitude * 10;
    const long double rounded = std::nearbyint(tenths);
    if (std::fabs(tenths - rounded) > 0.5L - NearTie)
        return format("%.1Lf", value);
    const auto digits = static_cast<std::uint64_t>(rounded);
    char text[32];
    char* end = text + sizeof text;
    char* p = end;
    *--p = static_cast<char>('0' + digits % 10);
    *--p = '.';
    std::uint64_t whole = digits / 10;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (std::signbit(value))
        *--p = '-';
    return QString::fromLatin1(p, end - p);
}

QString formatRaw(const char* format, ...)
{
    const CNumericScope c;
    char stackBuffer[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
    va_end(args);
    QString result;
    if (needed < 0) {
        result = QString();
    } else if (static_cast<size_t>(needed) < sizeof stackBuffer) {
        result = QString::fromLatin1(stackBuffer, needed);
    } else {
        QByteArray big(needed + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, copy);
        result = QString::fromLatin1(big.constData(), needed);
    }
    va_end(copy);
    return result;
}

QString byteToBits(uint8_t b)
{
    QString bits(8, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        if (b & (0x80 >> i))
            bits[i] = QLatin1Char('1');
    }
    return bits;
}
