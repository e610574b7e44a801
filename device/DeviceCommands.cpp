#include "DeviceCommands.h"

#include "Convert.h"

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
    // RoundToInt refuses what has no integer value instead of converting it undefined.
    return RoundToInt(amperes * CountsPerAmpere) & AdcMask;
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
