#pragma once

#include "GuardianOrders.h"

#include <string>
#include <vector>

// The guardian's one job, one implementation per platform: wait on the tool's control link; the
// tool's word "off" ends it without a write; the link ending without it (the tool killed, crashed,
// gone with its display) or no word for longer than the watchdog time makes it send Off and 0 A
// to the source itself and append a line to its log. Returns the process's exit code.
int watchOverOutput(const GuardianOrders& orders);

// The guardian's arguments after the program's name, in UTF-8 (on Windows taken from the system's
// own wide command line: a log file in a user's folder may hold any letter).
std::vector<std::string> guardianCommandLine(int argc, char** argv);

// Makes the guardian deaf to what ends the tool: the terminal's Ctrl+C and hang-up reach the whole
// process group, a kill of the tool's group its own.
void detachFromTheTool();
