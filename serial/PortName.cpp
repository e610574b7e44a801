/*
 * Turns a port name typed the Windows way or in the wrong case into a device path. mapComName
 * works on the text alone, while resolvePortName walks a path part by part and lets matchEntry
 * look up the real spelling in each directory. Neither reports an error: what cannot be mapped or
 * matched comes back as typed.
 */
#include "PortName.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <vector>

namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";
constexpr std::string_view kComPrefix = "COM";
constexpr std::string_view kSerialDevice = "/dev/ttyS";
// Windows numbers its COM ports up to 256.
constexpr unsigned kMaxComNumber = 256;

bool equalNoCase(std::string_view a, std::string_view b)
{
    // The casts matter: toupper is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string_view> splitPath(std::string_view path)
{
    // Empty parts are dropped: "/dev//ttyS0" gives "dev" and "ttyS0". The parts point into path,
    // which must outlive them.
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The entry of directory dir that stands for component, or component itself when there is no single one.
std::string matchEntry(const std::string& dir, std::string_view component)
{
    if (component == "." || component == "..")
        return std::string(component);
    // The holder closes the directory on each of the returns below.
    std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.c_str()), closedir);
    if (!handle)
        return std::string(component);
    std::string single;
    int caseMatches = 0;
    while (const dirent* entry = readdir(handle.get())) {
        std::string_view name(entry->d_name);
        // An exact match wins at once, even after others that differ only in case.
        if (name == component)
            return std::string(component);
        if (equalNoCase(name, component)) {
            ++caseMatches;
            single = name;
        }
    }
    // With both "TTYS0" and "ttys0" present, "TtyS0" is ambiguous and stays as typed.
    return caseMatches == 1 ? single : std::string(component);
}

} // namespace

std::string mapComName(std::string_view name)
{
    std::string_view rest = name;
    if (startsWithNoCase(rest, kDevicePrefix))
        rest.remove_prefix(kDevicePrefix.size());
    if (!startsWithNoCase(rest, kComPrefix))
        return std::string(name);
    rest.remove_prefix(kComPrefix.size());
    // Only digits may follow, so "COM", "COMX" and "COM3:" are returned unchanged.
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::string(name);
    unsigned number = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    // The error covers numbers too large for unsigned; the bounds refuse COM0 and COM257.
    if (error != std::errc() || number < 1 || number > kMaxComNumber)
        return std::string(name);
    // COM counts from 1 and ttyS from 0: "\\.\com10" becomes "/dev/ttyS9".
    return std::string(kSerialDevice) + std::to_string(number - 1);
}

std::string resolvePortName(std::string_view name, std::string_view base)
{
    const bool absolute = !name.empty() && name.front() == '/';
    // Built rather than assigned: GCC 12 warns (-Wrestrict) about the assignment of a literal here.
    // The directory listed for the next component:
    std::string listed = absolute       ? std::string(1, '/')
                         : base.empty() ? std::string(1, '.')
                                        : std::string(base);
    // What is returned: relative names stay relative when base is empty.
    std::string result = absolute ? std::string(1, '/') : std::string(base);
    // For "/DEV/TTYs0", listing "/" finds "dev", then listing "/dev" finds "ttyS0". An empty name
    // returns base.
    for (std::string_view component : splitPath(name)) {
        std::string entry = matchEntry(listed, component);
        auto join = [&entry](std::string& path) {
            if (!path.empty() && path.back() != '/')
                path += '/';
            path += entry;
        };
        // Both paths grow by the same entry; they differ only for a relative name without base,
        // where "./" is listed but not returned.
        join(listed);
        join(result);
    }
    return result;
}
