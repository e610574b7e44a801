#pragma once

#include <QString>
#include <cstdint>
#include <span>

// The meter sends its ADC words low byte first.
inline std::uint16_t readWord(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

enum class AdcWordBase { Decimal, Hex };

// One ADC word for the log: the word, its high and low byte, and the amperes it stands for.
// label is the five characters before the colon ("ADC0m", "ADC0 ").
QString adcLine(const char* label, std::uint16_t word, AdcWordBase base);
