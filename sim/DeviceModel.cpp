#include "DeviceModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace meter;

namespace {

constexpr char kDefaultInfo[] = "VELMIRA PIC v1.0";
constexpr int kTenths = 10;
// ADC1..ADC3, the phase channels, in the record's five words.
constexpr int kFirstPhaseWord = 2;

void PutWord(std::vector<std::uint8_t>& reply, std::uint16_t word)
{
    reply.push_back(static_cast<std::uint8_t>(word & 0xFF));
    reply.push_back(static_cast<std::uint8_t>(word >> 8));
}

} // namespace

DeviceState DefaultDeviceState()
{
    DeviceState s;
    s.PortA = 0x01;
    s.PortC = 0x80;
    s.CurInt = 12;
    s.CurFrac = 5;
    s.L1 = 11;
    s.L2 = 12;
    s.L3 = 13;
    s.Adc = {375, 375, 330, 360, 390};
    std::memcpy(s.Info.data(), kDefaultInfo, std::min(sizeof kDefaultInfo - 1, s.Info.size()));
    return s;
}

int channelReading(double amps, const ChannelError& error)
{
    // The ADC's own rounding is not known; nearest with halves to even is as good as any.
    return static_cast<int>(std::nearbyint(amps * CountsPerAmpere * error.gain + error.offset));
}

DeviceModel::DeviceModel(DeviceState state) : State_(state), PowerOn(state) {}

std::vector<std::uint8_t> DeviceModel::Answer(const SimFrame& frame)
{
    std::vector<std::uint8_t> reply;
    const std::uint8_t code = frame[0];
    switch (code) {
    case CmdInfo:
        reply.assign(State_.Info.begin(), State_.Info.end());
        break;
    case CmdRestart: {
        // A restart drops the manual modes and the relay; info and readings stay as configured.
        auto info = State_.Info;
        auto adc = State_.Adc;
        State_ = PowerOn;
        State_.Info = info;
        State_.Adc = adc;
        reply = {code, 0};
        break;
    }
    case CmdRelay:
        // The firmware only lets the PC switch the relay under manual relay control.
        if (State_.Flags & FlagUseManual) {
            if (frame[1])
                State_.PortB |= RelayBit;
            else
                State_.PortB &= static_cast<std::uint8_t>(~RelayBit);
        }
        reply = {code, static_cast<std::uint8_t>((State_.PortB & RelayBit) ? 1 : 0)};
        break;
    case CmdCurrent:
        ApplyDrift();
        applyReference();
        for (auto word : State_.Adc)
            PutWord(reply, word);
        reply.resize(CurrentReplyLength, 0);
        break;
    case CmdStatus:
        ApplyDrift();
        applyReference();
        reply = {State_.PortC,  State_.PortB,   State_.PortA, State_.Flags, State_.Tflags, State_.zofscur,
                 State_.CurInt, State_.CurFrac, State_.L1,    State_.L2,    State_.L3};
        for (auto word : State_.Adc)
            PutWord(reply, word);
        reply.resize(StatusReplyLength, 0);
        break;
    case CmdSetManualCurrent:
        State_.ManualCount = static_cast<std::uint16_t>(((frame[2] & 0x03) << 8) | frame[3]);
        if (frame[1]) {
            State_.Flags |= FlagUseManADC;
            // The display shows the manual value with one decimal.
            State_.CurInt = static_cast<std::uint8_t>(State_.ManualCount / CountsPerAmpere);
            State_.CurFrac =
                static_cast<std::uint8_t>(State_.ManualCount % CountsPerAmpere * kTenths / CountsPerAmpere);
        } else {
            State_.Flags &= static_cast<std::uint8_t>(~FlagUseManADC);
        }
        reply = {code, 0};
        break;
    case CmdSetManualControl: {
        std::uint8_t flags =
            State_.Flags & static_cast<std::uint8_t>(~(FlagUseManual | FlagUseMinCurr | FlagUseManLimit));
        if (frame[1])
            flags |= FlagUseManual;
        if (frame[2])
            flags |= FlagUseMinCurr;
        if (frame[3])
            flags |= FlagUseManLimit;
        State_.Flags = flags;
        reply = {code, 0};
        break;
    }
    default:
        break;
    }
    return reply;
}

void DeviceModel::ApplyDrift()
{
    if (Drift <= 0)
        return;
    std::uniform_int_distribution<int> step(-Drift, Drift);
    for (auto& word : State_.Adc)
        word = static_cast<std::uint16_t>(std::clamp(int(word) + step(Random), 0, int(AdcMax)));
}

void DeviceModel::applyReference()
{
    if (!Reference)
        return;
    std::uniform_int_distribution<int> noise(-Reference->noise, Reference->noise);
    for (std::size_t k = 0; k < Reference->errors.size(); ++k) {
        int word = channelReading(Reference->amps, Reference->errors[k]);
        if (Reference->noise > 0)
            word += noise(Random);
        State_.Adc[kFirstPhaseWord + k] = static_cast<std::uint16_t>(std::clamp(word, 0, int(AdcMax)));
    }
}
