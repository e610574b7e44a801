#pragma once

#include <deque>
#include <optional>
#include <string>

// The reference current calibrator's side of its plain-text dialect, kept apart from the tool's
// templates on purpose: the virtual source is an independent peer, so a wrong default in the tool
// shows up in tests. One command a line; queries answer one line.
class SourceModel
{
public:
    static constexpr const char* Identity = "VELMIRA,SIM-SOURCE,0,1.0";
    static constexpr const char* NoError = "0,No Error";

    // Answers one received line (without its line end); none for a command that has no reply.
    std::optional<std::string> answer(const std::string& line);

    double setting() const { return setting_; }
    bool outputOn() const { return output; }
    // The current that flows into the meter: the setting while the output is on, 0 A in standby.
    double flowing() const { return output ? setting_ : 0.0; }
    // Settings above this current are refused with an error in the queue; none: every one taken.
    void setErrorAbove(std::optional<double> amps) { errorAbove = amps; }
    std::size_t queuedErrors() const { return errors.size(); }
    // An instrument that refuses standby (a safety interlock, a wrong dialect): STBY queues an
    // error and the output stays as it is.
    void setRejectOff(bool reject) { rejectOff = reject; }
    // The state a killed tool left behind: the output on at a current.
    void forceOutput(bool on, double amps)
    {
        output = on;
        setting_ = amps;
    }

private:
    void queueError(const std::string& error);

    double setting_ = 0.0;
    bool output = false;
    bool rejectOff = false;
    std::optional<double> errorAbove;
    std::deque<std::string> errors;
};
