#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

using SimFrame = std::array<std::uint8_t, 5>;

// The meter's side of the protocol, kept apart from the tool's own definitions on purpose:
// the virtual meter is an independent peer, so a wrong constant in the tool shows up in tests.
namespace meter {

inline constexpr std::uint8_t CmdInfo = 0x01;
inline constexpr std::uint8_t CmdRestart = 0x02;
inline constexpr std::uint8_t CmdRelay = 0x03;
inline constexpr std::uint8_t CmdCurrent = 0x04;
inline constexpr std::uint8_t CmdStatus = 0x05;
inline constexpr std::uint8_t CmdSetManualCurrent = 0x06;
inline constexpr std::uint8_t CmdSetManualControl = 0x07;

inline constexpr std::size_t InfoReplyLength = 16;
inline constexpr std::size_t AckReplyLength = 2;
inline constexpr std::size_t CurrentReplyLength = 12;
inline constexpr std::size_t StatusReplyLength = 23;

inline constexpr std::uint8_t FlagUseManual = 0x01;
inline constexpr std::uint8_t FlagUseMinCurr = 0x08;
inline constexpr std::uint8_t FlagUseManADC = 0x10;
inline constexpr std::uint8_t FlagUseManLimit = 0x20;
inline constexpr std::uint8_t RelayBit = 0x40; // in PortB

inline constexpr int AdcWords = 5; // ADC0m, ADC0, ADC1, ADC2, ADC3
inline constexpr std::uint16_t AdcMax = 1023;
inline constexpr int CountsPerAmpere = 30;

} // namespace meter

// What the meter holds and reports. Field names follow the status record.
struct DeviceState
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
    std::array<std::uint16_t, meter::AdcWords> Adc{};
    std::uint16_t ManualCount = 0; // the 10-bit count of the last manual current command
    std::array<char, meter::InfoReplyLength> Info{};
};

// A demonstration meter with a few phases carrying current.
DeviceState defaultDeviceState();

// How far one phase channel's reading is off the ideal 30 counts per ampere.
struct ChannelError
{
    double gain = 1.0;
    double offset = 0.0; // counts
};

// A reference current passed through all three phases, as on the calibration bench. Each current
// or status reply then reads ADC1..ADC3 as round(amps x 30 x gain + offset) plus a noise drawn
// evenly from -noise..noise counts, clamped to the 10-bit range.
struct ReferenceCurrent
{
    double amps = 0.0;
    std::array<ChannelError, 3> errors{};
    int noise = 0;
};

// The reading one channel gives for a current, before noise.
int channelReading(double amps, const ChannelError& error);

// The meter's firmware: answers one frame and changes its state as the real device does. Unknown
// command codes get no answer.
class DeviceModel
{
public:
    explicit DeviceModel(DeviceState state = defaultDeviceState());

    std::vector<std::uint8_t> answer(const SimFrame& frame);

    const DeviceState& state() const { return state_; }
    DeviceState& state() { return state_; }
    // Each status or current reply moves every ADC word by up to +-counts (0: steady readings).
    void setDrift(int counts) { drift = counts; }
    // From now on ADC1..ADC3 follow the reference current; it stays through a restart.
    void setReference(const ReferenceCurrent& reference) { reference_ = reference; }
    const std::optional<ReferenceCurrent>& reference() const { return reference_; }

private:
    void applyDrift();
    void applyReference();

    DeviceState state_;
    DeviceState powerOn;
    int drift = 0;
    std::optional<ReferenceCurrent> reference_;
    std::minstd_rand random{1};
};
