#pragma once

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>

// The meter's answer to the current command: five little-endian ADC words, then two bytes
// that are not interpreted.
struct DeviceCurrents
{
    std::uint16_t ADC0m = 0;
    std::uint16_t ADC0 = 0;
    std::uint16_t ADC1 = 0;
    std::uint16_t ADC2 = 0;
    std::uint16_t ADC3 = 0;

    static constexpr std::size_t ReplyLength = 12;
};

// Only a reply of exactly 12 bytes is a current record.
std::optional<DeviceCurrents> decodeCurrent(std::span<const std::uint8_t> reply);
std::optional<DeviceCurrents> decodeCurrent(const QByteArray& reply);

// The five ADC lines for the event log (ADC0m first), the words in hexadecimal.
QStringList currentLines(const DeviceCurrents& current);
