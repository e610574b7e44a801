#pragma once

#include <string>

// Numbers read and written with the C locale's full stop, whatever locale the technician's session
// has: the settings file, the grid's files and the include files always use a full stop.

// The value of text, which holds a number in the C locale's form (checked by the caller).
long double strToLongDoubleC(const char* text);

// While it lives, printf-style formatting on this thread uses the C locale.
class CNumericScope
{
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    // What the scope put aside: the thread's locale (POSIX), or the thread's locale mode and the
    // numbers' locale name (Windows).
    void* previousLocale = nullptr;
    int previousMode = 0;
    std::string previousNumeric;
};
