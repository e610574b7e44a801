/*
 * Plays a current source that takes one text command per line. Matching uses a trimmed,
 * upper-cased copy, so case and outer blanks don't matter. Only queries return text; a refused
 * command returns nothing and leaves its error in a queue, which the client must read with ERR?.
 */
#include "SourceModel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t ErrorQueueLength = 16;

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// "OUT 4.000 A" or "OUT 4": the amperes, or none when the argument is no number.
std::optional<double> outArgument(const std::string& argument)
{
    std::string number = trimmed(argument);
    // "4.000 A" becomes "4.000"; a lone "A" is kept and then fails as a number.
    if (number.size() > 1 && (number.back() == 'A' || number.back() == 'a'))
        number = trimmed(number.substr(0, number.size() - 1));
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // The whole text must be consumed, so "4 V" is refused, as are "inf", "nan" and overflowing
    // values.
    if (number.empty() || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::string> SourceModel::answer(const std::string& received)
{
    const std::string line = trimmed(received);
    const std::string command = upper(line);
    if (command.empty())
        return std::nullopt;
    if (command == "*IDN?")
        return std::string(Identity);
    // Switches the output off even while STBY is being refused; that refusal and the current limit
    // stay in force.
    if (command == "*RST") {
        setting_ = 0.0;
        output = false;
        errors.clear();
        return std::nullopt;
    }
    if (command == "OPER") {
        output = true;
        return std::nullopt;
    }
    if (command == "STBY") {
        if (rejectOff) {
            queueError("-221,Settings conflict");
            return std::nullopt;
        }
        output = false;
        return std::nullopt;
    }
    if (command == "OPER?")
        return std::string(output ? "1" : "0");
    if (command == "OUT?") {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f A", setting_);
        return std::string(text);
    }
    if (command == "ERR?") {
        if (errors.empty())
            return std::string(NoError);
        // Oldest error first, and reading removes it.
        std::string first = errors.front();
        errors.pop_front();
        return first;
    }
    // The blank is part of the match, so a bare "OUT" ends as a command error. Upper-casing keeps
    // the length, so offset 4 fits the original line too.
    if (command.rfind("OUT ", 0) == 0) {
        const std::optional<double> amps = outArgument(line.substr(4));
        // A refused value leaves the previous setting in place; one equal to the limit is
        // accepted.
        if (!amps)
            queueError("-104,Data type error");
        else if (*amps < 0 || (errorAbove && *amps > *errorAbove))
            queueError("-222,Data out of range");
        else
            setting_ = *amps;
        return std::nullopt;
    }
    queueError("-100,Command error");
    return std::nullopt;
}

void SourceModel::queueError(const std::string& error)
{
    // When 16 errors wait, a new one is dropped and the older ones are kept.
    if (errors.size() < ErrorQueueLength)
        errors.push_back(error);
}
