#include "DeviceCurrents.h"

#include "AdcWord.h"

std::optional<DeviceCurrents> DecodeCurrent(std::span<const std::uint8_t> reply)
{
    if (reply.size() != DeviceCurrents::ReplyLength)
        return std::nullopt;
    DeviceCurrents c;
    c.ADC0m = ReadWord(reply, 0);
    c.ADC0 = ReadWord(reply, 2);
    c.ADC1 = ReadWord(reply, 4);
    c.ADC2 = ReadWord(reply, 6);
    c.ADC3 = ReadWord(reply, 8);
    return c;
}

std::optional<DeviceCurrents> DecodeCurrent(const QByteArray& reply)
{
    return DecodeCurrent(std::span(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                   static_cast<std::size_t>(reply.size())));
}

QStringList CurrentLines(const DeviceCurrents& c)
{
    return {
        AdcLine("ADC0m", c.ADC0m, AdcWordBase::Hex), AdcLine("ADC0 ", c.ADC0, AdcWordBase::Hex),
        AdcLine("ADC1 ", c.ADC1, AdcWordBase::Hex),  AdcLine("ADC2 ", c.ADC2, AdcWordBase::Hex),
        AdcLine("ADC3 ", c.ADC3, AdcWordBase::Hex),
    };
}
