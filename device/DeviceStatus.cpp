/*
 * Decodes the fixed-layout status reply into a record and formats that record for the event log.
 * The byte array overload views its bytes as a span and forwards them, so the length check and the
 * layout live in one place.
 */
#include "DeviceStatus.h"

#include "AdcWord.h"
#include "Convert.h"

namespace {

// Bytes 0 to 10 are single values; five words from 11 end at byte 20, leaving 21 and 22 unread.
constexpr std::size_t FirstWord = 11;

} // namespace

std::optional<DeviceStatus> decodeStatus(std::span<const std::uint8_t> reply)
{
    // The fixed indexes below rely on this exact length.
    if (reply.size() != DeviceStatus::ReplyLength)
        return std::nullopt;
    DeviceStatus s;
    // The ports arrive as C, B, A, while the dump lists A first.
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
    s.ADC0m = readWord(reply, FirstWord);
    s.ADC0 = readWord(reply, FirstWord + 2);
    s.ADC1 = readWord(reply, FirstWord + 4);
    s.ADC2 = readWord(reply, FirstWord + 6);
    s.ADC3 = readWord(reply, FirstWord + 8);
    return s;
}

std::optional<DeviceStatus> decodeStatus(const QByteArray& reply)
{
    return decodeStatus(std::span(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                  static_cast<std::size_t>(reply.size())));
}

QStringList statusLines(const DeviceStatus& s)
{
    return {
        format("Port A : %s", byteToBits(s.PortA)),      format("Port B : %s", byteToBits(s.PortB)),
        format("Port C : %s", byteToBits(s.PortC)),      format("Flags  : %s", byteToBits(s.Flags)),
        format("Tflags : %s", byteToBits(s.Tflags)),     format("zofscur: %d", int{s.zofscur}),
        adcLine("ADC0m", s.ADC0m, AdcWordBase::Decimal), adcLine("ADC0 ", s.ADC0, AdcWordBase::Decimal),
        adcLine("ADC1 ", s.ADC1, AdcWordBase::Decimal),  adcLine("ADC2 ", s.ADC2, AdcWordBase::Decimal),
        adcLine("ADC3 ", s.ADC3, AdcWordBase::Decimal),
    };
}
