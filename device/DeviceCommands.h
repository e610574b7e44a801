#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The meter's seven commands. A frame is the code and up to four parameter bytes; the link
// pads it with zeros to five bytes.
inline constexpr std::uint8_t CmdInfo = 0x01;
inline constexpr std::uint8_t CmdRestart = 0x02;
inline constexpr std::uint8_t CmdRelay = 0x03;
inline constexpr std::uint8_t CmdCurrent = 0x04;
inline constexpr std::uint8_t CmdStatus = 0x05;
inline constexpr std::uint8_t CmdSetManualCurrent = 0x06;
inline constexpr std::uint8_t CmdSetManualControl = 0x07;

// There is no header or checksum: a reply is known only by its byte count.
inline constexpr std::uint8_t InfoReplyLength = 16;
inline constexpr std::uint8_t RestartReplyLength = 2;
inline constexpr std::uint8_t RelayReplyLength = 2;
inline constexpr std::uint8_t CurrentReplyLength = 12;
inline constexpr std::uint8_t StatusReplyLength = 23;
inline constexpr std::uint8_t SetManualCurrentReplyLength = 2;
inline constexpr std::uint8_t SetManualControlReplyLength = 2;

// The meter's 10-bit ADC reads 30 counts per ampere, so 1023 counts are 34.1 A.
inline constexpr int CountsPerAmpere = 30;
inline constexpr int AdcBits = 10;
inline constexpr int AdcMask = (1 << AdcBits) - 1;

// The count sent for a manual current typed in amperes: the text is trimmed and read with
// "." (else "'%s' is not a valid floating point value"), times 30, rounded half to even
// ("Invalid floating point operation" when that has no integer, e.g. for 1e300),
// and cut to its low 10 bits, so 40 A goes out as 176 and -1 A as 994.
int manualCurrentCount(const QString& text);

QByteArray statusFrame();
QByteArray currentFrame();
QByteArray infoFrame();
QByteArray restartFrame();
// Switching off sends the code alone: the link's zero padding supplies the 0.
QByteArray relayFrame(bool switchOn);
// useManualCurrent: f, whether the meter uses the sent value; count: from ManualCurrentCount.
QByteArray manualCurrentFrame(bool useManualCurrent, int count);
// limitIndex: 0 "Max", 1 "Min".
QByteArray manualControlFrame(bool manualRelay, int limitIndex, bool manualLimit);
