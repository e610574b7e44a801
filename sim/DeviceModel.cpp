/*
 * Plays the meter's side of the serial exchange: a 5-byte frame goes in, its first byte picks the
 * command, and the reply bytes come out, empty for an unknown code. Commands change one stored
 * state, which later current and status replies report. Just before such a reply the ADC words are
 * refreshed, first by drift and then by the reference current, so the order decides which one
 * wins. No locking is done here, so a caller with several threads must serialise its calls.
 */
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

// Low byte first: 375 (0x0177) goes out as 77 01.
void putWord(std::vector<std::uint8_t>& reply, std::uint16_t word)
{
    reply.push_back(static_cast<std::uint8_t>(word & 0xFF));
    reply.push_back(static_cast<std::uint8_t>(word >> 8));
}

} // namespace

DeviceState defaultDeviceState()
{
    DeviceState s;
    s.PortA = 0x01;
    s.PortC = 0x80;
    s.CurInt = 12;
    s.CurFrac = 5;
    s.L1 = 11;
    s.L2 = 12;
    s.L3 = 13;
    // The values agree at 30 counts per ampere: 375 is 12.5, matching CurInt and CurFrac, and 330,
    // 360 and 390 are 11, 12 and 13, matching L1 to L3.
    s.Adc = {375, 375, 330, 360, 390};
    // The text fills all 16 bytes and its terminator is left out, so Info must be read by length,
    // not as a C string.
    std::memcpy(s.Info.data(), kDefaultInfo, std::min(sizeof kDefaultInfo - 1, s.Info.size()));
    return s;
}

int channelReading(double amps, const ChannelError& error)
{
    // The ADC's own rounding is not known; nearest with halves to even is as good as any.
    return static_cast<int>(std::nearbyint(amps * CountsPerAmpere * error.gain + error.offset));
}

DeviceModel::DeviceModel(DeviceState state) : state_(state), powerOn(state) {}

std::vector<std::uint8_t> DeviceModel::answer(const SimFrame& frame)
{
    std::vector<std::uint8_t> reply;
    const std::uint8_t code = frame[0];
    switch (code) {
    case CmdInfo:
        reply.assign(state_.Info.begin(), state_.Info.end());
        break;
    case CmdRestart: {
        // A restart drops the manual modes and the relay; info and readings stay as configured.
        auto info = state_.Info;
        auto adc = state_.Adc;
        // Drift and the reference current are not part of DeviceState, so they survive this too.
        state_ = powerOn;
        state_.Info = info;
        state_.Adc = adc;
        reply = {code, 0};
        break;
    }
    case CmdRelay:
        // The firmware only lets the PC switch the relay under manual relay control.
        if (state_.Flags & FlagUseManual) {
            if (frame[1])
                state_.PortB |= RelayBit;
            else
                state_.PortB &= static_cast<std::uint8_t>(~RelayBit);
        }
        // Reports the relay as it is now, so a request ignored above answers with the old
        // position.
        reply = {code, static_cast<std::uint8_t>((state_.PortB & RelayBit) ? 1 : 0)};
        break;
    case CmdCurrent:
        applyDrift();
        // Must follow the drift: it overwrites the three phase words, leaving drift visible only
        // in the first two.
        applyReference();
        for (auto word : state_.Adc)
            putWord(reply, word);
        reply.resize(CurrentReplyLength, 0);
        break;
    case CmdStatus:
        applyDrift();
        applyReference();
        reply = {state_.PortC,  state_.PortB,   state_.PortA, state_.Flags, state_.Tflags, state_.zofscur,
                 state_.CurInt, state_.CurFrac, state_.L1,    state_.L2,    state_.L3};
        for (auto word : state_.Adc)
            putWord(reply, word);
        // 11 single bytes and five words make 21; zeros fill the rest up to 23.
        reply.resize(StatusReplyLength, 0);
        break;
    case CmdSetManualCurrent:
        // High byte first here, unlike the reply words: 01 77 gives 375, shown as 12 and 15 * 10 /
        // 30 = 5.
        state_.ManualCount = static_cast<std::uint16_t>(((frame[2] & 0x03) << 8) | frame[3]);
        if (frame[1]) {
            state_.Flags |= FlagUseManADC;
            // The display shows the manual value with one decimal.
            state_.CurInt = static_cast<std::uint8_t>(state_.ManualCount / CountsPerAmpere);
            state_.CurFrac =
                static_cast<std::uint8_t>(state_.ManualCount % CountsPerAmpere * kTenths / CountsPerAmpere);
        } else {
            state_.Flags &= static_cast<std::uint8_t>(~FlagUseManADC);
        }
        reply = {code, 0};
        break;
    case CmdSetManualControl: {
        // Only these three bits are replaced; FlagUseManADC and the relay bit in PortB keep their
        // values.
        std::uint8_t flags =
            state_.Flags & static_cast<std::uint8_t>(~(FlagUseManual | FlagUseMinCurr | FlagUseManLimit));
        if (frame[1])
            flags |= FlagUseManual;
        if (frame[2])
            flags |= FlagUseMinCurr;
        if (frame[3])
            flags |= FlagUseManLimit;
        state_.Flags = flags;
        reply = {code, 0};
        break;
    }
    default:
        break;
    }
    return reply;
}

void DeviceModel::applyDrift()
{
    if (drift <= 0)
        return;
    std::uniform_int_distribution<int> step(-drift, drift);
    // The moved word is stored back, so drift adds up from reply to reply within 0..1023.
    for (auto& word : state_.Adc)
        word = static_cast<std::uint16_t>(std::clamp(int(word) + step(random), 0, int(AdcMax)));
}

void DeviceModel::applyReference()
{
    if (!reference_)
        return;
    std::uniform_int_distribution<int> noise(-reference_->noise, reference_->noise);
    for (std::size_t k = 0; k < reference_->errors.size(); ++k) {
        int word = channelReading(reference_->amps, reference_->errors[k]);
        if (reference_->noise > 0)
            word += noise(random);
        state_.Adc[kFirstPhaseWord + k] = static_cast<std::uint16_t>(std::clamp(word, 0, int(AdcMax)));
    }
}
