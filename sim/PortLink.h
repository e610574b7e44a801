#pragma once

#include <string>

// A symbolic link of ours at path to a port, so a tool can be pointed at a name that stays the same
// from run to run. An old link there is replaced, never a real file. False (with errno set) when it
// could not be placed.
bool placePortLink(const std::string& path, const std::string& target);
// Removes the link again, unless something other than a link took its place meanwhile.
void removePortLink(const std::string& path);
