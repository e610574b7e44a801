#pragma once

#include <charconv>
#include <string>

// The fields of velmira-sim's control requests and replies as the Windows test doubles write and
// read them: numbers in the C library's form whatever the locale, flags as 0 and 1.
namespace control {

template <typename Number> bool parse(const std::string& text, Number& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Exactly what the program reads back: the shortest text of the double.
inline std::string formatReal(double value)
{
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, error == std::errc() ? end : text);
}

inline std::string flag(bool value)
{
    return value ? "1" : "0";
}

} // namespace control
