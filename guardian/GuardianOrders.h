#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the guardian is told at its start: where the source is, what switches it off, where to
// write what it did. Plain C++: the guardian shares no library state with the tool it watches.
struct GuardianOrders
{
    // Native handles, inherited from the tool (a descriptor here, a handle on Windows).
    std::intptr_t source = -1;
    std::intptr_t control = -1;
    // The tool's process, where the system hands out a handle to wait on (Windows); -1 elsewhere,
    // where the control link's end alone tells that the tool has gone.
    std::intptr_t tool = -1;
    // The source's own lines, without their line end.
    std::string offLine;
    std::string zeroLine;
    std::string sourceName;
    // Empty: nothing is logged.
    std::string logFile;
    // No word from the tool for longer than this switches the output off.
    int watchdogMs = 0;
};

// The command line the tool starts the guardian with, and its reading. Nothing when an option is
// missing or malformed (error says which).
std::vector<std::string> guardianArguments(const GuardianOrders& orders);
std::optional<GuardianOrders> parseGuardianArguments(const std::vector<std::string>& arguments,
                                                     std::string& error);

// Why the guardian switched the output off.
enum class GuardianReason { ToolEnded, ToolStalled };

// One log line: the local date and time (stamp), why, what was sent and whether each write went
// through.
std::string guardianLogLine(const std::string& stamp, GuardianReason reason, const GuardianOrders& orders,
                            bool offWritten, bool zeroWritten);
