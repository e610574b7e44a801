#include "DeviceCommands.h"

#include "AppError.h"
#include "Convert.h"

#include <cstdint>

namespace {

QByteArray frame(std::initializer_list<std::uint8_t> bytes)
{
    QByteArray frame;
    for (std::uint8_t b : bytes)
        frame.append(static_cast<char>(b));
    return frame;
}

std::uint8_t bit(bool value)
{
    return value ? 1 : 0;
}

} // namespace

int manualCurrentCount(const QString& text)
{
    const long double amperes = strToFloat(trimBlanks(text));
    // Any count a 64-bit integer holds goes out as its low 10 bits; beyond that, up to a text too
    // large even for long double, there is no integer to cut, so the command stops instead of
    // converting it undefined.
    const long double count = roundHalfEven(amperes * CountsPerAmpere);
    constexpr long double CountLimit = 0x1p63L;
    if (!(count >= -CountLimit && count < CountLimit))
        throw AppError::invalidOperation();
    return static_cast<int>(static_cast<std::int64_t>(count) & AdcMask);
}

QByteArray statusFrame()
{
    return frame({CmdStatus});
}

QByteArray currentFrame()
{
    return frame({CmdCurrent});
}

QByteArray infoFrame()
{
    return frame({CmdInfo});
}

QByteArray restartFrame()
{
    return frame({CmdRestart});
}

QByteArray relayFrame(bool switchOn)
{
    return switchOn ? frame({CmdRelay, 1}) : frame({CmdRelay});
}

QByteArray manualCurrentFrame(bool useManualCurrent, int count)
{
    const int bits = count & AdcMask;
    return frame({CmdSetManualCurrent, bit(useManualCurrent), static_cast<std::uint8_t>(bits >> 8),
                  static_cast<std::uint8_t>(bits & 0xFF)});
}

QByteArray manualControlFrame(bool manualRelay, int limitIndex, bool manualLimit)
{
    return frame({CmdSetManualControl, bit(manualRelay), bit(limitIndex == 1), bit(manualLimit)});
}
