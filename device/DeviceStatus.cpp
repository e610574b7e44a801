#include "DeviceStatus.h"

#include "AdcWord.h"
#include "Convert.h"

namespace {

constexpr std::size_t FirstWord = 11;

} // namespace

std::optional<DeviceStatus> DecodeStatus(std::span<const std::uint8_t> reply)
{
    if (reply.size() != DeviceStatus::ReplyLength)
        return std::nullopt;
    DeviceStatus s;
    s.PortC = reply[0];
    s.PortB = reply[1];
    s.PortA = reply[2];
    s.Flags = reply[3];
    s.Tflags = reply[4];
    s.zofscur = reply[5];
    s.CurInt = reply[6];
    s.CurFrac = reply[7];
    s.L1 = reply[8];
    s.L2 = reply[9];
    s.L3 = reply[10];
    s.ADC0m = ReadWord(reply, FirstWord);
    s.ADC0 = ReadWord(reply, FirstWord + 2);
    s.ADC1 = ReadWord(reply, FirstWord + 4);
    s.ADC2 = ReadWord(reply, FirstWord + 6);
    s.ADC3 = ReadWord(reply, FirstWord + 8);
    return s;
}

std::optional<DeviceStatus> DecodeStatus(const QByteArray& reply)
{
    return DecodeStatus(std::span(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                  static_cast<std::size_t>(reply.size())));
}

QStringList StatusLines(const DeviceStatus& s)
{
    return {
        Format("Port A : %s", ByteToBits(s.PortA)),      Format("Port B : %s", ByteToBits(s.PortB)),
        Format("Port C : %s", ByteToBits(s.PortC)),      Format("Flags  : %s", ByteToBits(s.Flags)),
        Format("Tflags : %s", ByteToBits(s.Tflags)),     Format("zofscur: %d", int{s.zofscur}),
        AdcLine("ADC0m", s.ADC0m, AdcWordBase::Decimal), AdcLine("ADC0 ", s.ADC0, AdcWordBase::Decimal),
        AdcLine("ADC1 ", s.ADC1, AdcWordBase::Decimal),  AdcLine("ADC2 ", s.ADC2, AdcWordBase::Decimal),
        AdcLine("ADC3 ", s.ADC3, AdcWordBase::Decimal),
    };
}
