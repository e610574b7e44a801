/*
 * Turns the raw reply to the current command into five words, then into log lines; the byte array
 * overload only forwards to the span one.
 */
#include "DeviceCurrents.h"

#include "AdcWord.h"

std::optional<DeviceCurrents> decodeCurrent(std::span<const std::uint8_t> reply)
{
    // readWord does not check its offsets, so this length test must come first.
    if (reply.size() != DeviceCurrents::ReplyLength)
        return std::nullopt;
    DeviceCurrents c;
    c.ADC0m = readWord(reply, 0);
    // Bytes 2C 01 here give 0x012C, 300 counts.
    c.ADC0 = readWord(reply, 2);
    c.ADC1 = readWord(reply, 4);
    c.ADC2 = readWord(reply, 6);
    c.ADC3 = readWord(reply, 8);
    return c;
}

std::optional<DeviceCurrents> decodeCurrent(const QByteArray& reply)
{
    return decodeCurrent(std::span(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                   static_cast<std::size_t>(reply.size())));
}

QStringList currentLines(const DeviceCurrents& c)
{
    return {
        adcLine("ADC0m", c.ADC0m, AdcWordBase::Hex), adcLine("ADC0 ", c.ADC0, AdcWordBase::Hex),
        adcLine("ADC1 ", c.ADC1, AdcWordBase::Hex),  adcLine("ADC2 ", c.ADC2, AdcWordBase::Hex),
        adcLine("ADC3 ", c.ADC3, AdcWordBase::Hex),
    };
}
