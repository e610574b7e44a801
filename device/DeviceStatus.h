#pragma once

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>

// Bits of the status record's Flags byte, as the meter reports its modes.
inline constexpr std::uint8_t UseManual = 1 << 0;   // manual relay control: "Relay" works only then
inline constexpr std::uint8_t UseAvgc = 1 << 1;     // not interpreted by the tool
inline constexpr std::uint8_t UseCorrTbl = 1 << 2;  // not interpreted by the tool
inline constexpr std::uint8_t UseMinCurr = 1 << 3;  // limit is a minimum ("Min"), else "Max"
inline constexpr std::uint8_t UseManADC = 1 << 4;   // the manual current value is in force
inline constexpr std::uint8_t UseManLimit = 1 << 5; // manual limit direction

// The meter's answer to the status command: eleven bytes, then five little-endian ADC words.
// The reply's last two bytes are not kept.
struct DeviceStatus
{
    std::uint8_t PortC = 0;
    std::uint8_t PortB = 0;
    std::uint8_t PortA = 0;
    std::uint8_t Flags = 0;
    std::uint8_t Tflags = 0;
    std::uint8_t zofscur = 0;
    std::uint8_t CurInt = 0;
    std::uint8_t CurFrac = 0;
    std::uint8_t L1 = 0;
    std::uint8_t L2 = 0;
    std::uint8_t L3 = 0;
    std::uint16_t ADC0m = 0;
    std::uint16_t ADC0 = 0;
    std::uint16_t ADC1 = 0;
    std::uint16_t ADC2 = 0;
    std::uint16_t ADC3 = 0;

    static constexpr std::size_t ReplyLength = 23;
    static constexpr std::uint8_t RelayBit = 1 << 6; // in PortB

    bool relayOn() const { return (PortB & RelayBit) != 0; }
    bool has(std::uint8_t flag) const { return (Flags & flag) != 0; }
};

// Only a reply of exactly 23 bytes is a status; one byte more or less means a garbled answer.
std::optional<DeviceStatus> decodeStatus(std::span<const std::uint8_t> reply);
std::optional<DeviceStatus> decodeStatus(const QByteArray& reply);

// The detailed dump for the event log, in the order the lines are added (so "Port A" ends
// at the bottom and "ADC3" on top).
QStringList statusLines(const DeviceStatus& status);
