/*
 * Turns the guardian's orders into a flat list of option and value pairs and reads such a list
 * back in the new process. Both directions spell out the same option names, so an option added to
 * one must be added to the other. Reading is strict: a refused list gives no orders, and main then
 * exits with 2 before any watch begins. The log wording is here too, shared by the watch loops of
 * both platforms.
 */
#include "GuardianOrders.h"

#include <charconv>

namespace {

// Takes the whole text or nothing: from_chars stops at the first character that doesn't fit, so
// "12x" leaves rest short of end and is refused, as are a leading space or plus sign. "-5" does
// parse; the caller turns negatives away.
std::optional<long long> parseNumber(const std::string& text)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || rest != end)
        return std::nullopt;
    return value;
}

const char* written(bool ok)
{
    return ok ? "written" : "NOT written";
}

} // namespace

std::vector<std::string> guardianArguments(const GuardianOrders& orders)
{
    std::vector<std::string> arguments{"--source",      std::to_string(orders.source),
                                       "--control",     std::to_string(orders.control),
                                       "--off",         orders.offLine,
                                       "--zero",        orders.zeroLine,
                                       "--name",        orders.sourceName,
                                       "--log",         orders.logFile,
                                       "--watchdog-ms", std::to_string(orders.watchdogMs)};
    // The parser refuses negative numbers, so an unset tool (-1) must be left out, not written;
    // the reader's default of -1 then stands.
    if (orders.tool >= 0) {
        arguments.push_back("--tool");
        arguments.push_back(std::to_string(orders.tool));
    }
    return arguments;
}

std::optional<GuardianOrders> parseGuardianArguments(const std::vector<std::string>& arguments,
                                                     std::string& error)
{
    GuardianOrders orders;
    bool haveSource = false, haveControl = false, haveOff = false, haveZero = false, haveWatchdog = false;
    // Only even positions are read as options, so a value may itself begin with dashes. When an
    // option is repeated, the last one counts.
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& option = arguments[i];
        if (i + 1 >= arguments.size()) {
            error = option + " needs a value";
            return std::nullopt;
        }
        const std::string& value = arguments[i + 1];
        if (option == "--source" || option == "--control" || option == "--tool" || option == "--watchdog-ms") {
            const std::optional<long long> number = parseNumber(value);
            if (!number || *number < 0) {
                error = option + " needs a number, not \"" + value + "\"";
                return std::nullopt;
            }
            if (option == "--source") {
                orders.source = std::intptr_t(*number);
                haveSource = true;
            } else if (option == "--control") {
                orders.control = std::intptr_t(*number);
                haveControl = true;
            } else if (option == "--tool") {
                orders.tool = std::intptr_t(*number);
            } else {
                orders.watchdogMs = int(*number);
                // A watchdog of 0 parses but counts as missing, since its deadline would have
                // passed as soon as the watch began.
                haveWatchdog = *number > 0;
            }
        } else if (option == "--off") {
            orders.offLine = value;
            haveOff = !value.empty();
        } else if (option == "--zero") {
            orders.zeroLine = value;
            haveZero = !value.empty();
        } else if (option == "--name") {
            orders.sourceName = value;
        } else if (option == "--log") {
            orders.logFile = value;
        } else {
            error = "unknown option " + option;
            return std::nullopt;
        }
    }
    if (!haveSource || !haveControl || !haveOff || !haveZero || !haveWatchdog) {
        error = "--source, --control, --off, --zero and --watchdog-ms are all needed";
        return std::nullopt;
    }
    return orders;
}

std::string guardianLogLine(const std::string& stamp, GuardianReason reason, const GuardianOrders& orders,
                            bool offWritten, bool zeroWritten)
{
    // Whole seconds, rounded down: 2500 ms reads "more than 2 s", which still holds.
    const std::string why = reason == GuardianReason::ToolEnded
                                ? "the tool ended while the output could be live"
                                : "the run stalled for more than " +
                                      std::to_string(orders.watchdogMs / 1000) +
                                      " s while the output could be live";
    const std::string name = orders.sourceName.empty() ? std::string("the source") : orders.sourceName;
    return stamp + " guardian: " + why + "; sent to " + name + ": " + orders.offLine + " (" +
           written(offWritten) + "), " + orders.zeroLine + " (" + written(zeroWritten) + ")";
}
