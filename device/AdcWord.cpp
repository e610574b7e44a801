/*
 * Formats one ADC word as a log line; a word of 300 (0x012C) gives high byte 01, low byte 2C and
 * 10 amperes.
 */
#include "AdcWord.h"

#include "Convert.h"
#include "DeviceCommands.h"

QString adcLine(const char* label, std::uint16_t word, AdcWordBase base)
{
    const char* pattern = base == AdcWordBase::Decimal ? "%s: %0.4d, Hi: %0.2X, Lo: %0.2X = %6.3f"
                                                       : "%s: %0.4X, Hi: %0.2X, Lo: %0.2X = %6.3f";
    return format(pattern, label, int{word}, word >> 8, word & 0xFF, double(word) / CountsPerAmpere);
}
