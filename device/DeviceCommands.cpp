#include "DeviceCommands.h"

#include "AppError.h"
#include "Convert.h"

#include <cstdint>

namespace {

QByteArray Frame(std::initializer_list<std::uint8_t> bytes)
{
    QByteArray frame;
    for (std::uint8_t b : bytes)
        frame.append(static_cast<char>(b));
    return frame;
}

std::uint8_t Bit(bool value)
{
    return value ? 1 : 0;
}

} // namespace

int ManualCurrentCount(const QString& text)
{
    const long double amperes = StrToFloat(TrimBlanks(text));
    // Any count a 64-bit integer holds goes out as its low 10 bits; beyond that, up to a text too
    // large even for long double, there is no integer to cut, so the command stops instead of
    // converting it undefined.
    const long double count = RoundHalfEven(amperes * CountsPerAmpere);
    constexpr long double CountLimit = 0x1p63L;
    if (!(count >= -CountLimit && count < CountLimit))
        throw AppError::InvalidOperation();
    return static_cast<int>(static_cast<std::int64_t>(count) & AdcMask);
}

QByteArray StatusFrame()
{
    return Frame({CmdStatus});
}

QByteArray CurrentFrame()
{
    return Frame({CmdCurrent});
}

QByteArray InfoFrame()
{
    return Frame({CmdInfo});
}

QByteArray RestartFrame()
{
    return Frame({CmdRestart});
}

QByteArray RelayFrame(bool switchOn)
{
    return switchOn ? Frame({CmdRelay, 1}) : Frame({CmdRelay});
}

QByteArray ManualCurrentFrame(bool useManualCurrent, int count)
{
    const int bits = count & AdcMask;
    return Frame({CmdSetManualCurrent, Bit(useManualCurrent), static_cast<std::uint8_t>(bits >> 8),
                  static_cast<std::uint8_t>(bits & 0xFF)});
}

QByteArray ManualControlFrame(bool manualRelay, int limitIndex, bool manualLimit)
{
    return Frame({CmdSetManualControl, Bit(manualRelay), Bit(limitIndex == 1), Bit(manualLimit)});
}
